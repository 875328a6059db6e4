// Where the installed programs keep their files: one user folder for the window and
// tirval-cli, never the executable's folder unless it is a portable installation; and
// what the window answers on the command line without a display.
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int code;
    QString out;
    QString err;
};

class InstalledPrograms : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString bin() const { return root.filePath(QStringLiteral("bin")); }
    QString userFolder() const { return root.filePath(QStringLiteral("data/tirval")); }

    void SetUp() override {
        // A writable folder that is no portable installation, as /usr/bin is to root.
        ASSERT_TRUE(QDir().mkpath(bin()));
        for (const char* program : {TIRVAL_WINDOW, TIRVAL_CLI})
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(program),
                                    QDir(bin()).filePath(QFileInfo(program).fileName())));
    }
    ProgramRun run(const QString& program, const QStringList& args,
                   const QStringList& extra = QStringList()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TIRVAL_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        for (const QString& e : extra)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QDir(bin()).filePath(program), args);
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The program folder a program names in its "--version".
    QString folderOf(const QString& program) const {
        const ProgramRun r = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QString mark = QStringLiteral("Папка программы: ");
        return r.out.mid(r.out.indexOf(mark) + mark.size()).trimmed();
    }
};

#ifndef Q_OS_WIN
// On Linux an installed program's folder is never its own (/usr/bin); on Windows a
// writable one is, as it always was, so these two hold on POSIX systems only.
TEST_F(InstalledPrograms, ShareTheUserFolderUnlessTheirOwnFolderIsPortable) {
    const struct {
        const char* what;
        const char* file; // made beside the programs; a name ending in '/' a folder
        bool portable;
    } cases[] = {
        {"nothing beside them", nullptr, false},
        {"a Firmware folder left by an earlier version", "Firmware/", false},
        {"EnableControl.ini", "EnableControl.ini", true},
        {"Exchange.ini", "Exchange.ini", true},
        {"a Device folder", "Device/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(bin()).removeRecursively();
        SetUp();
        const QString file = QString::fromLatin1(c.file ? c.file : "");
        if (file.endsWith('/')) {
            ASSERT_TRUE(QDir(bin()).mkpath(file));
        } else if (!file.isEmpty()) {
            ASSERT_TRUE(QFile(QDir(bin()).filePath(file)).open(QIODevice::WriteOnly));
        }
        const QString expected = c.portable ? bin() : userFolder();
        EXPECT_EQ(folderOf(QStringLiteral("tirval")).toStdString(), expected.toStdString());
        EXPECT_EQ(folderOf(QStringLiteral("tirval-cli")).toStdString(), expected.toStdString());
    }
}

TEST_F(InstalledPrograms, FirstStartMakesTheUserFolderReadyAndLeavesTheirOwnAlone) {
    const ProgramRun r =
        run(QStringLiteral("tirval"), {},
            {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("TIRVAL_REPORT_SHOWN=1")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("shown\n"));
    const QDir folder(userFolder());
    for (const char* name : {"Device", "Status", "Firmware"})
        EXPECT_TRUE(QFileInfo(folder.filePath(QLatin1String(name))).isDir()) << name;
    EXPECT_EQ(ini::readString(folder.filePath(QStringLiteral("BaseDirectory.ini")),
                              QStringLiteral("Base"), QStringLiteral("Directory")),
              folder.filePath(QStringLiteral("Device/")));
    EXPECT_EQ(QDir(bin()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{"tirval", "tirval-cli"}));
    // tirval-cli finds the device folder the window made.
    const ProgramRun db =
        run(QStringLiteral("tirval-cli"), {QStringLiteral("db"), QStringLiteral("list"),
                                           folder.filePath(QStringLiteral("Device"))});
    EXPECT_EQ(db.code, 0) << db.err.toStdString();
}

#endif

TEST_F(InstalledPrograms, TheWindowAnswersItsCommandLineWithoutADisplay) {
    const struct {
        QStringList args;
        int code;
        const char* out; // how standard output starts
        const char* err; // how standard error starts
    } cases[] = {
        {{"--help"}, 0, "tirval: программатор", ""},
        {{"-h"}, 0, "tirval: программатор", ""},
        {{"--version"}, 0, "tirval 5.", ""},
        {{"--demo", "--version"}, 0, "tirval 5.", ""},
        {{"--colour"}, 2, "", "tirval: неизвестный параметр '--colour'\n"},
        {{"-x"}, 2, "", "tirval: неизвестный параметр '-x'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun r = run(QStringLiteral("tirval"), c.args);
        EXPECT_EQ(r.code, c.code);
        const QString out = QString::fromUtf8(c.out);
        const QString err = QString::fromUtf8(c.err);
        EXPECT_EQ(r.out.left(out.size()), out);
        EXPECT_EQ(r.err.left(err.size()), err);
        if (!*c.out) {
            EXPECT_EQ(r.out, QString());
        }
    }
    // Words that Qt does not take are refused too, once Qt has read its own.
    const ProgramRun extra = run(QStringLiteral("tirval"), {QStringLiteral("file.dev")},
                                 {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(extra.code, 2);
    EXPECT_TRUE(extra.err.contains(QStringLiteral("неизвестный параметр 'file.dev'")));
}

} // namespace
