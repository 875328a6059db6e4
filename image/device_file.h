// Device files: one panel's image as the first line of "<start code>_<object>.dev"
// in the folder Device.
#pragma once

#include "image/image_codec.h"

#include <QByteArray>
#include <QString>

class SettingsModel;
class Effects;

namespace device_file {

// "%d_%5.5d.dev": start code 1, object 1001 give "1_01001.dev".
QString fileName(int startCode, int objNum);
QString folder(const QString& programFolder);
QString path(const QString& programFolder, int startCode, int objNum);
// "Параметры программирования прибора %d_%5.5d не найдены": no device file for that panel.
QString notFoundText(int startCode, int objNum);

// The most a device file reader looks at: the longest image and its CR LF. Only the
// first line counts, so nothing beyond it is ever read.
constexpr qint64 kMaxReadBytes = image::kRevision1Length + 2;

// Where the folder of filePath may be made: the program's own Device folder is
// created when missing; a folder the user named (tirval-cli -o) must exist.
enum class Folder { CreateOwn, MustExist };

// The image, CR LF, written whole or not at all. Returns an error message in
// Russian, or an empty text.
QString write(const QString& filePath, const QByteArray& image, Folder folder = Folder::CreateOwn);

struct ReadResult {
    QByteArray firstLine;
    QString error;
    // The file could not be read at all (gone, a folder, a FIFO, no rights), as opposed
    // to read and found empty.
    bool unreadable = false;
    bool ok() const { return error.isEmpty(); }
};
// The first line of a device file, without its line end: the one reader of device
// files, whatever their source (the window, the command line, uploads, the
// database). Reads at most kMaxReadBytes; a missing or empty file, a folder, a FIFO
// or a device are refused with a message in Russian. A first line longer than any
// image comes back cut at kMaxReadBytes, which the decoder refuses by its size.
ReadResult readFirstLine(const QString& filePath);

// The start of the first line, for readers that need only its first fields (the
// device database): at most maxBytes (never more than kMaxReadBytes) are read, by the
// same rules. A first line longer than that comes back cut at maxBytes.
ReadResult readFirstLineStart(const QString& filePath, qint64 maxBytes);

// The same rule for bytes already in memory (at most kMaxReadBytes of them count).
// origin names the source in the refusal of an empty text.
ReadResult firstLine(const QByteArray& bytes, const QString& origin);

// "Из файла": the device file of the start code and object number the model shows,
// decoded into the model. Refusals go to effects as error boxes; false then.
bool restoreFromFile(SettingsModel& model, Effects& effects);

} // namespace device_file
