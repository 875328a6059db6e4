#include "link/panel_transfer.h"

#include "model/settings.h"

namespace panel_transfer {
namespace {

int hexDigit(quint8 c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int hexPair(quint8 hi, quint8 lo) {
    const int h = hexDigit(hi);
    const int l = hexDigit(lo);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

} // namespace

ReadResult readImage(PanelLink& link, int expectedLength, const Progress& progress) {
    ReadResult r;
    link.sendByte(0x5A);
    int expected = expectedLength;
    if (progress)
        progress(0, expected);
    int count = 0;
    // A revision without a length (table entry 0) gives an expected count that is
    // never reached: the read then runs until the panel stops sending.
    while (count != expected) {
        if (r.image.size() == 4) {
            const int v = hexPair(static_cast<quint8>(r.image[2]), static_cast<quint8>(r.image[3]));
            if (v < 0) {
                r.count = count;
                return r;
            }
            r.revision = v;
            expected = imageSizeTable(v) - 2;
            if (progress)
                progress(count, qMax(expected, count));
        }
        ++count;
        const PanelLink::Read b = link.readByteTimed();
        if (!b.ok()) {
            r.count = count;
            r.stop = b.status;
            return r;
        }
        r.image.append(static_cast<char>(b.byte));
        if (progress)
            progress(count, qMax(expected, count));
    }
    r.ok = true;
    r.count = count;
    return r;
}

WriteResult writeImage(PanelLink& link, const QByteArray& image, const Progress& progress) {
    WriteResult r;
    const int total = static_cast<int>(image.size());
    if (progress)
        progress(0, total);
    link.sendByte(0x82);
    link.resetChecksum();
    int sent = 0;
    while (sent < total) {
        const PanelLink::Read hi = link.readByteTimed();
        if (!hi.ok()) {
            r.stop = hi.status;
            return r;
        }
        const PanelLink::Read lo = link.readByteTimed();
        if (!lo.ok()) {
            r.stop = lo.status;
            return r;
        }
        const int k = hexPair(hi.byte, lo.byte);
        if (k < 0 || k > total - sent)
            return r;
        for (int i = 0; i < k; ++i)
            link.sendByte(static_cast<quint8>(image[sent + i]));
        sent += k;
        if (progress)
            progress(sent, total);
    }
    r.sent = link.writeChecksum();
    const PanelLink::Read hi = link.readByteTimed();
    const PanelLink::Read lo = hi.ok() ? link.readByteTimed() : hi;
    if (!hi.ok() || !lo.ok()) {
        r.stop = hi.ok() ? lo.status : hi.status;
        return r;
    }
    r.received = static_cast<quint16>(hi.byte << 8 | lo.byte);
    r.outcome = r.received == r.sent ? WriteOutcome::Done : WriteOutcome::ChecksumError;
    return r;
}

} // namespace panel_transfer
