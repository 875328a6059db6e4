// The PDU codec: the SMS-SUBMIT that is sent and the fixed-position reading of
// received lines in both layouts.
#include "sms/pdu.h"

#include <gtest/gtest.h>

namespace {

// A received line around a sender field and user data: 7-octet or 6-octet
// service-centre part, then first octet, address, PID, DCS and time stamp.
QByteArray deliverLine(bool sevenOctetCentre, const QByteArray& sender, const QByteArray& ud) {
    const QByteArray centre = sevenOctetCentre ? "07919761989901F0" : "06919761989901";
    return centre + "040B91" + sender + "0000" + "62214101000000" + ud;
}

const QByteArray kSender = "9761214365F7"; // 7 916 123 45 67

TEST(SeptetBits, LeastSignificantBitFirstPaddedToOctets) {
    const struct {
        const char* text;
        const char* bits;
    } cases[] = {
        {"S", "11001010"},          // 0x53
        {"@", "00000000"},          // the at sign is code 0
        {"_", "10001000"},          // the underscore is code 17
        {"", ""},                   //
        {"AB", "1000001010000100"}, // 0x41 0x42, two bits of padding
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdu::textToSeptetBits(QString::fromLatin1(c.text)), QLatin1String(c.bits))
            << c.text;
    // A Windows-1251 letter keeps only its low seven bits: "А" is 0xC0, so 0x40.
    EXPECT_EQ(pdu::textToSeptetBits(QStringLiteral("А")), QLatin1String("00000010"));
}

TEST(Submit, BuildsTheSubmitAndItsLength) {
    const struct {
        const char* text;
        const char* number;
        const char* country;
        const char* pdu;
        int length;
    } cases[] = {
        {"S", "9161234567", "+7", "0001000B919761214365F700000153", 14},
        {"S", "9161234567", "  +7", "0001000B919761214365F700000153", 14},
        {"hello", "9161234567", "+7", "0001000B919761214365F7000005E8329BFD06", 18},
        // Ten digits: no padding F.
        {"S", "9161234567", "", "0001000A91191632547600000153", 13},
        {"@", "9161234567", "7", "0001000B919761214365F700000100", 14},
        {"_", "9161234567", "+7", "0001000B919761214365F700000111", 14},
        // Eight characters fill exactly seven octets.
        {"12345678", "9161234567", "+7", "0001000B919761214365F700000831D98C56B3DD70", 20},
        {"", "9161234567", "+7", "0001000B919761214365F7000000", 13},
    };
    for (const auto& c : cases) {
        const pdu::Submit s =
            pdu::buildSubmit(QString::fromLatin1(c.text), QString::fromLatin1(c.number),
                             QString::fromLatin1(c.country));
        ASSERT_TRUE(s.ok()) << c.text << " " << s.error.toStdString();
        EXPECT_EQ(s.pdu, QByteArray(c.pdu)) << c.text;
        EXPECT_EQ(s.length, c.length) << c.text;
    }
}

TEST(Submit, RefusesWhatOneMessageCannotCarry) {
    EXPECT_TRUE(pdu::buildSubmit(QString(160, QLatin1Char('x')), "9161234567", "+7").ok());
    const struct {
        QString text;
        QString number;
        QString country;
        const char* says;
    } cases[] = {
        {QString(161, QLatin1Char('x')), "9161234567", "+7", "160"},
        {"S", "916-123-45", "+7", "916-123-45"},
        {"S", "", "", "цифр"},
        {"S", "123456789012345678901", "", "20"},
    };
    for (const auto& c : cases) {
        const pdu::Submit s = pdu::buildSubmit(c.text, c.number, c.country);
        EXPECT_FALSE(s.ok()) << c.number.toStdString();
        EXPECT_TRUE(s.pdu.isEmpty());
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(c.says))) << s.error.toStdString();
    }
}

TEST(Received, SenderAndTextInBothLayouts) {
    for (const bool seven : {true, false}) {
        const QByteArray line = deliverLine(seven, kSender, "05E8329BFD06");
        const pdu::Decoded sender = pdu::senderDigits(line);
        ASSERT_TRUE(sender.ok()) << sender.error.toStdString();
        EXPECT_EQ(sender.value, QLatin1String("79161234567"));
        EXPECT_EQ(pdu::decodePduText(line).value, QLatin1String("hello"));
    }
}

