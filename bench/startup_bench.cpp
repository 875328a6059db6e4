// Start-up time of the programmer's window against a bare Qt window with one label:
// from process start to the window painted, measured alternately in one run so
// both see the same machine. Prints the times and the ratio of the medians.
//   startup_bench [rounds]      (default 20; run under xvfb-run or offscreen)
#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from starting program until it reports its window shown; -1 on failure.
double timeToShown(const QString& program, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    while (!out.contains("shown")) {
        if (!p.waitForReadyRead(30000))
            break;
        out += p.readAllStandardOutput();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (!p.waitForFinished(10000))
        p.kill();
    return out.contains("shown") ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Enough rounds that the medians hold still on a busy machine.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    // A program folder of its own, with the control page switched on: the full window.
    QTemporaryDir home;
    QFile(QDir(home.path()).filePath(QStringLiteral("EnableControl.ini")))
        .open(QIODevice::WriteOnly);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home.path());
    env.insert(QStringLiteral("TIRVAL_REPORT_SHOWN"), QStringLiteral("1"));

    const QString tirval = QStringLiteral(TIRVAL_WINDOW);
    const QString bare = QStringLiteral(TIRVAL_BARE);
    // One of each first, not counted: disk caches warm for both.
    timeToShown(tirval, env);
    timeToShown(bare, env);

    std::vector<double> window, baseline;
    for (int r = 0; r < rounds; ++r) {
        const double w = timeToShown(tirval, env);
        const double b = timeToShown(bare, env);
        if (w < 0 || b < 0) {
            std::fprintf(stderr, "round %d: a window did not report itself shown\n", r + 1);
            return 2;
        }
        window.push_back(w);
        baseline.push_back(b);
        std::printf("round %2d: tirval %7.1f ms   bare window %7.1f ms\n", r + 1, w, b);
    }
    const double ratio = median(window) / median(baseline);
    std::printf("median: tirval %.1f ms, bare window %.1f ms\n", median(window), median(baseline));
    std::printf("start-up ratio %.2f (target at most 1.50)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}
