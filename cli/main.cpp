// tirval-cli: the programmer's engine for scripts, production lines and stations.
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/qt_translations.h"

#include <QCoreApplication>

#include <cstring>

namespace {

const char* const kHelp = R"(tirval-cli: command line of the alarm panel programmer

Usage: tirval-cli GROUP COMMAND [ARGS...]

Groups:
  image     settings images and device files (show, encode, check)
  panel     a panel on the cable (read, write)
  sms       short messages and the GSM modem (encode, decode, send, receive)
  status    a panel's status record (show)
  db        the device database of a folder (list, find)
  serve     the exchange server that panels reach over GPRS
  command   a command to a panel by SMS, and the status it answers with
  firmware  the firmware image that panels fetch, from an Intel HEX file (build)
  remote    remote sessions over GPRS: read, write, firmware update

'tirval-cli GROUP --help' tells more. Exit codes: 0 done, 1 refused or failed, 2 usage error.)";

} // namespace

namespace cli {

bool wantsHelp(const QStringList& args) {
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

int usage(const QString& message, const QString& help) {
    if (!message.isEmpty())
        printErr(QStringLiteral("tirval-cli: ") + message);
    printErr(help);
    return kUsage;
}

} // namespace cli

int main(int argc, char** argv) {
    // The exchange server's loop wakes for every socket event. Qt's own event
    // dispatcher does that with a fraction of the system calls of GLib's, which a
    // server without a window has no use for.
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0 && !qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    qt_translations::installRussian(app); // serial port errors from Qt in Russian
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return cli::usage(QStringLiteral("no command given"), QString::fromUtf8(kHelp));
    const QString group = args.takeFirst();
    if (group == QLatin1String("--help") || group == QLatin1String("-h")) {
        printOut(QString::fromUtf8(kHelp));
        return cli::kDone;
    }
    if (group == QLatin1String("image"))
        return cli::image(args);
    if (group == QLatin1String("panel"))
        return cli::panel(args);
    if (group == QLatin1String("sms"))
        return cli::sms(args);
    if (group == QLatin1String("status"))
        return cli::status(args);
    if (group == QLatin1String("db"))
        return cli::db(args);
    if (group == QLatin1String("serve"))
        return cli::serve(args);
    if (group == QLatin1String("command"))
        return cli::command(args);
    if (group == QLatin1String("firmware"))
        return cli::firmware(args);
    if (group == QLatin1String("remote"))
        return cli::remote(args);
    return cli::usage(QStringLiteral("unknown group '%1'").arg(group), QString::fromUtf8(kHelp));
}
