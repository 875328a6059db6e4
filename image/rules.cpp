/*
 * Judges entry texts for phones, addresses, keys and fobs without changing them. The only shared
 * data is a constant CRC table built at compile time. The key check is the longest path: it puts
 * the pairs into image order with image::reverseKeyBytes, turns the digits into bytes and compares
 * their oneWireCrc8 with what follows them. Digits are compared with ASCII ranges, so digits of
 * other scripts do not count.
 */
#include "image/rules.h"

#include "image/image_codec.h"

#include <array>

namespace rules {
namespace {

// Entry n is the CRC of the single byte n, worked out by eight shifts, one for each bit. For n = 1
// the steps are 8C, 46, 23, 9D, C2, 61, BC, 5E, so table[1] is 0x5E.
constexpr std::array<std::uint8_t, 256> makeCrcTable() {
    std::array<std::uint8_t, 256> table{};
    for (int n = 0; n < 256; ++n) {
        std::uint8_t crc = static_cast<std::uint8_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
        table[n] = crc;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCrcTable = makeCrcTable();

bool isDecimalDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int hexValue(QChar c) {
    if (isDecimalDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return -1;
}

// An empty text passes, so callers have to check the length themselves.
bool allHex(QStringView text) {
    for (QChar c : text)
        if (hexValue(c) < 0)
            return false;
    return true;
}

} // namespace

std::uint8_t oneWireCrc8(QByteArrayView bytes) {
    std::uint8_t crc = 0;
    // Without the cast, a byte above 0x7F would become a negative index where char is signed.
    for (char b : bytes)
        crc = kCrcTable[crc ^ static_cast<std::uint8_t>(b)];
    return crc;
}

bool isValidPhone(const QString& entry) {
    if (entry.isEmpty())
        return true;
    if (entry.size() != 10)
        return false;
    for (QChar c : entry)
        if (!isDecimalDigit(c))
            return false;
    return entry.startsWith(QLatin1Char('9')) || entry.startsWith(QLatin1String("72"));
}

std::optional<QString> storedPhone(const QString& entry) {
    if (!isValidPhone(entry))
        return std::nullopt;
    return entry;
}

bool isValidAddress(const QString& entry) {
    if (entry.isEmpty())
        return true;
    if (entry.size() > 15 || entry.count(QLatin1Char('.')) != 3)
        return false;
    for (QChar c : entry)
        if (c == QLatin1Char('$') || c == QLatin1Char('+') || c == QLatin1Char(' '))
            return false;
    int parts = 0;
    for (QStringView part : QStringView(entry).tokenize(u'.')) {
        // A comma splits a part as well, so an address with one has too many parts.
        if (part.contains(u','))
            return false;
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (QChar c : part) {
            if (!isDecimalDigit(c))
                return false;
            // Cannot overflow: a part has at most three digits, so value stays within 999.
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
        ++parts;
    }
    return parts == 4;
}

bool isValidKeyCode(const QString& entry) {
    const QString code = image::reverseKeyBytes(entry);
    // Fourteen digits make up the seven bytes under the CRC. A text of exactly 14 gets past this
    // test but fails below, where rest is empty.
    if (code.size() < 14 || !allHex(QStringView(code).left(14)))
        return false;
    QByteArray bytes;
    for (int i = 0; i < 7; ++i)
        bytes.append(static_cast<char>(hexValue(code[2 * i]) * 16 + hexValue(code[2 * i + 1])));
    if (bytes[0] != 0x01)
        return false;
    // The rest reads as one hexadecimal number; leading zeros do not change it.
    QStringView rest = QStringView(code).mid(14);
    if (rest.isEmpty() || !allHex(rest))
        return false;
    while (rest.size() > 1 && rest.front() == QLatin1Char('0'))
        rest = rest.mid(1);
    if (rest.size() > 2)
        return false;
    int value = 0;
    for (QChar c : rest)
        value = value * 16 + hexValue(c);
    return value == oneWireCrc8(bytes);
}

bool isValidFobEntry(const QString& entry) {
    // The length is tested as well because mid returns a shorter view near the end, and "R12"
    // would otherwise pass on two digits.
    return entry.startsWith(QLatin1Char('R')) && entry.size() >= 7 &&
           allHex(QStringView(entry).mid(1, 6));
}

} // namespace rules
