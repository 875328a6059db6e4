// A byte link: one byte device (a serial port, a pseudo-terminal, an in-memory pipe)
// and nothing else. Bytes and lines come in as awaitables that end on data, a
// deadline, a cancel, the close or a failed device; protocols (the panel's cable
// protocol, a modem's AT channel) sit above it and never touch the device.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <optional>

class QIODevice;

class ByteLink : public QObject {
    Q_OBJECT
public:
    // How a wait ended.
    enum class Status {
        Ok,        // what was awaited is there
        Timeout,   // the deadline passed first
        Closed,    // no device, or the link is closing
        Cancelled, // cancel(): the wait was given up for something newer
        Failed,    // the device failed in use (see failure())
    };
    struct Byte {
        Status status = Status::Closed;
        quint8 value = 0;
        bool ok() const { return status == Status::Ok; }
    };
    struct Line {
        Status status = Status::Closed;
        QByteArray text; // without its line end
        bool ok() const { return status == Status::Ok; }
    };

    class Wait;

    explicit ByteLink(QObject* parent = nullptr);
    // Ends every wait with Closed before the link goes.
    ~ByteLink() override;

    // Takes ownership of an open device; a device attached before is closed. Bytes that
    // the device reports as gone (its read channel finished) fail the link with
    // "устройство отключено".
    void attach(QIODevice* device, const QString& name);
    // Closes and releases the device and forgets what came in; waits end with Closed.
    void detach();
    bool isOpen() const { return !device_.isNull(); }
    const QString& name() const { return name_; }

    // What came in and was not taken yet.
    QByteArray buffered() const { return buffer_.mid(head_); }
    qsizetype available() const { return buffer_.size() - head_; }
    // Takes up to n bytes of what came in.
    QByteArray take(qsizetype n);
    // Takes a whole line (up to LF; a CR before it is dropped) when one came in.
    std::optional<QByteArray> takeLine();
    // Throws away what came in and what the device holds; returns how many bytes.
    int discard();

    // Writes when a device is open and has not failed; otherwise nothing happens. A
    // device that refuses the bytes fails the link.
    void write(const QByteArray& bytes);

    // Waits until ready() holds, the deadline passes or the link ends (close, cancel,
    // failure, detach). ready() is looked at at once and whenever bytes come in, so a
    // wait for bytes already buffered does not suspend.
    Wait until(std::function<bool()> ready, QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // The next byte.
    QCoro::Task<Byte> readByte(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // The next line (up to LF, a CR before it dropped).
    QCoro::Task<Line> readLine(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // Lets msec pass while everything else runs: Timeout when they passed, or how the
    // link ended first.
    QCoro::Task<Status> sleep(int msec);

    // The program is closing: every wait ends with Closed at once, now and later.
    void close();
    bool closing() const { return closing_; }
    // Ends the waits in progress, and every later one, with Cancelled until clearCancel().
    void cancel();
    void clearCancel() { cancelled_ = false; }

    // The device failed in use: waits end with Failed until the device is detached.
    // reason is what the user reads ("устройство отключено").
    void fail(const QString& reason);
    bool failed() const { return !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }

    // The awaiter of until(): lives in the awaiting coroutine's frame.
    class Wait {
    public:
        Wait(ByteLink& link, std::function<bool()> ready, QDeadlineTimer deadline)
            : link_(link), ready_(std::move(ready)), deadline_(deadline) {}
        // Copied only before it suspends: the link keeps the address of the one that does.
        Wait(const Wait&) = default;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Status await_resume() const { return status_.value_or(Status::Closed); }

    private:
        friend class ByteLink;
        ByteLink& link_;
        std::function<bool()> ready_;
        QDeadlineTimer deadline_;
        std::optional<Status> status_;
        std::coroutine_handle<> handle_;
    };

Q_SIGNALS:
    // Bytes came in (a listener for unsolicited data may look at buffered()).
    void received();
    // The device failed (once), so an owner that is not waiting hears it.
    void lost(const QString& reason);

private:
    std::optional<Status> check(Wait& wait) const;
    // Moves what the device holds into the buffer; true when anything came.
    bool pull();
    void readIn();
    void park(Wait* wait);
    // Resumes every parked wait whose end has come.
    void wake();
    void armTimer();

    QPointer<QIODevice> device_;
    QString name_;
    QString failure_;
    QByteArray buffer_;
    qsizetype head_ = 0;
    bool closing_ = false;
    bool cancelled_ = false;
    QList<Wait*> parked_;
    QTimer deadlineTimer_;
};
