// Status records for the tests: the panel's answer that the page's worked example
// describes, and a way to change one field of it.
#pragma once

#include <QString>

namespace status_example {

// Disarmed light, no siren, steady green lamp, zone 1 blinking 00FF, zone 2
// bypassed; armed by user 5, relay off, 13.26 V, GSM level 31, one day up, panel
// 1001, version 05.00.
inline QString text() {
    return QStringLiteral("0000") + QStringLiteral("0") + QStringLiteral("0000") +
           QStringLiteral("0") + QStringLiteral("FFFF") + QStringLiteral("00FF") +
           QString(15 * 4, QLatin1Char('0')) + QStringLiteral("1") + QStringLiteral("05") +
           QStringLiteral("00") + QStringLiteral("0") + QStringLiteral("374") +
           QStringLiteral("1F") + QStringLiteral("05A000") + QStringLiteral("0") +
           QStringLiteral("0") + QStringLiteral("0") + QStringLiteral("0") +
           QStringLiteral("03E9") + QStringLiteral("0002") + QStringLiteral("05") +
           QStringLiteral("00");
}

// Where each field starts in the text (0-based) and how wide it is.
struct Field {
    int at;
    int width;
};
inline constexpr Field kLightPattern{0, 4}, kLightOnce{4, 1}, kSirenPattern{5, 4},
    kSirenRunDown{9, 1}, kGreenPattern{10, 4}, kZone1{14, 4}, kArmed{78, 1}, kArmedBy{79, 2},
    kDisarmedBy{81, 2}, kRelayOn{83, 1}, kUpsVoltage{84, 3}, kGsmLevel{87, 2}, kUptime{89, 6},
    kLocked{95, 1}, kProgDisabled{96, 1}, kSpareFlag{97, 1}, kCaseFlags{98, 1},
    kDeviceNumber{99, 4}, kBypassMask{103, 4}, kVersionMajor{107, 2}, kVersionMinor{109, 2};

// The example with one field replaced by value (as wide as the field).
inline QString with(Field f, const QString& value) {
    QString t = text();
    t.replace(f.at, f.width, value);
    return t;
}

} // namespace status_example
