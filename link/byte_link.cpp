/*
 * Buffers what a QIODevice delivers and resumes the coroutines that wait on that buffer, on a
 * deadline or on the end of the link. readyRead leads to readIn(), which pulls the bytes,
 * announces them and calls wake(). A wait that cannot finish at once is parked as a pointer, and
 * wake() resumes it when check() gives it a status. close(), cancel(), fail() and detach() change
 * the state and then go through the same wake(). One single-shot timer serves the nearest deadline
 * of the parked waits.
 */
#include "link/byte_link.h"

#include <QIODevice>

ByteLink::ByteLink(QObject* parent) : QObject(parent) {
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    connect(&deadlineTimer_, &QTimer::timeout, this, &ByteLink::wake);
}

ByteLink::~ByteLink() {
    close();
    detach();
}

void ByteLink::attach(QIODevice* device, const QString& name) {
    detach();
    if (!device)
        return;
    device_ = device;
    name_ = name;
    device->setParent(this);
    connect(device, &QIODevice::readyRead, this, &ByteLink::readIn);
    connect(device, &QIODevice::readChannelFinished, this,
            [this] { fail(QStringLiteral("устройство отключено")); });
}

void ByteLink::detach() {
    if (QIODevice* d = device_.data()) {
        device_.clear();
        // device_ is already null and the signals are cut before close(), so nothing the device
        // emits while closing gets back into this link.
        d->disconnect(this);
        d->close();
        // A signal of the device may still be on its way up the stack.
        d->deleteLater();
    }
    name_.clear();
    failure_.clear();
    buffer_.clear();
    head_ = 0;
    // Runs last, so a coroutine resumed here finds the link already empty. cancelled_ and closing_
    // outlive a detach.
    wake();
}

QByteArray ByteLink::take(qsizetype n) {
    const QByteArray out = buffer_.mid(head_, n);
    // Taking moves head_ instead of shifting the buffer. With 5 bytes in, take(2) leaves head_ at
    // 2 and 3 available; take(10) then returns those 3 and resets both.
    head_ += out.size();
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    return out;
}

std::optional<QByteArray> ByteLink::takeLine() {
    const qsizetype end = buffer_.indexOf('\n', head_);
    if (end < 0)
        return std::nullopt;
    // The LF is taken along so that head_ passes it. For "AT\r\n" at head_ 0, end is 3, take(4)
    // empties the buffer and the two chops leave "AT".
    QByteArray line = take(end + 1 - head_);
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

int ByteLink::discard() {
    int n = static_cast<int>(available());
    buffer_.clear();
    head_ = 0;
    if (device_)
        n += static_cast<int>(device_->readAll().size());
    return n;
}

void ByteLink::write(const QByteArray& bytes) {
    if (device_ && !failed() && device_->write(bytes) < 0)
        fail(QStringLiteral("ошибка записи в устройство"));
}

bool ByteLink::pull() {
    if (!device_ || device_->bytesAvailable() <= 0)
        return false;
    const QByteArray got = device_->readAll();
    if (got.isEmpty())
        return false;
    if (head_ > 0 && head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    buffer_.append(got);
    return true;
}

void ByteLink::readIn() {
    if (!pull())
        return;
    Q_EMIT received();
    wake();
}

// The order decides between causes that hold together: the end of the link beats data still in the
// buffer, and data beats a deadline that has just passed. An empty ready_ is skipped, which is how
// sleep() runs to Timeout.
std::optional<ByteLink::Status> ByteLink::check(Wait& wait) const {
    if (closing_ || !device_)
        return Status::Closed;
    if (failed())
        return Status::Failed;
    if (cancelled_)
        return Status::Cancelled;
    if (wait.ready_ && wait.ready_())
        return Status::Ok;
    if (wait.deadline_.hasExpired())
        return Status::Timeout;
    return std::nullopt;
}

bool ByteLink::Wait::await_ready() {
    // Bytes the device holds that were not announced yet count too; the other waits
    // hear of them with the next bytes.
    link_.pull();
    status_ = link_.check(*this);
    return status_.has_value();
}

void ByteLink::Wait::await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    link_.park(this);
}

void ByteLink::park(Wait* wait) {
    parked_.append(wait);
    armTimer();
}

void ByteLink::wake() {
    // A resumed coroutine may wait again, end the link or detach it: look again from
    // the start after every resume.
    QPointer<ByteLink> self(this);
    for (;;) {
        Wait* due = nullptr;
        for (Wait* w : std::as_const(parked_)) {
            if (auto s = check(*w)) {
                w->status_ = s;
                due = w;
                break;
            }
        }
        if (!due)
            break;
        // Unparked before the resume, because the Wait may be gone once the coroutine runs on, and
        // because the coroutine may enter wake() again.
        parked_.removeOne(due);
        due->handle_.resume();
        if (!self)
            return;
    }
    armTimer();
}

void ByteLink::armTimer() {
    qint64 soonest = -1;
    for (const Wait* w : std::as_const(parked_)) {
        if (w->deadline_.isForever())
            continue;
        // A deadline already passed gives 0, so the timer fires on the next turn of the event
        // loop; -1 stays reserved for "no deadline". A wait longer than INT_MAX ms wakes early,
        // finds nothing due and is armed again with the rest.
        const qint64 left = qMax<qint64>(0, w->deadline_.remainingTime());
        if (soonest < 0 || left < soonest)
            soonest = left;
    }
    if (soonest < 0)
        deadlineTimer_.stop();
    else
        deadlineTimer_.start(static_cast<int>(qMin<qint64>(soonest, INT_MAX)));
}

ByteLink::Wait ByteLink::until(std::function<bool()> ready, QDeadlineTimer deadline) {
    return Wait(*this, std::move(ready), deadline);
}

QCoro::Task<ByteLink::Byte> ByteLink::readByte(QDeadlineTimer deadline) {
    const Status s = co_await until([this] { return available() > 0; }, deadline);
    if (s != Status::Ok)
        co_return Byte{s, 0};
    co_return Byte{Status::Ok, static_cast<quint8>(take(1).at(0))};
}

QCoro::Task<ByteLink::Line> ByteLink::readLine(QDeadlineTimer deadline) {
    const Status s = co_await until([this] { return buffer_.indexOf('\n', head_) >= 0; }, deadline);
    if (s != Status::Ok)
        co_return Line{s, {}};
    co_return Line{Status::Ok, *takeLine()};
}

QCoro::Task<ByteLink::Status> ByteLink::sleep(int msec) {
    co_return co_await until({}, QDeadlineTimer(msec, Qt::PreciseTimer));
}

void ByteLink::close() {
    closing_ = true;
    wake();
}

void ByteLink::cancel() {
    cancelled_ = true;
    wake();
}

void ByteLink::fail(const QString& reason) {
    if (failed() || !device_)
        return;
    // failed() tests this text for emptiness, so an empty reason must be replaced or the failure
    // would not register.
    failure_ = reason.isEmpty() ? QStringLiteral("устройство недоступно") : reason;
    // Listeners hear it before the waits end, while the device is still attached.
    QPointer<ByteLink> self(this);
    Q_EMIT lost(failure_);
    if (self)
        wake();
}
