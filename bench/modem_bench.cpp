// The CPU that a wait for an SMS that never comes costs: tirval-sim modem with an empty
// store is polled for the first unread message, as a remote command waits for its
// status (a poll every 2 seconds), once in this process through the engine and once
// as tirval-cli sms receive, whole process included.
//
//   tirval_modem_bench [--wait SECONDS]   (default 20)
//
// Exits 1 when either costs more than 1% of its wall time.
#include "gsm/modem_port.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <sys/resource.h>

namespace {

double seconds(const timeval& t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

QCoro::Task<ModemReceiveOutcome> receive(ModemPort& modem, QString port, int waitSeconds) {
    const PortGate::Entry pass = co_await modem.enter();
    const Outcome opened = co_await modem.open(port, false);
    if (!opened.done()) {
        ModemReceiveOutcome o;
        static_cast<Outcome&>(o) = opened;
        co_return o;
    }
    co_return co_await modem.receiveSms(QStringLiteral("9161234567"), waitSeconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QLatin1String("--wait"));
    const int waitSeconds = at > 0 && at + 1 < args.size() ? qMax(1, args[at + 1].toInt()) : 20;

    QProcess sim;
    sim.start(QStringLiteral(TIRVAL_SIM), {QStringLiteral("modem")});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "modem_bench: tirval-sim did not start\n");
        return 2;
    }
    const QString port = QString::fromUtf8(sim.readLine()).trimmed();

    // The engine's wait, in this process.
    ModemPort modem;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const ModemReceiveOutcome o = QCoro::waitFor(receive(modem, port, waitSeconds));
    const double engineCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double engineWall = clock.nsecsElapsed() / 1e9;
    modem.close();
    if (o.info != QStringLiteral("Ошибка приема статуса")) {
        std::fprintf(stderr, "modem_bench: unexpected end: %s\n", qPrintable(o.fullText()));
        return 2;
    }

    // The whole command, start-up included.
    QProcess cli;
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    clock.restart();
    cli.start(QStringLiteral(TIRVAL_CLI), {QStringLiteral("sms"), QStringLiteral("receive"), port,
                                           QStringLiteral("--sim"), QStringLiteral("9161234567"),
                                           QStringLiteral("--wait"), QString::number(waitSeconds)});
    cli.waitForFinished(waitSeconds * 1000 + 30000);
    const double cliWall = clock.nsecsElapsed() / 1e9;
    const double cliCpu = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    sim.kill();
    sim.waitForFinished(3000);

    const double engineShare = engineCpu / engineWall;
    const double cliShare = cliCpu / cliWall;
    std::printf("engine wait:      %.1f s wall, %.4f s CPU, %.3f%% (limit 1%%)\n", engineWall,
                engineCpu, engineShare * 100);
    std::printf("tirval-cli sms receive: %.1f s wall, %.4f s CPU, %.3f%% (limit 1%%)\n", cliWall,
                cliCpu, cliShare * 100);
    return engineShare <= 0.01 && cliShare <= 0.01 ? 0 : 1;
}
