// The cable link at the true speed: tirval-sim paces its characters at 9600 baud, and
// the programmer's read and write of a 1051-character image are timed against the
// wire time of those characters. Then the CPU time that a long greeting wait costs.
//
//   tirval_link_bench [--runs N] [--greeting-wait SECONDS]   (defaults 5 and 30)
//
// Each transfer runs N times; the median counts (a busy machine delays a run now and
// then), the fastest is shown beside it. Exits 1 when the median read takes more than
// 1.05 times its wire time or the greeting wait costs more than 1% of its wall time.
#include "link/byte_link.h"
#include "link/panel_cable.h"
#include "link/panel_transfer.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void stopSim(QProcess& sim) {
    sim.kill();
    sim.waitForFinished(3000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? qMax(1, args[at + 1].toInt()) : fallback;
    };
    const int runs = option("--runs", 5);
    const int waitSeconds = option("--greeting-wait", 30);

    // Read and write at 9600 baud.
    QProcess paced;
    const QString port = startSim(paced, {QStringLiteral("--pace")});
    ByteLink link;
    PanelCable cable(link);
    if (port.isEmpty() || !serial_port::open(link, port, PanelCable::kBaud).isEmpty() ||
        QCoro::waitFor(cable.waitGreeting(QDeadlineTimer(5000))) != ByteLink::Status::Ok) {
        std::fprintf(stderr, "link_bench: no panel on %s\n", qPrintable(port));
        return 2;
    }
    cable.answerGreeting();

    QElapsedTimer clock;
    std::vector<double> reads;
    std::vector<double> writes;
    for (int run = 0; run < runs; ++run) {
        clock.start();
        const panel_transfer::ReadResult read =
            QCoro::waitFor(panel_transfer::readImage(cable, kImageLength));
        reads.push_back(clock.nsecsElapsed() / 1e9);
        if (!read.ok || read.image.size() != kImageLength) {
            std::fprintf(stderr, "link_bench: the read failed at character %d\n", read.count);
            return 2;
        }
        clock.restart();
        const panel_transfer::WriteResult write =
            QCoro::waitFor(panel_transfer::writeImage(cable, read.image));
        writes.push_back(clock.nsecsElapsed() / 1e9);
        if (write.outcome != panel_transfer::WriteOutcome::Done) {
            std::fprintf(stderr, "link_bench: the write failed\n");
            return 2;
        }
    }
    link.detach();
    stopSim(paced);

    // A greeting that never comes: the wait must sleep, not spin.
    QProcess silent;
    const QString silentPort = startSim(silent, {QStringLiteral("--no-greeting")});
    if (silentPort.isEmpty() || !serial_port::open(link, silentPort, PanelCable::kBaud).isEmpty()) {
        std::fprintf(stderr, "link_bench: no panel on %s\n", qPrintable(silentPort));
        return 2;
    }
    clock.restart();
    const double cpuBefore = cpuSeconds();
    QCoro::waitFor(cable.waitGreeting(QDeadlineTimer(waitSeconds * 1000)));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = clock.nsecsElapsed() / 1e9;
    link.detach();
    stopSim(silent);

    const double wire = kImageLength * kCharSeconds;
    const double readRatio = median(reads) / wire;
    const double cpuShare = cpu / wall;
    std::printf("wire time of %d characters at 9600 baud: %.3f s\n", kImageLength, wire);
    std::printf("read  (%d runs): median %.3f s, ratio %.3f (limit 1.05); fastest ratio %.3f\n",
                runs, median(reads), readRatio,
                *std::min_element(reads.begin(), reads.end()) / wire);
    std::printf("write (%d runs): median %.3f s, ratio %.3f; fastest ratio %.3f\n", runs,
                median(writes), median(writes) / wire,
                *std::min_element(writes.begin(), writes.end()) / wire);
    std::printf("greeting wait: %.1f s wall, %.4f s CPU, %.3f%% (limit 1%%)\n", wall, cpu,
                cpuShare * 100);
    return readRatio <= 1.05 && cpuShare <= 0.01 ? 0 : 1;
}
