/*
 * Exchanges bytes with the panel through calls that return only when they have a result, running a
 * nested event loop while they wait. next() is the core of the reads: it checks the state, tries
 * the device, then sleeps until something changes and starts over. setClosing(), cancelWait(),
 * fail() and detach() change the state and emit wake(), which only quits the nested loops; the
 * waiting call then finds the cause itself. Writes pass through sendByte(), which keeps the
 * checksum.
 */
#include "link/panel_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

PanelLink::PanelLink(QObject* parent) : QObject(parent) {}

PanelLink::~PanelLink() {
    detach();
}

void PanelLink::attach(QIODevice* device, const QString& portName) {
    detach();
    device_ = device;
    portName_ = portName;
    failure_.clear();
    if (device)
        device->setParent(this);
}

void PanelLink::detach() {
    if (QIODevice* d = device_.data()) {
        device_.clear();
        d->disconnect(this);
        d->close();
        // A wait further up the stack may still hold the device's signals.
        d->deleteLater();
    }
    portName_.clear();
    failure_.clear();
    Q_EMIT wake();
}

int PanelLink::discardWaiting() {
    if (!device_)
        return 0;
    int n = 0;
    char c;
    // A failed getChar() also ends the loop, so a device that reports bytes but yields none cannot
    // hold it here.
    while (device_->bytesAvailable() > 0 && device_->getChar(&c))
        ++n;
    return n;
}

quint16 PanelLink::fold(quint16 w, quint8 b) {
    w ^= b;
    // Two set feedback bits cancel out: w = 0xA000 with b = 0 has bits 15 and 13 set, so f is 0
    // and the result is 0x4000. With 0x2000 f is 1 and the result is 0x4001.
    const quint16 f = ((w >> 15) ^ (w >> 13) ^ (w >> 12)) & 1u;
    return static_cast<quint16>((w << 1) ^ f);
}

void PanelLink::sendByte(quint8 b) {
    // Folded even when no device takes the byte, so the checksum follows what was asked to be
    // sent.
    checksum_ = fold(checksum_, b);
    if (device_ && !failed())
        device_->putChar(static_cast<char>(b));
}

void PanelLink::sendBytes(const QByteArray& bytes) {
    for (char c : bytes)
        sendByte(static_cast<quint8>(c));
}

PanelLink::Read PanelLink::readByteTimed(int timeoutMs) {
    return next(timeoutMs);
}

PanelLink::Read PanelLink::next(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (closing_ || !device_)
            return {Wait::Closed};
        if (failed())
            return {Wait::Failed};
        if (cancelled_)
            return {Wait::Cancelled};
        char c;
        // Tried before the deadline is looked at, so a byte already waiting is returned even with
        // a timeout of 0.
        if (device_->bytesAvailable() > 0 && device_->getChar(&c))
            return {Wait::Byte, static_cast<quint8>(c)};
        qint64 left = -1;
        if (timeoutMs >= 0) {
            // Worked out anew each round, because a wakeup need not end the wait: woken after 1500
            // ms of 2000, the next sleep gets 500. A negative timeout skips this and sets no
            // deadline.
            left = timeoutMs - clock.elapsed();
            if (left <= 0)
                return {Wait::Timeout};
        }
        // Sleep until data, the deadline, or a change of state wakes us.
        QEventLoop loop;
        connect(device_.data(), &QIODevice::readyRead, &loop, &QEventLoop::quit);
        // A device deleted while the loop runs can send no more data, so its end must wake the
        // wait as well.
        connect(device_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        connect(this, &PanelLink::wake, &loop, &QEventLoop::quit);
        QTimer deadline;
        if (left >= 0) {
            deadline.setSingleShot(true);
            deadline.setTimerType(Qt::PreciseTimer);
            connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadline.start(static_cast<int>(left));
        }
        loop.exec();
    }
}

PanelLink::Wait PanelLink::waitGreeting(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Both reads and any noise between them share one time budget: of 5000 ms, 3800 are left after
    // 1200. A negative timeout is passed on as -1, since qMax would turn it into 0.
    auto remaining = [&]() -> int {
        if (timeoutMs < 0)
            return -1;
        return static_cast<int>(qMax<qint64>(0, timeoutMs - clock.elapsed()));
    };
    for (;;) {
        Read first = next(remaining());
        if (!first.ok())
            return first.status;
        if (first.byte != 0x25)
            continue;
        Read second = next(remaining());
        if (!second.ok())
            return second.status;
        if (second.byte == 0xDA)
            return Wait::Byte;
    }
}

// Timeout is the normal end here. The device is not looked at, so a wake() from fail() or detach()
// only starts another sleep for the time left.
PanelLink::Wait PanelLink::pause(int msec) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (closing_)
            return Wait::Closed;
        if (cancelled_)
            return Wait::Cancelled;
        const qint64 left = msec - clock.elapsed();
        if (left <= 0)
            return Wait::Timeout;
        QEventLoop loop;
        connect(this, &PanelLink::wake, &loop, &QEventLoop::quit);
        // The loop is the context object, so a shot still pending after an early wakeup is dropped
        // with it.
        QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void PanelLink::setClosing() {
    closing_ = true;
    Q_EMIT wake();
}

void PanelLink::cancelWait() {
    cancelled_ = true;
    Q_EMIT wake();
}

void PanelLink::fail(const QString& reason) {
    if (failed() || !device_)
        return;
    failure_ = reason.isEmpty() ? QStringLiteral("устройство недоступно") : reason;
    // This only asks the nested loops to quit; directly connected listeners of lost() still run
    // before a waiting call further down the stack returns.
    Q_EMIT wake();
    Q_EMIT lost(failure_);
}
