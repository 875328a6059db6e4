// Device files: one panel's image as the first line of "<start code>_<object>.dev"
// in the folder Device.
#pragma once

#include <QByteArray>
#include <QString>

class SettingsModel;
class Effects;

namespace device_file {

// "%d_%5.5d.dev": start code 1, object 1001 give "1_01001.dev".
QString fileName(int startCode, int objNum);
QString folder(const QString& programFolder);
QString path(const QString& programFolder, int startCode, int objNum);

// The image, CR LF, written whole or not at all; the folder is created when missing.
// Returns an error message, or an empty text.
QString write(const QString& filePath, const QByteArray& image);

struct ReadResult {
    QByteArray firstLine;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
// The first line of the file, without its line end. A missing, unreadable or empty
// file is refused with a message.
ReadResult readFirstLine(const QString& filePath);

// "Из файла": the device file of the start code and object number the model shows,
// decoded into the model. Refusals go to effects as error boxes; false then.
bool restoreFromFile(SettingsModel& model, Effects& effects);

} // namespace device_file
