#include "sms/pdu.h"

#include "common/cp1251.h"
#include "common/hex_text.h"

namespace pdu {
namespace {

constexpr char kAt = 64;
constexpr char kUnderscore = 95;
constexpr int kAtCode = 0;
constexpr int kUnderscoreCode = 17;

QByteArray hexByte(int value) {
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

// Where the fields that are read start (0-based), by the second character.
struct Layout {
    int sender;
    int userDataLength;
};

Layout layoutOf(const QByteArray& line) {
    return line.size() > 1 && line[1] == '7' ? Layout{22, 52} : Layout{20, 50};
}

// Checks that count characters from start exist and are hexadecimal digits.
QString checkHex(const QByteArray& line, int start, int count) {
    if (line.size() < start + count)
        return QStringLiteral("Строка PDU слишком коротка: %1 знаков, нужно %2")
            .arg(line.size())
            .arg(start + count);
    for (int i = start; i < start + count; ++i)
        if (hex_text::digit(line[i]) < 0)
            return QStringLiteral("В строке PDU не шестнадцатеричный знак в позиции %1").arg(i + 1);
    return QString();
}

} // namespace

QString textToSeptetBits(const QString& text) {
    QString bits;
    for (const char ch : cp1251::encode(text)) {
        int code = static_cast<quint8>(ch);
        if (ch == kAt)
            code = kAtCode;
        else if (ch == kUnderscore)
            code = kUnderscoreCode;
        for (int bit = 0; bit < 7; ++bit)
            bits.append((code >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0'));
    }
    while (bits.size() % 8 != 0)
        bits.append(QLatin1Char('0'));
    return bits;
}

QByteArray packSeptetBits(const QString& bits) {
    QByteArray hex;
    for (int i = 0; i + 8 <= bits.size(); i += 8) {
        int octet = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (bits[i + bit] == QLatin1Char('1'))
                octet |= 1 << bit;
        hex += hexByte(octet);
    }
    return hex;
}

Submit buildSubmit(const QString& text, const QString& number, const QString& countryCode) {
    Submit out;
    const QByteArray septets = cp1251::encode(text);
    if (septets.size() > kMaxSeptets) {
        out.error = QStringLiteral("Текст SMS длиннее %1 знаков (%2): одно SMS его не вместит")
                        .arg(kMaxSeptets)
                        .arg(septets.size());
        return out;
    }
    QString country = countryCode;
    while (country.startsWith(QLatin1Char(' ')))
        country.remove(0, 1);
    if (country.startsWith(QLatin1Char('+')))
        country.remove(0, 1);
    QByteArray digits = (country + number).toLatin1();
    // A semi-octet holds one decimal digit, and an address at most 20 of them.
    bool decimal = !digits.isEmpty() && digits.size() <= 20;
    for (const char c : digits)
        decimal = decimal && c >= '0' && c <= '9';
    if (!decimal) {
        out.error =
            QStringLiteral("Номер получателя SMS должен состоять из цифр (не больше 20): %1")
                .arg(country + number);
        return out;
    }
    out.pdu = "000100" + hexByte(static_cast<int>(digits.size())) + "91";
    if (digits.size() % 2 != 0)
        digits.append('F');
    for (int i = 0; i < digits.size(); i += 2) {
        out.pdu.append(digits[i + 1]);
        out.pdu.append(digits[i]);
    }
    out.pdu += "0000" + hexByte(static_cast<int>(septets.size()));
    out.pdu += packSeptetBits(textToSeptetBits(text));
    out.length = static_cast<int>(out.pdu.size() / 2 - 1);
    return out;
}

Decoded senderDigits(const QByteArray& line) {
    const int start = layoutOf(line).sender;
    Decoded out;
    out.error = checkHex(line, start, 12);
    if (!out.ok())
        return out;
    for (int i = start; i < start + 12; i += 2) {
        out.value.append(QLatin1Char(line[i + 1]));
        out.value.append(QLatin1Char(line[i]));
    }
    out.value.truncate(11);
    return out;
}

bool senderIsSim(const QByteArray& line, const QString& sim) {
    const Decoded sender = senderDigits(line);
    return sender.ok() && sim.size() >= 10 && sender.value.mid(1, 10) == sim.left(10);
}

Decoded decodePduText(const QByteArray& line) {
    const int start = layoutOf(line).userDataLength;
    Decoded out;
    out.error = checkHex(line, start, 2);
    if (!out.ok())
        return out;
    const int n = hex_text::pair(line[start], line[start + 1]);
    const int octets = (7 * n + 7) / 8;
    out.error = checkHex(line, start + 2, 2 * octets);
    if (!out.ok())
        return out;
    int bits = 0;
    int count = 0;
    int pos = start + 2;
    while (out.value.size() < n) {
        if (count < 7) {
            bits |= hex_text::pair(line[pos], line[pos + 1]) << count;
            count += 8;
            pos += 2;
        }
        const int code = bits & 0x7F;
        bits >>= 7;
        count -= 7;
        out.value.append(code == kAtCode           ? QLatin1Char(kAt)
                         : code == kUnderscoreCode ? QLatin1Char(kUnderscore)
                                                   : QChar(code));
    }
    return out;
}

} // namespace pdu
