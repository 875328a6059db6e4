// Short messages in PDU mode: the SMS-SUBMIT that the programmer sends through its
// modem, and the fixed-position reading of the panel's answer as the modem lists it.
// Texts travel in the GSM 7-bit default alphabet, packed seven bits per character.
#pragma once

#include <QByteArray>
#include <QString>

namespace pdu {

// One message holds this many septets; a longer text is refused, not split.
constexpr int kMaxSeptets = 160;

// The 7-bit codes of the text, least significant bit first, as "0" and "1"
// characters, padded with "0" to a multiple of 8. A character's code is its
// Windows-1251 code, "@" being 0 and "_" 17; only the low seven bits are kept.
QString textToSeptetBits(const QString& text);

// The octets that a bit text of textToSeptetBits packs into, as upper-case hex.
QByteArray packSeptetBits(const QString& bits);

struct Submit {
    QByteArray pdu; // upper-case hexadecimal digits, without Ctrl-Z
    int length = 0; // what "AT+CMGS=" announces: the octets after the service-centre field
    QString error;  // why nothing can be sent; empty when pdu holds the message
    bool ok() const { return error.isEmpty(); }
};

// The SMS-SUBMIT of text to the country code (blanks and one "+" before it are
// dropped) followed by number.
Submit buildSubmit(const QString& text, const QString& number, const QString& countryCode);

// A received PDU line as the modem lists it. The second character picks the layout:
// "7" for a 7-octet service-centre part, anything else for 6. Positions that are
// read must hold hexadecimal digits; nothing half-read is returned.
struct Decoded {
    QString value;
    QString error; // why the line cannot be read; value is empty then
    bool ok() const { return error.isEmpty(); }
};

// The eleven sender digits, restored from their swapped pairs (the "F" dropped).
Decoded senderDigits(const QByteArray& line);

// Whether the sender's digits 2 to 11 equal the first ten characters of sim. A line
// that cannot be read where the sender stands does not match.
bool senderIsSim(const QByteArray& line, const QString& sim);

// The text of the user data: as many characters as its length gives, read from the
// octets that hold them.
Decoded decodePduText(const QByteArray& line);

} // namespace pdu
