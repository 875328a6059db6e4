#include "common/countdown.h"

#include <QDeadlineTimer>
#include <QtGlobal>

Countdown::Countdown(QObject* parent, Clock clock) : QObject(parent), now_(std::move(clock)) {
    if (!now_)
        now_ = [] { return QDeadlineTimer::current().deadline(); };
    clock_.setInterval(kTickMs);
    // A coarse timer may strike a little early, and the second shown twice.
    clock_.setTimerType(Qt::PreciseTimer);
    connect(&clock_, &QTimer::timeout, this, &Countdown::tick);
}

QString Countdown::line(const QString& awaited, int secondsLeft) {
    return QStringLiteral("%1: осталось %2 с").arg(awaited).arg(secondsLeft);
}

QString Countdown::cancelledText() {
    return QStringLiteral("Ожидание отменено");
}

void Countdown::start(const QString& awaited, int limitMs) {
    const bool was = running();
    awaited_ = awaited;
    limitMs_ = qMax(limitMs, 1);
    completed_ = false;
    startedAt_ = now_();
    clock_.start();
    tick();
    if (!was)
        Q_EMIT runningChanged(true);
}

void Countdown::finish(bool complete) {
    if (!running())
        return;
    completed_ = complete;
    clock_.stop();
    Q_EMIT runningChanged(false);
}

void Countdown::cancel() {
    if (running())
        Q_EMIT cancelRequested();
}

void Countdown::tick() {
    const int elapsed = int(qMin<qint64>(now_() - startedAt_, limitMs_));
    // The seconds left, rounded up: the last second shows 1 until it has passed.
    const int left = (limitMs_ - elapsed + 999) / 1000;
    Q_EMIT shown(line(awaited_, left), elapsed, limitMs_);
}
