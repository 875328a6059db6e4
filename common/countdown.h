// A long wait that the user watches and may end: what is awaited and from whom, the
// share of its limit that has passed and the seconds left, told as it starts and then
// once a second; and the cancel that asks the wait's owner to end it at once. The
// owner starts and finishes it around its wait; a front shows what it tells.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class Countdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    // Milliseconds on a steady clock; the seconds shown count from it.
    using Clock = std::function<qint64()>;

    // clock: the steady clock's time now, by default the system's.
    explicit Countdown(QObject* parent = nullptr, Clock clock = {});

    // A wait of limitMs begins; awaited says what it waits for ("Ожидание панели
    // 9161234567"). It is told at once, then once a second.
    void start(const QString& awaited, int limitMs);
    // The wait has ended, however it did; complete when what it awaited came.
    void finish(bool complete = false);
    bool running() const { return clock_.isActive(); }
    // The last wait ended with what it awaited (a front fills its bar).
    bool completed() const { return completed_; }
    // The user ends the wait: its owner hears cancelRequested(). Nothing happens
    // while no wait runs.
    void cancel();

    // "Ожидание панели 9161234567: осталось 97 с"
    static QString line(const QString& awaited, int secondsLeft);
    // The status line after a wait that the user ended.
    static QString cancelledText();

Q_SIGNALS:
    // The line for the status line, and the share passed: elapsedMs of limitMs.
    void shown(const QString& line, int elapsedMs, int limitMs);
    void runningChanged(bool running);
    void cancelRequested();

private:
    void tick();

    QTimer clock_;
    Clock now_;
    qint64 startedAt_ = 0;
    QString awaited_;
    int limitMs_ = 0;
    bool completed_ = false;
};
