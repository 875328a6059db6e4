// The folder the program keeps its files in: settings files, Device, Firmware.
#pragma once

#include <QString>

namespace program_folder {

// The executable's folder when it is writable, else the user's application data
// folder. The environment variable TIRVAL_HOME names another folder (used by tests
// and by stations that keep several installations side by side).
QString path();

} // namespace program_folder
