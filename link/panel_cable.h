// The panel's cable protocol on a byte link: bytes out with the running write
// checksum, a byte in within its 2-second deadline, the greeting and its answer. The
// transfers and the polls (panel_transfer.h) are built from these.
#pragma once

#include "link/byte_link.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>

class PanelCable {
public:
    static constexpr int kBaud = 9600;
    static constexpr int kByteTimeoutMs = 2000;
    // The panel's greeting: these two bytes, one after the other.
    static constexpr quint8 kGreetingFirst = 0x25;
    static constexpr quint8 kGreetingSecond = 0xDA;

    explicit PanelCable(ByteLink& link) : link_(link) {}

    ByteLink& link() { return link_; }

    // One step of the write checksum: XOR, then a shift left with bits 15, 13 and 12
    // of the result fed back into bit 0.
    static quint16 fold(quint16 w, quint8 b);

    // Folds the bytes into the write checksum and writes them when a port is open.
    void sendByte(quint8 b) { sendBytes(QByteArray(1, static_cast<char>(b))); }
    void sendBytes(const QByteArray& bytes);
    quint16 writeChecksum() const { return checksum_; }
    void resetChecksum() { checksum_ = 0; }

    // The next byte within the byte deadline (2 s per byte in every exchange).
    QCoro::Task<ByteLink::Byte> readByteTimed() {
        return link_.readByte(QDeadlineTimer(byteTimeoutMs_, Qt::PreciseTimer));
    }
    // Tests shorten the byte deadline to run the failures of an exchange quickly.
    void setByteTimeout(int msec) { byteTimeoutMs_ = msec; }
    // Waits for 0x25 directly followed by 0xDA. A byte that breaks the pair sends the
    // search back to its start with the next byte.
    QCoro::Task<ByteLink::Status> waitGreeting(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // "OK" CR LF.
    void answerGreeting() { sendBytes(QByteArrayLiteral("OK\r\n")); }

private:
    ByteLink& link_;
    quint16 checksum_ = 0;
    int byteTimeoutMs_ = kByteTimeoutMs;
};
