// The cable link at the true speed: tirval-sim paces its characters at 9600 baud, and
// the programmer's read and write of a 1051-character image are timed against the
// wire time of those characters. Then the CPU time that a long greeting wait costs.
//
//   tirval_link_bench [--greeting-wait SECONDS]   (default 30)
//
// Prints the ratios; exits 1 when the read takes more than 1.05 times its wire time or
// the greeting wait costs more than 1% of its wall time.
#include "link/panel_link.h"
#include "link/panel_transfer.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr double kCharSeconds = 10.0 / 9600.0; // start bit, 8 data bits, stop bit
constexpr int kImageLength = 1051;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Starts a panel and returns the path of its port, or an empty text.
QString startSim(QProcess& sim, const QStringList& options) {
    sim.start(QStringLiteral(TIRVAL_SIM), QStringList{QStringLiteral("panel")} + options);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return QString();
    return QString::fromUtf8(sim.readLine()).trimmed();
}

void stopSim(QProcess& sim) {
    sim.kill();
    sim.waitForFinished(3000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int waitSeconds = 30;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--greeting-wait"));
    if (at > 0 && at + 1 < args.size())
        waitSeconds = qMax(1, args[at + 1].toInt());

    // Read and write at 9600 baud.
    QProcess paced;
    const QString port = startSim(paced, {QStringLiteral("--pace")});
    PanelLink link;
    if (port.isEmpty() || !serial_port::openPanelPort(link, port).isEmpty() ||
        link.waitGreeting(5000) != PanelLink::Wait::Byte) {
        std::fprintf(stderr, "link_bench: no panel on %s\n", qPrintable(port));
        return 2;
    }
    link.sendBytes(QByteArrayLiteral("OK\r\n"));

    QElapsedTimer clock;
    clock.start();
    const panel_transfer::ReadResult read = panel_transfer::readImage(link, kImageLength);
    const double readSeconds = clock.nsecsElapsed() / 1e9;
    if (!read.ok || read.image.size() != kImageLength) {
        std::fprintf(stderr, "link_bench: the read failed at character %d\n", read.count);
        return 2;
    }
    clock.restart();
    const panel_transfer::WriteResult write = panel_transfer::writeImage(link, read.image);
    const double writeSeconds = clock.nsecsElapsed() / 1e9;
    if (write.outcome != panel_transfer::WriteOutcome::Done) {
        std::fprintf(stderr, "link_bench: the write failed\n");
        return 2;
    }
    link.detach();
    stopSim(paced);

    // A greeting that never comes: the wait must sleep, not spin.
    QProcess silent;
    const QString silentPort = startSim(silent, {QStringLiteral("--no-greeting")});
    if (silentPort.isEmpty() || !serial_port::openPanelPort(link, silentPort).isEmpty()) {
        std::fprintf(stderr, "link_bench: no panel on %s\n", qPrintable(silentPort));
        return 2;
    }
    clock.restart();
    const double cpuBefore = cpuSeconds();
    link.waitGreeting(waitSeconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = clock.nsecsElapsed() / 1e9;
    link.detach();
    stopSim(silent);

    const double wire = kImageLength * kCharSeconds;
    const double readRatio = readSeconds / wire;
    const double writeRatio = writeSeconds / wire;
    const double cpuShare = cpu / wall;
    std::printf("wire time of %d characters at 9600 baud: %.3f s\n", kImageLength, wire);
    std::printf("read:  %.3f s, ratio %.3f (limit 1.05)\n", readSeconds, readRatio);
    std::printf("write: %.3f s, ratio %.3f\n", writeSeconds, writeRatio);
    std::printf("greeting wait: %.1f s wall, %.4f s CPU, %.3f%% (limit 1%%)\n", wall, cpu,
                cpuShare * 100);
    return readRatio <= 1.05 && cpuShare <= 0.01 ? 0 : 1;
}
