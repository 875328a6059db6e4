// The validity rules that several features share: phone numbers, server addresses,
// electronic key codes with their 1-Wire CRC-8, and radio fobs used as keys.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace rules {

// The 1-Wire CRC-8: polynomial x^8 + x^5 + x^4 + 1, bits least significant first
// (reflected, 0x8C), start value 0.
std::uint8_t oneWireCrc8(QByteArrayView bytes);

// Empty, or exactly ten decimal digits beginning with "9" or "72".
bool isValidPhone(const QString& entry);
// The form in which a valid phone entry is stored; nothing for an invalid one. Only
// entries already in their final form are valid, so the text comes back unchanged.
std::optional<QString> storedPhone(const QString& entry);

// Empty, or a dotted address of four decimal parts 0..255 of one to three digits,
// at most 15 characters, without "$", "+", blanks or commas.
bool isValidAddress(const QString& entry);

// An electronic key as the key table shows it: 16 hexadecimal digits, check byte first
// and family byte 01 last. The first seven bytes (in image order) must carry the
// family 01 and the rest must read as their CRC.
bool isValidKeyCode(const QString& entry);

// A radio fob used as a key: "R" and six hexadecimal digits; what follows them is not
// looked at.
bool isValidFobEntry(const QString& entry);

} // namespace rules
