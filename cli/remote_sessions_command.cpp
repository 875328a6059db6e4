// tirval-cli remote: the remote sessions of a station, without a window. The exchange
// server runs for the length of the session; the modem sends the session's SMS.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/settings_input.h"
#include "common/program_folder.h"
#include "gsm/modem_port.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "remote/exchange_settings.h"
#include "remote/remote_session.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

const char* const kRemoteHelp = R"(Usage:
  tirval-cli remote read --modem PORT --sim N --ip ADDR [options]
      The panel uploads its settings over GPRS (SMS "R" and ADDR, 150 s); the upload is
      checked and installed in the Device folder, and the file's name is printed.
  tirval-cli remote write FILE --modem PORT --sim N --ip ADDR [options] [--yes]
      The settings of FILE (a device file or the JSON form) are checked (questions
      answered No, or Yes with --yes) and saved as the panel's device file, which the
      panel fetches as "Prog.dat" (SMS "W" and ADDR, 120 s).
  tirval-cli remote firmware FILE.hex FILE --modem PORT --sim N --ip ADDR [options] [--yes]
      The settings of FILE saved in layout revision 1, the firmware image built from
      FILE.hex; the panel fetches the image and then its settings (SMS "P" and ADDR,
      120 s for each).
Options:
  --modem PORT   the GSM modem's port (a name from the list, or a device path)
  --sim N        the panel's SIM number, ten digits
  --ip ADDR      the address the panel connects to: this computer's, as the panel sees it
  --country C    the country code of the SIM number (default "+7")
  --port P       the exchange server's port (default: its settings, 21 unless changed)
  --folder DIR   the program folder: Device, Firmware.fmw, "Exchange.ini" (default: the
                 program's)
  --wait S       each wait lasts S seconds instead of its own limit
Exit 1 with "Время ожидания истекло", "Ошибка посылки SMS", or the refusal of a check.)";

QString help() {
    return QString::fromUtf8(kRemoteHelp);
}

// A session's end as a line and an exit code; the lines on the way went to stderr.
int finish(const RemoteOutcome& o, const CliEffects& effects) {
    using R = RemoteOutcome::Result;
    switch (o.result) {
    case R::Done:
        if (o.deviceFile.isEmpty()) {
            // A read whose upload was not installed: the server said why.
            printErr(effects.lastError().isEmpty()
                         ? QStringLiteral("Полученные параметры не установлены")
                         : effects.lastError());
            return kFailed;
        }
        printOut(QDir::toNativeSeparators(o.deviceFile));
        return kDone;
    case R::ChecksumError:
        printErr(o.detail);
        return kFailed;
    case R::Refused:
    case R::BadFirmware:
    case R::Stopped:
        return kFailed;
    case R::NoFirmware:
    case R::SmsFailed:
    case R::TimedOut:
        // CliEffects has already put the line on standard error.
        return kFailed;
    }
    return kFailed;
}

struct Request {
    QString kind; // read, write, firmware
    QString settingsFile;
    QString hexFile;
    QString modemPort;
    QString folder;
    RemoteSessions::Call call;
    QString sim;
    QString country;
    int serverPort = -1;
    int waitSeconds = -1;
    bool yes = false;
};

