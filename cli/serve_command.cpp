// tirval-cli serve: the exchange server without a window, for stations.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "common/effects.h"
#include "common/later.h"
#include "common/program_folder.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/programmer.h"
#include "session/remote_session.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>

#include <utility>

namespace cli {
namespace {

const char* const kServeHelp = R"(Вызов:
  tirval-cli serve [--listen ADDR] [--port P] [--folder DIR] [--session R|W|P]
                   [--object NUM --start-code S]
                   [--max-connections N] [--max-per-address N]
      Работает сервером обмена до SIGINT или SIGTERM (в Windows: Ctrl+C, Ctrl+Break
      или закрытие консоли) и печатает по строке на событие. Начав слушать порт,
      называет свою папку строкой в стандартном потоке ошибок.
      --folder     папка программы: Device, Firmware.fmw, принятые файлы (по умолчанию
                   папка программы)
      --object, --start-code
                   прибор, файл которого отдаётся как "Prog.dat" (по умолчанию 1001 и 1)
      --session    вид сеанса; при R принятый файл проверяется и устанавливается
      --port       по умолчанию порт из настроек сервера (21, если не изменён)
      --listen     локальный адрес для приёма подключений (по умолчанию все адреса)
      --max-connections, --max-per-address
                   сколько подключений принимается сразу, всего и с одного адреса; 0: без
                   своего предела (по умолчанию из настроек сервера: 10000 и 1000)
Вход: имя пользователя и пароль из настроек сервера ("Exchange.ini" в папке).)";

// Everything the server shows goes to standard output, one line per event: the
// server's own event lines carry the texts, so the effects stay silent.
class SilentEffects : public Effects {
public:
    void info(const QString&) override {}
    // Questions are answered No.
    void box(Box, const QString&, Closed closed) override {
        if (closed)
            closed(false);
    }
};

constexpr int kMax = exchange::kMaxConnectionsLimit;

// The limits given as options (-1: not given, 0: no limit of its own).
void setConnectionLimits(ExchangeServer& server, int all, int perAddress) {
    ExchangeServer::Limits limits = server.limits();
    if (all >= 0)
        limits.maxConnections = all > 0 ? all : kMax;
    if (perAddress >= 0)
        limits.maxPerAddress = perAddress > 0 ? perAddress : kMax;
    server.setLimits(limits);
}

// The folder of --folder, or the program's; empty (and said) when it is missing.
QString servedFolder(const Args& a) {
    if (!a.has(QStringLiteral("--folder")))
        return program_folder::path();
    const QString folder = QDir(a.value(QStringLiteral("--folder"))).absolutePath();
    if (QFileInfo(folder).isDir())
        return folder;
    printErr(QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(folder)));
    return QString();
}

// What the command line asks the server for.
struct Serving {
    QString folder;
    int port = -1, object = 1001, startCode = 1, maxAll = -1, maxPerAddress = -1;
    exchange::SessionKind kind = exchange::SessionKind::None;
    QHostAddress listen = QHostAddress::Any;
};

// The stop of a serving server: asked for, and the wait that takes it.
bool stopAsked = false;
Later<bool>::Done& awaitingStop() {
    static Later<bool>::Done done;
    return done;
}

// A stop signal: the wait for it goes on from the event loop, after the signal's handler
// has returned (the end of serving releases the signals, and the handler with them).
void stopServing() {
    stopAsked = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (Later<bool>::Done done = std::exchange(awaitingStop(), {}))
                done(true);
        },
        Qt::QueuedConnection);
}

// Serves until a stop signal; the server's lines go to standard output.
QCoro::Task<int> serveUntilStopped(Serving s) {
    SettingsModel model(s.folder);
    model.data().objNum = s.object;
    model.data().startCode = s.startCode;
    SilentEffects effects;
    Programmer programmer(model, effects);
    ExchangeServer& server = programmer.server();
    programmer.remote().serverSession().setKind(s.kind);
    // The station chose the panel it serves: its files go to any client, any number of
    // times, as long as it serves.
    exchange::Offer standing;
    standing.files = exchange::servedFiles(s.folder, s.startCode, s.object);
    standing.standing = true;
    server.offer(standing);
    setConnectionLimits(server, s.maxAll, s.maxPerAddress);
    QObject::connect(&server, &ExchangeServer::event, [](const QString& line) { printOut(line); });
    if (!catchStopSignals(stopServing))
        co_return kFailed;
    const QString refusal = server.activate(
        quint16(s.port < 0 ? exchange::loadServerSettings(s.folder).port : s.port), s.listen);
    if (!refusal.isEmpty()) {
        releaseStopSignals();
        printErr(refusal);
        co_return kFailed;
    }
    // Standard output is the server's events alone.
    printErr(QStringLiteral("Папка сервера: %1").arg(QDir::toNativeSeparators(s.folder)));
    if (!stopAsked)
        co_await Later<bool>([](Later<bool>::Done done) { awaitingStop() = std::move(done); });
    releaseStopSignals();
    server.deactivate();
    co_return kDone;
}

int runServer(const QStringList& args) {
    const QString help = QString::fromUtf8(kServeHelp);
    Args a(args,
           {QStringLiteral("--listen"), QStringLiteral("--port"), QStringLiteral("--folder"),
            QStringLiteral("--session"), QStringLiteral("--object"), QStringLiteral("--start-code"),
            QStringLiteral("--max-connections"), QStringLiteral("--max-per-address")},
           {});
    if (!a.ok())
        return usage(a.error(), help);
    if (!a.positional().isEmpty())
        return usage(QStringLiteral("лишний аргумент '%1'").arg(a.positional().first()), help);
    Serving s;
    if (!a.intValue(QStringLiteral("--port"), -1, 0, 65535, &s.port) ||
        !a.intValue(QStringLiteral("--max-connections"), -1, 0, kMax, &s.maxAll) ||
        !a.intValue(QStringLiteral("--max-per-address"), -1, 0, kMax, &s.maxPerAddress) ||
        !a.intValue(QStringLiteral("--object"), 1001, 0, 0xFFFF, &s.object) ||
        !a.intValue(QStringLiteral("--start-code"), 1, 0, 0xF, &s.startCode))
        return usage(a.error(), help);
    if (a.has(QStringLiteral("--object")) != a.has(QStringLiteral("--start-code")))
        return usage(QStringLiteral("--object и --start-code указываются вместе"), help);
    if (a.has(QStringLiteral("--session"))) {
        const auto k = exchange::sessionKindFromLetter(a.value(QStringLiteral("--session")));
        if (!k)
            return usage(QStringLiteral("--session: укажите R, W или P"), help);
        s.kind = *k;
    }
    if (a.has(QStringLiteral("--listen")) &&
        !s.listen.setAddress(a.value(QStringLiteral("--listen"))))
        return usage(QStringLiteral("--listen: укажите IP-адрес"), help);
    s.folder = servedFolder(a);
    if (s.folder.isEmpty())
        return kFailed;
    return runInLoop(serveUntilStopped(std::move(s)));
}

} // namespace

int serve(const QStringList& args) {
    return runGroup(QString::fromUtf8(kServeHelp), runServer, args);
}

} // namespace cli
