// The seconds a wait shows as left, on a clock the test sets: rounded up, so that its
// first second shows the whole limit and its last one 1.
#include "common/countdown.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Countdown, ShowsTheSecondsLeftRoundedUp) {
    qint64 now = 5000; // any start: only the time since it counts
    Countdown countdown(nullptr, [&now] { return now; });
    QString line;
    int elapsed = -1;
    QObject::connect(&countdown, &Countdown::shown, [&](const QString& l, int e, int) {
        line = l;
        elapsed = e;
    });
    const QString awaited = QStringLiteral("Ожидание панели 9161234567");
    countdown.start(awaited, 120000);
    EXPECT_EQ(line.toStdString(), "Ожидание панели 9161234567: осталось 120 с");

    const struct {
        int sinceStartMs;
        int secondsLeft;
    } cases[] = {{400, 120}, {1500, 119}, {119400, 1}, {120000, 0}};
    for (const auto& c : cases) {
        now = 5000 + c.sinceStartMs;
        line.clear();
        // The next tick shows the time the clock tells.
        QEventLoop loop;
        QObject::connect(&countdown, &Countdown::shown, &loop, &QEventLoop::quit);
        QTimer::singleShot(3 * Countdown::kTickMs, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(line.toStdString(), Countdown::line(awaited, c.secondsLeft).toStdString())
            << c.sinceStartMs << " ms in";
        EXPECT_EQ(elapsed, c.sinceStartMs);
    }
    countdown.finish();
}

} // namespace
