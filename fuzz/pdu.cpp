// A PDU line as the modem lists a received message: the sender's digits and the text of
// the user data, read at their fixed places. A text that is read packs again into the
// same septets: the line rebuilt from it gives the same text.
#include "fuzz_support.h"

#include "sms/pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    (void)quiet;
    const QByteArray line = fuzz::bytes(data, size);

    const pdu::Decoded sender = pdu::senderDigits(line);
    if (sender.ok()) {
        FUZZ_CHECK(sender.value.size() == 11, sender.value);
        FUZZ_CHECK(pdu::senderIsSim(line, sender.value.mid(1)), sender.value);
    } else {
        FUZZ_CHECK(sender.value.isEmpty() && !pdu::senderIsSim(line, QStringLiteral("9161234567")),
                   sender.error);
    }

    const pdu::Decoded text = pdu::decodePduText(line);
    if (!text.ok()) {
        FUZZ_CHECK(text.value.isEmpty(), text.error);
        return 0;
    }
    // Where the user data's length stands: after a 7-octet service centre, or a 6-octet one.
    const int at = line.size() > 1 && line[1] == '7' ? 52 : 50;
    const int n = int(text.value.size());
    const QByteArray rebuilt = line.left(at) + QByteArray::number(n, 16).rightJustified(2, '0') +
                               pdu::packSeptetBits(pdu::textToSeptetBits(text.value));
    const pdu::Decoded again = pdu::decodePduText(rebuilt);
    FUZZ_CHECK(again.ok() && again.value == text.value,
               QString::fromLatin1(rebuilt) + QStringLiteral(" / ") + again.error);
    return 0;
}
