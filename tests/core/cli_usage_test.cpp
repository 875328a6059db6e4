// tirval-cli's help and usage errors on every level: the same rules for the program and
// each group, in Russian, with the option named as it is written.
#include "support/cli_run.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Latin words of three letters or more that are not option names, metavariables or
// names a user types: what an English sentence would leave in a help text.
QStringList englishWords(const QString& text) {
    static const QStringList known{
        "tirval",   "cli",      "image",  "show",     "encode",  "check",  "panel",   "read",
        "write",    "sms",      "decode", "send",     "receive", "status", "serve",   "command",
        "firmware", "build",    "remote", "list",     "find",    "json",   "hex",     "fmw",
        "sts",      "ttyUSB0",  "Intel",  "HEX",      "GSM",     "GPRS",   "SMS",     "SUBMIT",
        "PDU",      "CMGS",     "Ctrl",   "Break",    "Windows", "SIGINT", "SIGTERM", "Device",
        "Firmware", "Prog",     "dat",    "Exchange", "ini",     "SIM",    "TAB",     "JSON",
        "ADDR",     "PORT",     "FILE",   "TEXT",     "DIR",     "NUM",    "NAME",    "CMD",
        "SECONDS",  "SETTINGS", "GROUP",  "COMMAND",  "ARGS",    "diff",   "history", "NUMBER",
        "key",      "index",    "label",  "demo",     "world",   "batch",  "PLAN"};
    QStringList out;
    const QRegularExpression word(QStringLiteral("(?<![-\\w])[A-Za-z][A-Za-z0-9]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!known.contains(w))
            out << w;
    }
    return out;
}

TEST(CliUsage, EveryLevelHelpsInRussianOnItsOwnLine) {
    // The list is written out by hand: a group added to the program is not checked here until its
    // name is added too.
    const QStringList groups{"image", "panel",   "sms",      "status", "db",
                             "serve", "command", "firmware", "remote", "demo"};
    QTemporaryDir home;
    for (const QStringList& args : QList<QStringList>{{"--help"}, {"-h"}}) {
        const CliRun r = runCli(home.path(), args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(englishWords(QString::fromUtf8(r.out)), QStringList());
        // The line break and two spaces before the name, and the space after it, tie the match to
        // a whole name at the start of its own line. A mention of "db" inside a sentence does not
        // satisfy it.
        for (const QString& g : groups)
            EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("\n  ") + g + ' '))
                << g.toStdString();
    }
    for (const QString& g : groups) {
        SCOPED_TRACE(g.toStdString());
        const CliRun help = runCli(home.path(), {g, "--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, QString());
        const QString text = QString::fromUtf8(help.out);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Вызов:\n  tirval-cli ") + g))
            << text.toStdString();
        EXPECT_EQ(englishWords(text), QStringList()) << text.toStdString();
        // A word after the command asks for the group's help too.
        const CliRun late = runCli(home.path(), {g, "x", "-h"});
        EXPECT_EQ(late.code, 0);
        EXPECT_EQ(late.out, help.out);
    }
}

// The program's help names every command of each group that the group's own help
// shows, and tells the version; "--version" names the program folder.
TEST(CliUsage, TheProgramsHelpListsEveryCommandOfEachGroup) {
    QTemporaryDir home;
    const QString top = QString::fromUtf8(runCli(home.path(), {"--help"}).out);
    for (const QString g : {"image", "panel", "sms", "status", "db", "firmware", "remote"}) {
        SCOPED_TRACE(g.toStdString());
        const QString own = QString::fromUtf8(runCli(home.path(), {g, "--help"}).out);
        const qsizetype at = top.indexOf(QStringLiteral("\n  ") + g + ' ');
        const QString line = top.mid(at + 1, top.indexOf('\n', at + 1) - at - 1);
        const QRegularExpression command(QStringLiteral("tirval-cli %1 ([a-z]+)").arg(g));
        for (auto it = command.globalMatch(own); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(line.contains(QRegularExpression("[ (]" + name + "[,)]")))
                << name.toStdString() << " not in: " << line.toStdString();
        }
    }
    EXPECT_TRUE(top.contains("tirval-cli --version"));
    const CliRun v = runCli(home.path(), {"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(QString::fromUtf8(v.out),
              QStringLiteral("tirval-cli " TIRVAL_VERSION "\nПапка программы: %1\n")
                  .arg(QDir::toNativeSeparators(home.path())));
}

TEST(CliUsage, ALineThatNamesNoCommandIsAUsageError) {
    QTemporaryDir home;
    // The help that follows an error depends on how far the arguments were understood. With no
    // group or an unknown one it is the program's help; once the group is known it is that
    // group's, even where the message names just the option, as for "--colour".
    const struct {
        QStringList args;
        const char* first; // the first line on standard error
        const char* help;  // how the help that follows starts
    } cases[] = {
        {{}, "tirval-cli: не указана группа команд", "tirval-cli: командная строка"},
        {{"flash"},
         "tirval-cli: неизвестная группа команд 'flash'",
         "tirval-cli: командная строка"},
        {{"image"}, "tirval-cli: image: не указана команда", "Вызов:\n  tirval-cli image"},
        {{"db", "flash"}, "tirval-cli: db: неизвестная команда 'flash'", "Вызов:\n  tirval-cli db"},
        {{"remote", "erase"},
         "tirval-cli: remote: неизвестная команда 'erase'",
         "Вызов:\n  tirval-cli remote"},
        {{"status", "show", "--colour"},
         "tirval-cli: неизвестный параметр '--colour'",
         "Вызов:\n  tirval-cli status"},
        {{"sms", "receive", "/dev/null", "--sim", "9161234567", "--wait", "x"},
         "tirval-cli: --wait: укажите целое число от 0 до 2000000",
         "Вызов:\n  tirval-cli sms"},
        {{"firmware", "build", "a.hex", "-o"},
         "tirval-cli: -o: укажите значение",
         "Вызов:\n  tirval-cli firmware"},
        {{"serve", "--session", "X"},
         "tirval-cli: --session: укажите R, W или P",
         "Вызов:\n  tirval-cli serve"},
    };
    for (const auto& c : cases) {
        // Every row goes through the same checks, so the trace puts its arguments into a failure
        // message to tell which row failed.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = runCli(home.path(), c.args);
        // Code 2 means the arguments were refused, unlike 1, which the db commands return when
        // nothing is found. Help printed after an error goes to standard error, so whoever reads
        // the results from standard output gets nothing.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty());
        // The first line is the message and the rest is the help. If there were no line break, end
        // would be -1: left(-1) returns the whole text and mid(0) does too, so the check of the
        // help would fail on the message instead of passing by accident.
        const qsizetype end = r.err.indexOf('\n');
        EXPECT_EQ(r.err.left(end), QString::fromUtf8(c.first));
        EXPECT_TRUE(r.err.mid(end + 1).startsWith(QString::fromUtf8(c.help)))
            << r.err.toStdString();
    }
}

} // namespace
