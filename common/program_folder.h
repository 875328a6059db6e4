// The folder the program keeps its files in: settings files, Device, Status, Firmware.
// The window, tirval-cli and tirval-sim share one.
#pragma once

#include <QString>

namespace program_folder {

// Where the program folder is, without touching it:
// - the folder that the environment variable TIRVAL_HOME names (tests, and stations that
//   keep several installations side by side);
// - else the executable's folder when it is a portable installation (it holds the
//   program's own files, isPortable), and on Windows also when it is writable, as the
//   program has always kept its files beside itself there;
// - else the user's data folder, one for all three programs (userFolder).
QString locate();

// The folder that locate() names, made ready: the user's data folder, on the program's
// first start there, gets its folders and "BaseDirectory.ini" (prepare).
QString path();

// True when dir holds the program's own files beside the executable: a settings file of
// its own or a Device folder.
bool isPortable(const QString& dir);

// The user's data folder: "tirval" in the user's application data (~/.local/share/tirval
// on Linux, or $XDG_DATA_HOME/tirval; %APPDATA%\tirval on Windows), not named after the
// program that asks.
QString userFolder();

// Makes the folders Device, Status and Firmware in folder where they are missing, and
// names Device in "BaseDirectory.ini" where no folder is named there. Returns what could
// not be made; empty when all is there.
QString prepare(const QString& folder);

} // namespace program_folder
