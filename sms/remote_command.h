// The commands that the page "Управление" sends to a panel by SMS: one to three
// characters, the whole text of the message.
#pragma once

#include <QString>

namespace remote_command {

// The commands of the buttons with a fixed text.
inline const QString kStatusRequest = QStringLiteral("S");
inline const QString kSwitchOn = QStringLiteral("1");
inline const QString kSwitchOff = QStringLiteral("0");
inline const QString kArmDisarm = QStringLiteral("7");
inline const QString kLockDevice = QStringLiteral("5");
inline const QString kUnlockDevice = QStringLiteral("6");
inline const QString kDisableProg = QStringLiteral("8");
inline const QString kEnableProg = QStringLiteral("9");
inline const QString kResetDevice = QStringLiteral("#");

// The object of the bypass buttons: 0 all zones, 1 to 16 a zone, 17 the tamper.
constexpr int kTamper = 17;

// "Bypass": "3" and z as two digits ("300" lifts every bypass).
QString bypass(int z);
// "DisableBypass": "3" and z + 17 as two digits; only for z from 1 to 17.
QString disableBypass(int z);

// The captions of the two bypass buttons for z; disableBypass is empty at z = 0,
// where that button is hidden and keeps its last caption.
struct BypassCaptions {
    QString bypass;
    QString disableBypass;
};
BypassCaptions bypassCaptions(int z);

// Whether text is a command a panel takes: one of the fixed texts, or "3" and two
// digits from 00 to 34.
bool isCommand(const QString& text);

} // namespace remote_command
