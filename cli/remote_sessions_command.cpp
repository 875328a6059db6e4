// tirval-cli remote: the remote sessions of a station, without a window. The exchange
// server runs for the length of the session; the modem sends the session's SMS.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "common/program_folder.h"
#include "exchange/exchange_settings.h"
#include "image/settings_input.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/programmer.h"
#include "session/remote_session.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

const char* const kRemoteHelp = R"(Вызов:
  tirval-cli remote read --modem PORT --sim N --ip ADDR [параметры]
      Прибор передаёт свои установки по GPRS (SMS "R" и ADDR, 150 с); принятый файл
      проверяется и устанавливается в папку Device, имя файла печатается.
  tirval-cli remote write FILE --modem PORT --sim N --ip ADDR [параметры] [--yes]
      Установки из FILE (файл прибора или форма JSON) проверяются (на вопросы ответ
      "Нет", с --yes "Да") и сохраняются файлом прибора, который прибор забирает как
      "Prog.dat" (SMS "W" и ADDR, 120 с).
  tirval-cli remote firmware FILE.hex FILE --modem PORT --sim N --ip ADDR [параметры] [--yes]
      Установки из FILE сохраняются в редакции разметки 1, образ прошивки строится из
      FILE.hex; прибор забирает образ, затем свои установки (SMS "P" и ADDR, по 120 с
      на каждое).
  tirval-cli remote batch check PLAN [--folder DIR]
      Проверяет каждую строку плана пакета сеансов, как отдельный сеанс перед своим
      SMS, и оценивает время пакета ("tirval-cli remote batch --help").
Параметры:
  --modem PORT   порт GSM-модема (имя из списка или путь к устройству)
  --sim N        номер SIM прибора, десять цифр
  --ip ADDR      адрес, к которому подключается прибор: адрес этого компьютера, каким
                 его видит прибор
  --country C    код страны номера SIM (по умолчанию "+7")
  --port P       порт сервера обмена (по умолчанию из его настроек, 21, если не изменён)
  --folder DIR   папка программы: Device, Firmware.fmw, "Exchange.ini" (по умолчанию
                 папка программы)
  --wait S       каждое ожидание длится S секунд вместо своего предела
  --time-scale X паузы и ожидания самого модема умножаются на X (для виртуальных
                 модемов, работающих быстрее реального времени; по умолчанию 1)
Код 1 и "Время ожидания истекло", "Ошибка посылки SMS" или отказ проверки.)";

QString help() {
    return QString::fromUtf8(kRemoteHelp);
}

// A session's end as an exit code; its lines went to stderr as it ran, and a done session
// prints its device file.
int finish(const RemoteOutcome& o, const CliEffects& effects) {
    if (!o.detail.isEmpty())
        printErr(o.detail); // the HEX file's fault, which the session does not show
    if (!o.done())
        return kFailed;
    if (o.deviceFile.isEmpty()) {
        // A read whose upload was not installed: the server said why.
        printErr(effects.lastError().isEmpty()
                     ? QStringLiteral("Полученные параметры не установлены")
                     : effects.lastError());
        return kFailed;
    }
    printOut(QDir::toNativeSeparators(o.deviceFile));
    return kDone;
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
    double modemTimeScale = 1;
    bool yes = false;
};

// Both references point into the frame of run(), which stays suspended on this call until it ends,
// so they remain valid through the waits.
QCoro::Task<RemoteOutcome> runSession(RemoteSessions& sessions, const Request& r) {
    if (r.waitSeconds >= 0) {
        // session() limits the wait to 24 * 3600 = 86400 seconds, so the product is at most
        // 86400000 and fits an int.
        const int ms = r.waitSeconds * 1000;
        RemoteSessions::Timing t;
        // One option replaces all three limits: --wait 30 sets each to 30000 ms, whichever kind of
        // session follows.
        t.readMs = t.writeMs = t.phaseMs = ms;
        sessions.setTiming(t);
    }
    if (r.kind == QLatin1String("read"))
        co_return co_await sessions.read(r.call);
    if (r.kind == QLatin1String("write"))
        co_return co_await sessions.write(r.call);
    // What remains is "firmware": remote() passes no other kind than the three.
    co_return co_await sessions.updateFirmware(r.call);
}

