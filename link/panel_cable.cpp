/*
 * Keeps a 16-bit running checksum over the bytes it writes and searches the incoming bytes for the
 * greeting.
 */
#include "link/panel_cable.h"

quint16 PanelCable::fold(quint16 w, quint8 b) {
    w ^= b;
    // From w = 0x8000 and b = 0, f is 1 and the shifted-out top bit is dropped, giving 0x0001.
    const quint16 f = ((w >> 15) ^ (w >> 13) ^ (w >> 12)) & 1u;
    return static_cast<quint16>((w << 1) ^ f);
}

void PanelCable::sendBytes(const QByteArray& bytes) {
    for (char c : bytes)
        checksum_ = fold(checksum_, static_cast<quint8>(c));
    link_.write(bytes);
}

// One deadline covers the whole search, so noise does not prolong it.
QCoro::Task<ByteLink::Status> PanelCable::waitGreeting(QDeadlineTimer deadline) {
    for (;;) {
        const ByteLink::Byte first = co_await link_.readByte(deadline);
        if (!first.ok())
            co_return first.status;
        if (first.value != kGreetingFirst)
            continue;
        const ByteLink::Byte second = co_await link_.readByte(deadline);
        if (!second.ok())
            co_return second.status;
        if (second.value == kGreetingSecond)
            co_return ByteLink::Status::Ok;
    }
}
