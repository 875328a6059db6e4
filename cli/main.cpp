// tirval-cli: the programmer's engine for scripts, production lines and stations.
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "common/qt_translations.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// A group of commands: its name, what it is for, and its commands as its dispatcher
// runs them (none for a group that is one command).
struct Group {
    const char* name;
    cli::Run run;
    const char* about;
    std::vector<cli::Command> (*commands)();
};

const std::vector<Group>& groups() {
    static const std::vector<Group> all{
        {"image", cli::image, "образы установок и файлы приборов", cli::imageCommands},
        {"panel", cli::panel, "прибор на кабеле", cli::panelCommands},
        {"sms", cli::sms, "SMS и GSM-модем", cli::smsCommands},
        {"status", cli::status, "запись состояния прибора", cli::statusCommands},
        {"db", cli::db, "база приборов в папке", cli::dbCommands},
        {"serve", cli::serve, "сервер обмена, к которому приборы подключаются по GPRS", nullptr},
        {"command", cli::command, "команда прибору по SMS и состояние, которым он отвечает",
         nullptr},
        {"firmware", cli::firmware, "образ прошивки для приборов из файла Intel HEX",
         cli::firmwareCommands},
        {"remote", cli::remote, "дистанционные сеансы по GPRS", cli::remoteCommands},
        {"demo", cli::demo, "демонстрация: виртуальный прибор и модем, команды выше в работе",
         nullptr}};
    return all;
}

// The program's help: each group with its commands, from the tables that run them.
QString help() {
    QString text = QStringLiteral("tirval-cli: командная строка программатора охранных приборов\n\n"
                                  "Вызов: tirval-cli GROUP COMMAND [ARGS...]\n"
                                  "       tirval-cli --version\n\n"
                                  "Группы команд (GROUP):\n");
    for (const Group& g : groups()) {
        QString line = QStringLiteral("  %1 %2")
                           .arg(QLatin1String(g.name), -9)
                           .arg(QString::fromUtf8(g.about));
        if (g.commands) {
            QStringList names;
            for (const cli::Command& c : g.commands())
                names << QLatin1String(c.name);
            line += QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", ")));
        }
        text += line + QLatin1Char('\n');
    }
    return text +
           QStringLiteral("\nПодробнее: 'tirval-cli GROUP --help'. Коды выхода: 0 выполнено, "
                          "1 отказ или ошибка,\n2 ошибка вызова.");
}

int version() {
    printOut(QStringLiteral("tirval-cli " TIRVAL_VERSION));
    printOut(QStringLiteral("Папка программы: %1")
                 .arg(QDir::toNativeSeparators(program_folder::locate())));
    return cli::kDone;
}

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // The same bytes as on Linux: lines end in LF for the scripts that read them, and a device
    // file written to stdout is not changed on its way. A console shows the UTF-8 as it is.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    // The exchange server's loop wakes for every socket event. Qt's own event
    // dispatcher does that with a fraction of the system calls of GLib's, which a
    // server without a window has no use for.
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0 && !qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    qt_translations::installRussian(app); // serial port errors from Qt in Russian
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && args.first() == QLatin1String("--version"))
        return version();
    std::vector<cli::Command> table;
    for (const Group& g : groups())
        table.push_back({g.name, g.run});
    const int code = cli::dispatch(QString(), help(), table, args);
    // A command that waits goes on in the program's one loop, run here.
    return code == cli::kRunning ? QCoreApplication::exec() : code;
}
