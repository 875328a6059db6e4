// The shared validity rules: phone, address, electronic key (with its CRC-8) and fob entry.
#include "image/rules.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Bit by bit, as the 1-Wire CRC is described: shift right, XOR 0x8C when the bit out differs.
std::uint8_t crcBitwise(const QByteArray& bytes) {
    std::uint8_t crc = 0;
    for (char c : bytes) {
        std::uint8_t b = static_cast<std::uint8_t>(c);
        for (int i = 0; i < 8; ++i, b >>= 1) {
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
        }
    }
    return crc;
}

TEST(OneWireCrc, PublishedVectors) {
    // CRC-8/MAXIM check value.
    EXPECT_EQ(rules::oneWireCrc8("123456789"), 0xA1);
    // The worked example of the 1-Wire CRC application note: family 02, serial
    // 1C B8 01 00 00 00, CRC byte A2.
    const QByteArray rom = QByteArray::fromHex("021CB801000000");
    EXPECT_EQ(rules::oneWireCrc8(rom), 0xA2);
    // Over the whole ROM code, CRC byte included, the result is 0.
    EXPECT_EQ(rules::oneWireCrc8(rom + char(0xA2)), 0);
    EXPECT_EQ(rules::oneWireCrc8(QByteArray()), 0);
}

TEST(OneWireCrc, TableAgreesWithBitwiseForEveryByteAndAfterAPrefix) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        ASSERT_EQ(rules::oneWireCrc8(one), crcBitwise(one)) << b;
        const QByteArray two = QByteArray("\x5A") + one;
        ASSERT_EQ(rules::oneWireCrc8(two), crcBitwise(two)) << b;
    }
}

TEST(PhoneRule, Cases) {
    const struct {
        const char* entry;
        bool valid;
    } cases[] = {
        {"", true},
        {"9161234567", true},
        {"7212345678", true},
        {"8161234567", false},  // begins with 8
        {"7112345678", false},  // 7 not followed by 2
        {"916123456", false},   // nine digits
        {"91612345678", false}, // eleven digits
        {"+79161234567", false},
        {"916123456a", false},
        {"916 234567", false},
        {" 916123456", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::isValidPhone(QString::fromUtf8(c.entry)), c.valid) << c.entry;
    EXPECT_EQ(rules::storedPhone("9161234567"), QString("9161234567"));
    EXPECT_FALSE(rules::storedPhone("+79161234567").has_value());
}

TEST(AddressRule, Cases) {
    const struct {
        const char* entry;
        bool valid;
    } cases[] = {
        {"", true},
        {"10.1.2.3", true},
        {"255.255.255.255", true},
        {"0.0.0.0", true},
        {"010.001.2.3", true},
        {"10.1.2", false},     // three parts
        {"1.2.3.4.5", false},  // a fourth dot
        {"256.1.1.1", false},  // part above 255
        {"1.2.3.0004", false}, // part of four characters
        {" 10.1.2.3", false},  // leading blank
        {"10.1.2.3 ", false},  // trailing blank
        {"$A.1.1.1", false},
        {"+1.1.1.1", false},
        {"1..2.3", false},    // empty part
        {"1.2.3.", false},    // empty last part
        {"1,2.3.4.5", false}, // a comma splits a part
        {"1.2.3.4,5", false},
        {"a.1.1.1", false},
        {"-1.1.1.1", false},
        {"100.100.100.1000", false}, // 16 characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::isValidAddress(QString::fromUtf8(c.entry)), c.valid) << c.entry;
}

// A key of family 01 as the key table shows it: check byte first, family byte last.
QString shownKey(const QByteArray& serial6) {
    QByteArray rom = QByteArray(1, 0x01) + serial6;
    rom.append(char(crcBitwise(rom)));
    std::reverse(rom.begin(), rom.end());
    return QString::fromLatin1(rom.toHex().toUpper());
}

TEST(KeyCodeRule, AcceptsAValidKeyAndRefusesEveryOneBitChange) {
    const QString key = shownKey(QByteArray::fromHex("1CB801000000"));
    ASSERT_EQ(key.size(), 16);
    ASSERT_TRUE(key.endsWith("01"));
    EXPECT_TRUE(rules::isValidKeyCode(key));
    EXPECT_TRUE(rules::isValidKeyCode(key.toLower()));
    for (int bit = 0; bit < 64; ++bit) {
        QString changed = key;
        const int pos = bit / 4;
        const int nibble = QString(key[pos]).toInt(nullptr, 16) ^ (1 << (bit % 4));
        changed[pos] = QString::number(nibble, 16).toUpper()[0];
        EXPECT_FALSE(rules::isValidKeyCode(changed)) << changed.toStdString();
    }
}

TEST(KeyCodeRule, RefusedEntries) {
    const QString key = shownKey(QByteArray::fromHex("A1B2C3D4E5F6"));
    ASSERT_TRUE(rules::isValidKeyCode(key));
    const QString cases[] = {
        // The note's ROM code has a right CRC but family 02.
        "A200000001B81C02",
        key.left(14),                    // no CRC
        key.left(15),                    // 15 characters are not reversed
        QString(key).replace(4, 1, "G"), // a group that is not hexadecimal
        QString(key).replace(0, 1, "X"), // a CRC that is not hexadecimal
        key + "0",                       // 17 characters are not reversed
        "",
        "01",
    };
    for (const QString& entry : cases)
        EXPECT_FALSE(rules::isValidKeyCode(entry)) << entry.toStdString();
}

TEST(KeyCodeRule, RestAfterTheSeventhByteIsOneNumber) {
    // An entry that is not 16 characters long is read in image order as it stands.
    const QByteArray rom = QByteArray::fromHex("011CB801000000");
    const QString body = QString::fromLatin1(rom.toHex().toUpper());
    const QString crc = QString::number(crcBitwise(rom), 16).toUpper();
    EXPECT_TRUE(rules::isValidKeyCode(body + "0" + crc));
    EXPECT_FALSE(rules::isValidKeyCode(body + crc + "0"));
}

TEST(FobEntryRule, Cases) {
    const struct {
        const char* entry;
        bool valid;
    } cases[] = {
        {"R1A2B3C", true},  {"Rabcdef", true}, {"R1A2B3C-anything", true}, {"R1A2B3", false},
        {"R1A2G3C", false}, {"1A2B3C", false}, {"r1A2B3C", false},         {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::isValidFobEntry(QString::fromUtf8(c.entry)), c.valid) << c.entry;
}

} // namespace
