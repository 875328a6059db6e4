// What the exchange server decides without a socket: the kind of the remote session
// that is running, the colours of the connection indicator, and which file of the
// program folder answers a requested name.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace exchange {

// The kind of the current remote session; only in a read does the end of a connection
// install its upload. None until a session sets it.
enum class SessionKind { None, Read, Write, Firmware };
// "R", "W", "P"; empty for None.
QString sessionLetter(SessionKind kind);
std::optional<SessionKind> sessionKindFromLetter(const QString& letter);

// What a connection that ended did.
struct ConnectionEnd {
    bool loggedIn = false;
    bool fetchedSettings = false; // the device file, served whole for a "Prog.dat" name
    bool fetchedFirmware = false; // the firmware image, served whole
    bool stored = false;          // an upload received whole
    // The file that holds that upload. It is there while the handlers of the end run;
    // then the server keeps it as "Temp.dev" (ExchangeServer::transferEnded).
    QString upload;
};

// Whether an ended connection completes the transfer that a session of kind awaits; in
// an update, phase 1 awaits the firmware image, phase 2 the settings. A connection
// that never logged in completes nothing, so a stranger cannot end a session's wait.
bool completesTransfer(SessionKind kind, const ConnectionEnd& end, int phase = 1);

// The connection indicator "Shape1".
enum class Indicator {
    Idle,      // teal: idle, or a connection has ended
    Connected, // lime: a panel is connected
    WrongSize, // red: an upload of the wrong size
};
// 0xRRGGBB.
unsigned indicatorRgb(Indicator indicator);

// The two files that a request can reach, for the panel shown.
struct ServedFiles {
    QString settings; // the device file of the panel shown
    QString firmware; // the firmware image
};
ServedFiles servedFiles(const QString& programFolder, int startCode, int objNum);
// The file served for a requested name: a name that contains "Prog.dat" (letter case
// as written) gets the device file of the panel shown, any other name the firmware
// image. The request never reaches the file system: no other file can be fetched.
const QString& servedFile(QByteArrayView requested, const ServedFiles& files);
QString firmwareFile(const QString& programFolder);

} // namespace exchange
