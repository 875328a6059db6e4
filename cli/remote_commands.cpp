// tirval-cli command: a command to a panel by SMS, as the page "Управление" sends it,
// and the status the panel answers with.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "common/countdown.h"
#include "common/program_folder.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "model/settings_table.h"
#include "session/programmer.h"
#include "sms/remote_command.h"

#include <QCoro/QCoroTask>

namespace cli {
namespace {

const char* const kCommandHelp = R"(Вызов:
  tirval-cli command PORT CMD --sim N [--country C] [--object NUM] [--json]
      Открывает модем на порту PORT, посылает команду CMD на номер SIM прибора N
      (--country по умолчанию "+7"), ждёт его состояния до 90 секунд и печатает его,
      как "tirval-cli status show" (--object NUM проверяет номер прибора).
      CMD: одно из S 1 0 7 5 6 8 9 # или 3NN (обход: от 300 до 334).
PORT: имя порта из списка (ttyUSB0) или путь к устройству.)";

QString help() {
    return QString::fromUtf8(kCommandHelp);
}

QCoro::Task<int> run(QString port, QString command, QString sim, QString country, int object,
                     bool json) {
    SettingsModel model(program_folder::locate()); // no file is written
    CliEffects effects(false);
    Programmer programmer(model, effects);
    // Ctrl+C and SIGTERM end the wait for the answer as the window's cancel does; one
    // that comes before the wait ends it as it begins, or the command before it is sent.
    Countdown countdown;
    bool stopAsked = false;
    // Posted to the loop: the cancel resumes the command, which must not run inside the
    // handler that the command's end releases.
    catchStopSignals([&stopAsked, &countdown] {
        stopAsked = true;
        QMetaObject::invokeMethod(
            &countdown, [&countdown] { countdown.cancel(); }, Qt::QueuedConnection);
    });
    QObject::connect(&countdown, &Countdown::runningChanged, [&stopAsked, &countdown](bool on) {
        if (on && stopAsked)
            countdown.cancel();
    });
    // A port that does not open is said; the command then finds no port open.
    const Outcome opened = co_await programmer.modem().choose(port);
    if (!opened.done())
        printFailure(opened);
    command_exchange::CommandOutcome o;
    if (stopAsked) {
        o.info = Countdown::cancelledText();
    } else {
        const int seconds = ModemPort::kReceiveSeconds;
        Countdown* shown = &countdown;
        o = co_await programmer.sendCommand(command, sim, country, seconds, shown);
    }
    releaseStopSignals();
    if (o.statusText.isEmpty()) {
        printFailure(o);
        co_return kFailed;
    }
    co_return printStatus(o.statusText, object, json);
}

int sendCommand(const QStringList& argv) {
    Args args(argv,
              {QStringLiteral("--sim"), QStringLiteral("--country"), QStringLiteral("--object")},
              {QStringLiteral("--json")});
    int object = -1;
    const QString port =
        args.positional().isEmpty() ? QString() : port_list::portName(args.positional()[0]);
    if (!args.ok() || args.positional().size() != 2 || port.isEmpty() ||
        !args.has(QStringLiteral("--sim")) ||
        !args.intValue(QStringLiteral("--object"), -1, 0, 65535, &object))
        return usage(args.ok() ? QStringLiteral("command: укажите PORT, CMD и --sim N")
                               : args.error(),
                     help());
    const QString cmd = args.positional()[1];
    if (!remote_command::isCommand(cmd))
        return usage(QStringLiteral("'%1' не является командой прибора").arg(cmd), help());
    // A wrong number is refused before the modem is touched.
    const QString sim = args.value(QStringLiteral("--sim"));
    const QString refusal = command_exchange::simRefusal(sim);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    return runInLoop(
        run(port, cmd, sim,
            args.value(QStringLiteral("--country"), settings_table::find("Country").defaultText()),
            object, args.flag(QStringLiteral("--json"))));
}

} // namespace

int command(const QStringList& args) {
    return runGroup(help(), sendCommand, args);
}

} // namespace cli
