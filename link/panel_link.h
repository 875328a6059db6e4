// The byte link to a panel on the cable: single bytes out with the running write
// checksum, single bytes in with or without a deadline, the greeting. It speaks to
// any QIODevice (a serial port in the field, a pseudo-terminal in tests) and waits on
// events only: data arriving, a deadline, a close, a cancel or a failed device.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

class PanelLink : public QObject {
    Q_OBJECT
public:
    // How a wait ended.
    enum class Wait {
        Byte,      // a byte came (or the greeting was complete)
        Timeout,   // the deadline passed first
        Closed,    // no port open, or the program is closing
        Cancelled, // cancelWait(): the wait was given up for something newer
        Failed,    // the device failed in use (see failure())
    };
    struct Read {
        Wait status = Wait::Closed;
        quint8 byte = 0;
        bool ok() const { return status == Wait::Byte; }
    };

    static constexpr int kByteTimeoutMs = 2000;

    explicit PanelLink(QObject* parent = nullptr);
    ~PanelLink() override;

    // Takes ownership of an open device; a device attached before is closed.
    void attach(QIODevice* device, const QString& portName);
    // Closes and releases the device; waits in progress end with Closed.
    void detach();
    bool isOpen() const { return !device_.isNull(); }
    const QString& portName() const { return portName_; }

    // Reads and throws away every byte already waiting; returns how many.
    int discardWaiting();

    // Folds b into the write checksum and writes it when a port is open.
    void sendByte(quint8 b);
    void sendBytes(const QByteArray& bytes);
    quint16 writeChecksum() const { return checksum_; }
    void resetChecksum() { checksum_ = 0; }
    // One step of the write checksum: XOR, then a shift left with bits 15, 13 and 12
    // of the result fed back into bit 0.
    static quint16 fold(quint16 w, quint8 b);

    // The next byte, waiting at most timeoutMs (2 s per byte in every transfer).
    Read readByteTimed(int timeoutMs = kByteTimeoutMs);
    // The next byte, however long it takes.
    Read waitByte() { return next(-1); }
    // Waits for 0x25 directly followed by 0xDA. A byte that breaks the pair sends the
    // search back to its start with the next byte. timeoutMs < 0 waits without limit.
    Wait waitGreeting(int timeoutMs = -1);
    // Lets msec pass while the program stays responsive; ends early on close or cancel.
    Wait pause(int msec);

    // The program is closing: every wait ends at once, now and later.
    void setClosing();
    bool closing() const { return closing_; }
    // Ends the wait in progress, and every later one, with Cancelled until clearCancel().
    void cancelWait();
    void clearCancel() { cancelled_ = false; }

    // The device failed in use: waits end with Failed until the port is detached.
    void fail(const QString& reason);
    bool failed() const { return !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }

Q_SIGNALS:
    // Emitted when the device fails (once), so an owner that is not waiting hears it.
    void lost(const QString& reason);
    void wake(); // ends the wait in progress so it re-examines its state

private:
    Read next(int timeoutMs);

    QPointer<QIODevice> device_;
    QString portName_;
    QString failure_;
    quint16 checksum_ = 0;
    bool closing_ = false;
    bool cancelled_ = false;
};
