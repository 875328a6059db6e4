// tirval-cli serve: the exchange server without a window, for stations.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/effects.h"
#include "common/program_folder.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace cli {
namespace {

const char* const kServeHelp = R"(Вызов:
  tirval-cli serve [--listen ADDR] [--port P] [--folder DIR] [--session R|W|P]
                   [--object NUM --start-code S]
                   [--max-connections N] [--max-per-address N]
      Работает сервером обмена до SIGINT или SIGTERM (в Windows: Ctrl+C, Ctrl+Break
      или закрытие консоли) и печатает по строке на событие.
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

#ifdef Q_OS_UNIX
// SIGINT and SIGTERM end the event loop through a pipe: a signal handler may only write.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}
#endif

#ifdef Q_OS_WIN
// Ctrl+C, Ctrl+Break and a closed console come on a thread of the system's: the quit is
// queued to the main thread's loop, which then stops the server as on Unix.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    return TRUE;
}
#endif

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

// SIGINT and SIGTERM (Ctrl+C, Ctrl+Break or a closed console on Windows) end the loop.
bool catchStopSignals() {
#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) != 0)
        return false;
    ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
    auto* stop = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
    return true;
}

void releaseStopSignals() {
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#endif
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
    int port = -1, object = 1001, startCode = 1, maxAll = -1, maxPerAddress = -1;
    if (!a.intValue(QStringLiteral("--port"), -1, 0, 65535, &port) ||
        !a.intValue(QStringLiteral("--max-connections"), -1, 0, kMax, &maxAll) ||
        !a.intValue(QStringLiteral("--max-per-address"), -1, 0, kMax, &maxPerAddress) ||
        !a.intValue(QStringLiteral("--object"), 1001, 0, 0xFFFF, &object) ||
        !a.intValue(QStringLiteral("--start-code"), 1, 0, 0xF, &startCode))
        return usage(a.error(), help);
    if (a.has(QStringLiteral("--object")) != a.has(QStringLiteral("--start-code")))
        return usage(QStringLiteral("--object и --start-code указываются вместе"), help);
    exchange::SessionKind kind = exchange::SessionKind::None;
    if (a.has(QStringLiteral("--session"))) {
        const auto k = exchange::sessionKindFromLetter(a.value(QStringLiteral("--session")));
        if (!k)
            return usage(QStringLiteral("--session: укажите R, W или P"), help);
        kind = *k;
    }
    QHostAddress listen = QHostAddress::Any;
    if (a.has(QStringLiteral("--listen")) &&
        !listen.setAddress(a.value(QStringLiteral("--listen"))))
        return usage(QStringLiteral("--listen: укажите IP-адрес"), help);
    const QString folder = servedFolder(a);
    if (folder.isEmpty())
        return kFailed;

    SettingsModel model(folder);
    model.data().objNum = object;
    model.data().startCode = startCode;
    SilentEffects effects;
    ExchangeServer server(model, effects);
    server.setSessionKind(kind);
    setConnectionLimits(server, maxAll, maxPerAddress);
    QObject::connect(&server, &ExchangeServer::event, [](const QString& line) { printOut(line); });
    if (!catchStopSignals())
        return kFailed;
    const QString refusal = server.activate(
        quint16(port < 0 ? exchange::loadServerSettings(folder).port : port), listen);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    QCoreApplication::exec();
    releaseStopSignals();
    server.deactivate();
    return kDone;
}

} // namespace

int serve(const QStringList& args) {
    return runGroup(QString::fromUtf8(kServeHelp), runServer, args);
}

} // namespace cli
