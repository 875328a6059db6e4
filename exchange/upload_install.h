// The end of a read session's connection: the settings that the panel uploaded are
// checked, installed as its device file (the earlier one kept with ".old" appended)
// and loaded into the settings model.
#pragma once

#include <QString>

class SettingsModel;
class Effects;

namespace exchange {

struct InstallResult {
    enum class Kind {
        Installed,       // target holds the upload; the model shows it
        NotAnImage,      // no version, revision or object number to read: nothing done
        VersionMismatch, // error box shown
        WrongSize, // "Неверный размер данных" in the status line; the indicator turns red
        Refused, // the decoder refuses a field: error box, nothing replaced
        Failed,  // the file system refused: error box
    };
    Kind kind = Kind::NotAnImage;
    QString message;  // what was shown, for a log line
    QString target;   // the device file, once known
    QString replaced; // the earlier device file, kept as target + ".old"; empty if none
};

// Checks the upload at uploadPath and installs it under the object number and start
// code of its own first line, in the program folder of model. Whatever the protocol
// ticked, the model then shows the installed panel: its settings decoded (the image's
// protocol in force, as decoding does) and its own object number and start code.
InstallResult acceptUploadedSettings(const QString& uploadPath, SettingsModel& model,
                                     Effects& effects);

} // namespace exchange
