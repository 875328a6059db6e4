// The modem's AT channel on a byte link: command lines out (ended by CR alone), and
// waits for a reply line holding a text or for one byte (the "> " prompt). A wait
// for a text looks at each line when its LF comes, ignoring letter case; every other
// line (an echo, "ERROR", "RING", "+CMTI: ...") is passed over, so unsolicited lines
// never break a dialogue. The wait for a command's final result also ends on a refusal. What the
// last wait took in stays in lineBuffer().
#pragma once

#include "link/byte_link.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>

class AtChannel {
public:
    explicit AtChannel(ByteLink& link) : link_(link) {}

    ByteLink& link() { return link_; }

    // The text and CR, in one write.
    void sendLine(const QByteArray& text) { link_.write(text + '\r'); }
    void sendRaw(const QByteArray& bytes) { link_.write(bytes); }

    // Ok when a line holding text (in any letter case) ended with LF before timeoutMs;
    // the buffer then keeps that line (its CR included, its LF not).
    QCoro::Task<ByteLink::Status> waitText(QByteArray text, int timeoutMs);
    // The final result of a command: Ok when a line holding "OK" came before timeoutMs,
    // or a line that is a refusal ("ERROR", "+CMS ERROR: n", "+CME ERROR: n"), which sets
    // *refused; other lines are passed over as waitText() passes them.
    QCoro::Task<ByteLink::Status> waitResult(int timeoutMs, bool* refused);
    // Ok when byte came before timeoutMs; the buffer then holds exactly what came
    // before it during this wait, and the byte itself is taken.
    QCoro::Task<ByteLink::Status> waitByte(quint8 byte, int timeoutMs);

    // What the last wait left: the matching line, or the bytes before the awaited
    // byte, or what came in before a wait ran out.
    const QByteArray& lineBuffer() const { return buffer_; }

private:
    // The next line that ends with LF before deadline, into the buffer without its LF.
    QCoro::Task<ByteLink::Status> nextLine(QDeadlineTimer deadline);

    ByteLink& link_;
    QByteArray buffer_;
};
