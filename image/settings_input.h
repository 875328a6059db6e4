// Reading the settings that a command or a batch works on: a device file (its first line
// is an image) or the JSON form, applied onto the settings of a freshly started window.
#pragma once

#include <QString>

class SettingsModel;

namespace settings_input {

// A file whose name ends in ".json", or whose first non-blank character (after a UTF-8
// byte-order mark) is "{", is the JSON form; any other file is a device file. Returns
// the refusal, or an empty text.
QString loadSettingsFile(const QString& path, SettingsModel& model);
QString loadJsonFile(const QString& path, SettingsModel& model);
QString loadDeviceFile(const QString& path, SettingsModel& model);

} // namespace settings_input
