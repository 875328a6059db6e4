#include "gsm/at_channel.h"

#include <QDeadlineTimer>

namespace {

QDeadlineTimer after(int ms) {
    return QDeadlineTimer(ms, Qt::PreciseTimer);
}

} // namespace

QCoro::Task<ByteLink::Status> AtChannel::nextLine(QDeadlineTimer deadline) {
    const ByteLink::Status s =
        co_await link_.until([this] { return link_.buffered().contains('\n'); }, deadline);
    if (s != ByteLink::Status::Ok) {
        // A line still without its LF is never tested; it is gone with this wait.
        buffer_ = link_.take(link_.available());
        co_return s;
    }
    const qsizetype end = link_.buffered().indexOf('\n');
    buffer_ = link_.take(end + 1);
    buffer_.chop(1);
    co_return ByteLink::Status::Ok;
}

QCoro::Task<ByteLink::Status> AtChannel::waitText(QByteArray text, int timeoutMs) {
    buffer_.clear();
    const QByteArray wanted = text.toUpper();
    const QDeadlineTimer deadline = after(timeoutMs);
    for (;;) {
        const ByteLink::Status s = co_await nextLine(deadline);
        if (s != ByteLink::Status::Ok)
            co_return s;
        if (buffer_.toUpper().contains(wanted))
            co_return ByteLink::Status::Ok;
        buffer_.clear();
    }
}

QCoro::Task<ByteLink::Status> AtChannel::waitResult(int timeoutMs, bool* refused) {
    *refused = false;
    buffer_.clear();
    const QDeadlineTimer deadline = after(timeoutMs);
    for (;;) {
        const ByteLink::Status s = co_await nextLine(deadline);
        if (s != ByteLink::Status::Ok)
            co_return s;
        const QByteArray line = buffer_.trimmed().toUpper();
        if (line == "ERROR" || line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR")) {
            *refused = true;
            co_return ByteLink::Status::Ok;
        }
        if (line.contains("OK"))
            co_return ByteLink::Status::Ok;
        buffer_.clear();
    }
}

QCoro::Task<ByteLink::Status> AtChannel::waitByte(quint8 byte, int timeoutMs) {
    buffer_.clear();
    const char wanted = static_cast<char>(byte);
    const ByteLink::Status s = co_await link_.until(
        [this, wanted] { return link_.buffered().contains(wanted); }, after(timeoutMs));
    if (s != ByteLink::Status::Ok) {
        buffer_ = link_.take(link_.available());
        co_return s;
    }
    // The prefix goes first, so the awaited byte is then at the front: for '>' in "\r\n> " the
    // buffer gets "\r\n" and the space stays in the link.
    buffer_ = link_.take(link_.buffered().indexOf(wanted));
    link_.take(1);
    co_return ByteLink::Status::Ok;
}
