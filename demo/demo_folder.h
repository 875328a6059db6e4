// The demo's program folder: what a working installation has, so that every page of
// the window and every command has something to show. Never the user's own folder.
#pragma once

#include <QString>

namespace demo {

// The panel that the virtual installation plays (tirval-sim's own settings).
constexpr int kObject = 2024;
constexpr int kStartCode = 3;
inline QString simNumber() {
    return QStringLiteral("9161112233");
}
// The port the demo's exchange server tries first: one that a user may listen on.
constexpr quint16 kFirstServerPort = 2121;

// Fills folder (created when missing) with "EnableControl.ini", "BaseDirectory.ini",
// "MyIPAddr.ini" (127.0.0.1), "Exchange.ini" (serverPort), the folder Device with a
// handful of panels of both layout revisions, and the folder Firmware with a sample
// HEX file. Returns an error text, or an empty one.
QString prepareFolder(const QString& folder, quint16 serverPort);

} // namespace demo