QCoro::Task<int> run(Request r) {
    SettingsModel model(r.folder);
    if (!r.settingsFile.isEmpty()) {
        const QString refusal = loadSettingsFile(r.settingsFile, model);
        if (!refusal.isEmpty()) {
            printErr(refusal);
            co_return kFailed;
        }
    }
    model.data().simCard = r.sim;
    model.data().country = r.country;
    model.notifyChanged();

    CliEffects effects(r.yes);
    ExchangeServer server(model, effects);
    QObject::connect(&server, &ExchangeServer::event, [](const QString& line) { printErr(line); });
    const quint16 port =
        quint16(r.serverPort >= 0 ? r.serverPort : exchange::loadServerSettings(r.folder).port);
    const QString refusal = server.activate(port);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        co_return kFailed;
    }

    ModemPort modem;
    {
        const PortGate::Entry pass = co_await modem.enter(ModemPort::Opening);
        const ModemOutcome opened = co_await modem.open(r.modemPort);
        if (!opened.done()) {
            // The sessions' own check says that no modem port is open.
            if (!opened.fullText().isEmpty())
                printErr(opened.fullText());
            if (!opened.error.isEmpty())
                printErr(opened.error);
        }
    }

    RemoteSessions sessions(model, effects, server, modem);
    if (r.waitSeconds >= 0) {
        const int ms = r.waitSeconds * 1000;
        RemoteSessions::Timing t;
        t.readMs = t.writeMs = t.phaseMs = ms;
        sessions.setTiming(t);
    }
    RemoteOutcome o;
    if (r.kind == QLatin1String("read"))
        o = co_await sessions.read(r.call);
    else if (r.kind == QLatin1String("write"))
        o = co_await sessions.write(r.call);
    else
        o = co_await sessions.updateFirmware(r.call);
    server.deactivate();
    modem.close();
    co_return finish(o, effects);
}

} // namespace

int remote(const QStringList& argv) {
    if (wantsHelp(argv)) {
        printOut(help());
        return kDone;
    }
    Request r;
    r.kind = argv.value(0);
    const int files = r.kind == QLatin1String("read")       ? 0
                      : r.kind == QLatin1String("write")    ? 1
                      : r.kind == QLatin1String("firmware") ? 2
                                                            : -1;
    if (files < 0)
        return usage(QStringLiteral("remote takes read, write or firmware"), help());
    Args args(argv.mid(1),
              {QStringLiteral("--modem"), QStringLiteral("--sim"), QStringLiteral("--ip"),
               QStringLiteral("--country"), QStringLiteral("--port"), QStringLiteral("--folder"),
               QStringLiteral("--wait")},
              {QStringLiteral("--yes")});
    if (!args.ok())
        return usage(args.error(), help());
    if (args.positional().size() != files)
        return usage(files == 0   ? QStringLiteral("remote read takes no file")
                     : files == 1 ? QStringLiteral("remote write takes FILE")
                                  : QStringLiteral("remote firmware takes FILE.hex and FILE"),
                     help());
    for (const char* needed : {"--modem", "--sim", "--ip"}) {
        if (!args.has(QString::fromLatin1(needed)))
            return usage(QStringLiteral("%1 is needed").arg(QString::fromLatin1(needed)), help());
    }
    if (!args.intValue(QStringLiteral("--port"), -1, 0, 65535, &r.serverPort) ||
        !args.intValue(QStringLiteral("--wait"), -1, 1, 24 * 3600, &r.waitSeconds))
        return usage(args.error(), help());
    r.modemPort = port_list::portName(args.value(QStringLiteral("--modem")));
    if (r.modemPort.isEmpty())
        return usage(QStringLiteral("--modem takes a port"), help());
    r.folder = program_folder::path();
    if (args.has(QStringLiteral("--folder"))) {
        r.folder = QDir(args.value(QStringLiteral("--folder"))).absolutePath();
        if (!QFileInfo(r.folder).isDir()) {
            printErr(QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(r.folder)));
            return kFailed;
        }
    }
    if (files == 1)
        r.settingsFile = args.positional()[0];
    if (files == 2) {
        r.hexFile = args.positional()[0];
        r.settingsFile = args.positional()[1];
    }
    r.sim = args.value(QStringLiteral("--sim"));
    r.country = args.value(QStringLiteral("--country"), QStringLiteral("+7"));
    r.yes = args.flag(QStringLiteral("--yes"));
    r.call.address = args.value(QStringLiteral("--ip"));
    r.call.hexFile = r.hexFile;
    // A station reads a panel by its SIM number alone: it has no form whose access
    // point could be missing.
    r.call.requireApn = files > 0;
    return QCoro::waitFor(run(r));
}

} // namespace cli