QCoro::Task<int> run(Request r) {
    SettingsModel model(r.folder);
    if (!r.settingsFile.isEmpty()) {
        const QString refusal = settings_input::loadSettingsFile(r.settingsFile, model);
        if (!refusal.isEmpty()) {
            printErr(refusal);
            co_return kFailed;
        }
    }
    model.data().simCard = r.sim;
    model.data().country = r.country;
    model.notifyChanged();

    CliEffects effects(r.yes);
    Programmer programmer(model, effects);
    ExchangeServer& server = programmer.server();
    QObject::connect(&server, &ExchangeServer::event, [](const QString& line) { printErr(line); });
    const quint16 port =
        quint16(r.serverPort >= 0 ? r.serverPort : exchange::loadServerSettings(r.folder).port);
    const QString refusal = server.activate(port);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        co_return kFailed;
    }

    ModemPort& modem = programmer.modem();
    modem.setTimeScale(r.modemTimeScale);
    RemoteSessions& sessions = programmer.remote();
    // The server ends with the command: a read that did not complete stops it at once.
    sessions.setServerOutlivesSessions(false);
    // Ctrl+C and SIGTERM end the session as the window's cancel does; before the session
    // has begun they end the command.
    bool stopAsked = false;
    // The cancel is posted to the loop, as serve's end is: it resumes the session, which
    // must not run inside the handler that the command's end releases.
    catchStopSignals([&stopAsked, &sessions] {
        stopAsked = true;
        QMetaObject::invokeMethod(
            &sessions, [&sessions] { sessions.cancel(); }, Qt::QueuedConnection);
    });
    // The sessions' own check says that no modem port is open.
    const Outcome opened = co_await modem.choose(r.modemPort);
    if (!opened.done())
        printFailure(opened);
    RemoteOutcome o;
    if (stopAsked) {
        o.setKind(RemoteOutcome::Kind::Cancelled);
        o.info = Countdown::cancelledText();
        present(o, effects);
    } else {
        o = co_await runSession(sessions, r);
    }
    releaseStopSignals();
    server.deactivate();
    modem.close();
    co_return finish(o, effects);
}

// A session of the kind given; files: how many files its line names.
int session(const QString& kind, int files, const QStringList& argv) {
    Request r;
    r.kind = kind;
    Args args(argv,
              {QStringLiteral("--modem"), QStringLiteral("--sim"), QStringLiteral("--ip"),
               QStringLiteral("--country"), QStringLiteral("--port"), QStringLiteral("--folder"),
               QStringLiteral("--wait"), QStringLiteral("--time-scale")},
              {QStringLiteral("--yes")});
    if (!args.ok())
        return usage(args.error(), help());
    if (args.positional().size() != files)
        return usage(files == 0 ? QStringLiteral("remote read: файл не указывается")
                     : files == 1 ? QStringLiteral("remote write: укажите FILE")
                                  : QStringLiteral("remote firmware: укажите FILE.hex и FILE"),
                     help());
    for (const char* needed : {"--modem", "--sim", "--ip"}) {
        if (!args.has(QString::fromLatin1(needed)))
            return usage(QStringLiteral("не указан %1").arg(QString::fromLatin1(needed)), help());
    }
    if (!args.intValue(QStringLiteral("--port"), -1, 0, 65535, &r.serverPort) ||
        !args.intValue(QStringLiteral("--wait"), -1, 1, 24 * 3600, &r.waitSeconds) ||
        !args.numberValue(QStringLiteral("--time-scale"), 1, 0.001, 100, &r.modemTimeScale))
        return usage(args.error(), help());
    r.modemPort = port_list::portName(args.value(QStringLiteral("--modem")));
    if (r.modemPort.isEmpty())
        return usage(QStringLiteral("--modem: укажите порт"), help());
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
    r.country =
        args.value(QStringLiteral("--country"), settings_table::find("Country").defaultText());
    r.yes = args.flag(QStringLiteral("--yes"));
    r.call.address = args.value(QStringLiteral("--ip"));
    r.call.hexFile = r.hexFile;
    // A station reads a panel by its SIM number alone: it has no form whose access
    // point could be missing.
    r.call.requireApn = files > 0;
    return runInLoop(run(r));
}

} // namespace

std::vector<Command> remoteCommands() {
    return {{"read", [](const QStringList& a) { return session(QStringLiteral("read"), 0, a); }},
            {"write", [](const QStringList& a) { return session(QStringLiteral("write"), 1, a); }},
            {"firmware",
             [](const QStringList& a) { return session(QStringLiteral("firmware"), 2, a); }},
            {"batch", remoteBatch, true}};
}

int remote(const QStringList& args) {
    return dispatch(QStringLiteral("remote"), help(), remoteCommands(), args);
}

} // namespace cli
