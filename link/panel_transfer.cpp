/*
 * Runs the three exchanges with the panel as coroutines that send a command byte and then take the
 * answer one timed byte at a time. The image read and the poll watch the first two bytes for a
 * greeting: the read answers it and asks again, while the poll answers it and reports it to its
 * caller. Results start out as failures and are filled in along the way, so an early return
 * already says how far the exchange got. The cable is held by reference across every wait and must
 * outlive the task.
 */
#include "link/panel_transfer.h"

#include "common/hex_text.h"
#include "model/settings.h"

namespace panel_transfer {
namespace {

// A fourth greeting in one read goes unanswered, and its two characters stay in the image.
constexpr int kMaxGreetingsInARead = 3;

// Answers a greeting that came in place of an answer; the rest of it is dropped.
void answerGreeting(PanelCable& cable) {
    cable.link().discard();
    cable.answerGreeting();
}

} // namespace

QCoro::Task<ReadResult> readImage(PanelCable& cable, int expectedLength, Progress progress) {
    ReadResult r;
    cable.sendByte(0x5A);
    int expected = expectedLength;
    if (progress)
        progress(0, expected);
    int count = 0;
    // A revision without a length (table entry 0) gives an expected count that is
    // never reached: the read then runs until the panel stops sending.
    while (count != expected) {
        // True on one pass per answer, since each pass adds one character; the length is thus
        // settled before the fifth is awaited.
        if (r.image.size() == 4) {
            const int v =
                hex_text::pair(static_cast<quint8>(r.image[2]), static_cast<quint8>(r.image[3]));
            if (v < 0) {
                // The stop status stays Ok here, which tells a bad revision from a link that
                // failed at character 4.
                r.count = count;
                co_return r;
            }
            r.revision = v;
            expected = imageSizeTable(v) - 2;
            if (progress)
                progress(count, qMax(expected, count));
        }
        // Counted before the wait, so a failure reports the position of the character that never
        // came.
        ++count;
        const ByteLink::Byte b = co_await cable.readByteTimed();
        if (!b.ok()) {
            r.count = count;
            r.stop = b.status;
            co_return r;
        }
        r.image.append(static_cast<char>(b.value));
        // An image begins with its version digits; a greeting cannot be one.
        if (count == 2 && static_cast<quint8>(r.image[0]) == PanelCable::kGreetingFirst &&
            static_cast<quint8>(r.image[1]) == PanelCable::kGreetingSecond &&
            r.greetings < kMaxGreetingsInARead) {
            ++r.greetings;
            answerGreeting(cable);
            cable.sendByte(0x5A);
            // Image and count restart together; otherwise the revision would be looked for at the
            // wrong characters.
            r.image.clear();
            count = 0;
            expected = expectedLength;
            if (progress)
                progress(0, expected);
            continue;
        }
        if (progress)
            progress(count, qMax(expected, count));
    }
    r.ok = true;
    r.count = count;
    co_return r;
}

// The image is taken by value because the coroutine still reads it after its caller has moved on.
QCoro::Task<WriteResult> writeImage(PanelCable& cable, QByteArray image, Progress progress) {
    WriteResult r;
    const int total = static_cast<int>(image.size());
    if (progress)
        progress(0, total);
    cable.sendByte(0x82);
    cable.resetChecksum();
    int sent = 0;
    while (sent < total) {
        const ByteLink::Byte hi = co_await cable.readByteTimed();
        if (!hi.ok()) {
            r.stop = hi.status;
            co_return r;
        }
        const ByteLink::Byte lo = co_await cable.readByteTimed();
        if (!lo.ok()) {
            r.stop = lo.status;
            co_return r;
        }
        const int k = hex_text::pair(hi.value, lo.value);
        // With 300 characters in all and 256 sent, "2C" (44) is accepted and "2D" (45) ends the
        // write as an exchange error with stop still Ok.
        if (k < 0 || k > total - sent)
            co_return r;
        cable.sendBytes(image.mid(sent, k));
        sent += k;
        if (progress)
            progress(sent, total);
    }
    r.sent = cable.writeChecksum();
    const ByteLink::Byte hi = co_await cable.readByteTimed();
    if (!hi.ok()) {
        r.stop = hi.status;
        co_return r;
    }
    const ByteLink::Byte lo = co_await cable.readByteTimed();
    if (!lo.ok()) {
        r.stop = lo.status;
        co_return r;
    }
    // The checksum comes as two raw bytes, high one first, unlike the hexadecimal block counts:
    // 0x12 then 0x34 gives 0x1234.
    r.received = static_cast<quint16>(hi.value << 8 | lo.value);
    r.outcome = r.received == r.sent ? WriteOutcome::Done : WriteOutcome::ChecksumError;
    co_return r;
}

QCoro::Task<PollResult> poll(PanelCable& cable, bool radio) {
    PollResult r;
    cable.sendByte(radio ? 0x31 : 0x63);
    const ByteLink::Byte first = co_await cable.readByteTimed();
    if (!first.ok()) {
        r.stop = first.status;
        co_return r;
    }
    if (first.value == 'X') {
        r.answer = PollResult::Nothing;
        co_return r;
    }
    r.code.append(static_cast<char>(first.value));
    // A code may begin with the same character as a greeting, so only the second byte decides; if
    // it differs, both count towards the code's length.
    if (first.value == PanelCable::kGreetingFirst) {
        const ByteLink::Byte second = co_await cable.readByteTimed();
        if (!second.ok()) {
            r.answer = PollResult::Broken;
            r.stop = second.status;
            co_return r;
        }
        if (second.value == PanelCable::kGreetingSecond) {
            answerGreeting(cable);
            r.code.clear();
            r.answer = PollResult::Greeting;
            co_return r;
        }
        r.code.append(static_cast<char>(second.value));
    }
    const int length = radio ? 6 : 16;
    while (r.code.size() < length) {
        const ByteLink::Byte b = co_await cable.readByteTimed();
        if (!b.ok()) {
            // Unlike silence at the first byte, which stays NoAnswer, this leaves the characters
            // received so far in the code.
            r.answer = PollResult::Broken;
            r.stop = b.status;
            co_return r;
        }
        r.code.append(static_cast<char>(b.value));
    }
    r.answer = PollResult::Code;
    co_return r;
}

} // namespace panel_transfer
