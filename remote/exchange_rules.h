// What the exchange server decides without a socket: the kind of the remote session
// that is running, the colours of the connection indicator, and which file of the
// program folder answers a requested name.
#pragma once

#include <QString>

#include <optional>

namespace exchange {

// The kind of the current remote session; only Read changes what the end of a
// connection does. None until a session sets it.
enum class SessionKind { None, Read, Write, Firmware };
// "R", "W", "P"; empty for None.
QString sessionLetter(SessionKind kind);
std::optional<SessionKind> sessionKindFromLetter(const QString& letter);

// The connection indicator "Shape1".
enum class Indicator {
    Idle,      // teal: idle, or a connection has ended
    Connected, // lime: a panel is connected
    WrongSize, // red: an upload of the wrong size
};
// 0xRRGGBB.
unsigned indicatorRgb(Indicator indicator);

// The file served for a requested name: a name that contains "Prog.dat" (letter case
// as written) gets the device file of the panel shown, any other name the firmware
// image. The request never reaches the file system: no other file can be fetched.
QString servedFile(const QString& requested, const QString& programFolder, int startCode,
                   int objNum);
QString firmwareFile(const QString& programFolder);

} // namespace exchange
