// The control connection's bytes as the exchange server takes them: cut into bounded
// lines (in chunks of any size), each read as a command with its argument, and the
// arguments read as addresses and types. Lines come out exactly as a plain split at
// LF gives them, up to the first one that is too long; an address that is read and
// written back reads the same.
#include "fuzz_support.h"

#include "exchange/ftp_command.h"

#include <QList>

namespace {

// The lines of text split at LF (one CR before it dropped) up to the first line longer
// than max; tooLong when there is such a line, or a last unended part longer than a line
// and its CR.
struct Split {
    QList<QByteArray> lines;
    QByteArray rest;
    bool tooLong = false;
};
Split plainSplit(const QByteArray& text, int max) {
    Split s;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = text.indexOf('\n', pos);
        if (lf < 0) {
            s.rest = text.mid(pos);
            s.tooLong = s.rest.size() > max + 1;
            return s;
        }
        QByteArray line = text.mid(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > max) {
            s.tooLong = true;
            return s;
        }
        s.lines << line;
        pos = lf + 1;
    }
}

void readArgument(const ftp::Command& c) {
    (void)ftp::needsArgument(c.verb);
    (void)ftp::allowedBeforeLogin(c.verb);
    (void)ftp::checkType(c.argument);
    if (const auto hp = ftp::parsePort(c.argument)) {
        const QByteArray reply = ftp::pasvReply(hp->ipv4, hp->port);
        const qsizetype open = reply.indexOf('(');
        const qsizetype close = reply.indexOf(')');
        const auto again = ftp::parsePort(reply.mid(open + 1, close - open - 1));
        FUZZ_CHECK(again && *again == *hp, QString::fromLatin1(reply));
    }
    bool unsupported = false;
    if (ftp::parseEprt(c.argument, &unsupported))
        FUZZ_CHECK(!unsupported, QString::fromLatin1(c.argument));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    // The first byte sets the chunk size the bytes arrive in; short lines make the bound bite.
    const int chunk = data[0] % 32 + 1;
    const QByteArray text = fuzz::bytes(data + 1, size - 1);
    for (const int max : {16, ftp::LineBuffer::kMaxLineLength}) {
        ftp::LineBuffer buffer(max);
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < text.size(); at += chunk) {
            buffer.append(text.mid(at, chunk));
            while (const auto line = buffer.takeLine())
                lines << *line;
        }
        const Split expected = plainSplit(text, max);
        FUZZ_CHECK(lines == expected.lines, QStringLiteral("lines differ at max %1").arg(max));
        if (buffer.overflowed())
            FUZZ_CHECK(expected.tooLong, QStringLiteral("overflow at max %1").arg(max));
        else
            FUZZ_CHECK(buffer.pending() == expected.rest.size(),
                       QStringLiteral("pending %1 at max %2").arg(buffer.pending()).arg(max));
        for (const QByteArray& line : lines)
            readArgument(ftp::parse(line));
    }
    return 0;
}
