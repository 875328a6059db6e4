// tirval-cli command: a command to a panel by SMS, as the page "Управление" sends it,
// and the status the panel answers with.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "gsm/command_exchange.h"
#include "gsm/remote_command.h"
#include "link/port_list.h"

#include <QCoro/QCoroTask>

namespace cli {
namespace {

const char* const kCommandHelp = R"(Usage:
  tirval-cli command PORT CMD --sim N [--country C] [--object NUM] [--json]
      Opens the modem on PORT, sends the command CMD to the panel's SIM number N
      (--country defaults to "+7"), waits up to 90 seconds for its status and prints
      it as "tirval-cli status show" does (--object NUM checks the panel's number).
      CMD is one of S 1 0 7 5 6 8 9 # or 3NN (bypass: 300 to 334).
PORT is a port name from the list (ttyUSB0) or a device path.)";

QString help() {
    return QString::fromUtf8(kCommandHelp);
}

QCoro::Task<int> run(QString port, QString command, QString sim, QString country, int object,
                     bool json) {
    ModemPort modem;
    {
        // A port that does not open is said; the command then finds no port open.
        const PortGate::Entry pass = co_await modem.enter(ModemPort::Opening);
        const ModemOutcome opened = co_await modem.open(port);
        if (!opened.done())
            printModemFailure(opened);
    }
    CliEffects effects(false);
    const command_exchange::CommandOutcome o =
        co_await command_exchange::sendRemoteCommand(modem, command, sim, country, effects);
    if (o.statusText.isEmpty()) {
        printModemFailure(o);
        co_return kFailed;
    }
    co_return printStatus(o.statusText, object, json);
}

} // namespace

int command(const QStringList& argv) {
    if (wantsHelp(argv)) {
        printOut(help());
        return kDone;
    }
    Args args(argv,
              {QStringLiteral("--sim"), QStringLiteral("--country"), QStringLiteral("--object")},
              {QStringLiteral("--json")});
    int object = -1;
    const QString port =
        args.positional().isEmpty() ? QString() : port_list::portName(args.positional()[0]);
    if (!args.ok() || args.positional().size() != 2 || port.isEmpty() ||
        !args.has(QStringLiteral("--sim")) ||
        !args.intValue(QStringLiteral("--object"), -1, 0, 65535, &object))
        return usage(args.ok() ? QStringLiteral("command takes PORT, CMD and --sim N")
                               : args.error(),
                     help());
    const QString cmd = args.positional()[1];
    if (!remote_command::isCommand(cmd))
        return usage(QStringLiteral("'%1' is not a command a panel takes").arg(cmd), help());
    // A wrong number is refused before the modem is touched.
    const QString sim = args.value(QStringLiteral("--sim"));
    const QString refusal = command_exchange::simRefusal(sim);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    return QCoro::waitFor(run(port, cmd, sim,
                              args.value(QStringLiteral("--country"), QStringLiteral("+7")), object,
                              args.flag(QStringLiteral("--json"))));
}

} // namespace cli