TEST(Received, DecodesCodesZeroAndSeventeenAndReadsOnlyTheOctetsItNeeds) {
    // "@_" packs as 80 08; the trailing garbage after the used octets is not read.
    EXPECT_EQ(pdu::decodePduText(deliverLine(true, kSender, "028008ZZ")).value,
              QLatin1String("@_"));
    // Eight characters from exactly seven octets.
    EXPECT_EQ(pdu::decodePduText(deliverLine(false, kSender, "0831D98C56B3DD70")).value,
              QLatin1String("12345678"));
    EXPECT_EQ(pdu::decodePduText(deliverLine(false, kSender, "00")).value, QString());
}

TEST(Received, AStatusRecordOf111CharactersRoundTrips) {
    QString record;
    for (int i = 0; i < 111; ++i)
        record.append(QLatin1Char("0123456789ABCDEF"[i * 7 % 16]));
    const pdu::Submit s = pdu::buildSubmit(record, "9161234567", "+7");
    ASSERT_TRUE(s.ok());
    const QByteArray ud = s.pdu.mid(26); // length and user data of the submit
    ASSERT_EQ(ud.size(), 2 + 2 * 98);
    EXPECT_EQ(pdu::decodePduText(deliverLine(true, kSender, ud)).value, record);
    // One octet short of 98 is refused, not half-decoded.
    const pdu::Decoded cut = pdu::decodePduText(deliverLine(true, kSender, ud.chopped(2)));
    EXPECT_FALSE(cut.ok());
    EXPECT_TRUE(cut.value.isEmpty());
}

TEST(Received, LinesThatCannotBeReadGiveNoText) {
    const QByteArray good = deliverLine(true, kSender, "05E8329BFD06");
    const struct {
        const char* what;
        QByteArray line;
        bool senderReadable;
        bool textReadable;
    } cases[] = {
        {"empty", "", false, false},
        {"cut in the sender", good.left(30), false, false},
        {"cut before the length", good.left(53), true, false},
        {"cut in the user data", good.chopped(1), true, false},
        {"sender not hexadecimal", deliverLine(true, "9761214365G7", "05E8329BFD06"), false, true},
        {"length not hexadecimal", deliverLine(true, kSender, "0XE8329BFD06"), true, false},
        {"user data not hexadecimal", deliverLine(true, kSender, "05E832 BFD06"), true, false},
    };
    for (const auto& c : cases) {
        const pdu::Decoded sender = pdu::senderDigits(c.line);
        const pdu::Decoded text = pdu::decodePduText(c.line);
        EXPECT_EQ(sender.ok(), c.senderReadable) << c.what;
        EXPECT_EQ(text.ok(), c.textReadable) << c.what;
        for (const pdu::Decoded& d : {sender, text})
            EXPECT_TRUE(d.ok() ? !d.value.isEmpty() : d.value.isEmpty() && !d.error.isEmpty())
                << c.what;
    }
    // The time stamp is not read: whatever stands there does not matter.
    QByteArray odd = good;
    odd.replace(40, 4, "????");
    EXPECT_EQ(pdu::decodePduText(odd).value, QLatin1String("hello"));
}

TEST(Received, SenderIsSimComparesDigitsTwoToEleven) {
    const struct {
        QByteArray line;
        const char* sim;
        bool match;
    } cases[] = {
        {deliverLine(true, kSender, "00"), "9161234567", true},
        {deliverLine(false, kSender, "00"), "9161234567", true},
        {deliverLine(true, "9861214365F7", "00"), "9161234567", true}, // country digit 8
        {deliverLine(true, kSender, "00"), "9161234568", false},
        {deliverLine(true, kSender, "00"), "916123456", false},
        {deliverLine(true, kSender, "00"), "", false},
        // The layout matters: read as the other one, the digits are elsewhere.
        {"06" + deliverLine(true, kSender, "00").mid(2), "9161234567", false},
        {deliverLine(true, kSender, "00").left(33), "9161234567", false},
        {"", "9161234567", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdu::senderIsSim(c.line, QString::fromLatin1(c.sim)), c.match)
            << c.line.constData() << " / " << c.sim;
}

} // namespace
