/*
 * Builds the names of device files, writes an image to one and reads its first line back. The
 * readers share one path: readFirstLine calls readFirstLineStart, which fetches a bounded head of
 * the file and hands it to firstLine for cutting. restoreFromFile joins that path to the image
 * decoder and stops at the first failure. Failures travel as Russian text, and an empty text means
 * success.
 */
#include "image/device_file.h"

#include "common/effects.h"
#include "common/file_access.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace device_file {

QString fileName(int startCode, int objNum) {
    return QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0'));
}

QString folder(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Device"));
}

QString path(const QString& programFolder, int startCode, int objNum) {
    return QDir(folder(programFolder)).filePath(fileName(startCode, objNum));
}

QString notFoundText(int startCode, int objNum) {
    return QStringLiteral("Параметры программирования прибора %1_%2 не найдены")
        .arg(startCode)
        .arg(objNum, 5, 10, QLatin1Char('0'));
}

QString write(const QString& filePath, const QByteArray& image, Folder folder) {
    const QString dir = QFileInfo(filePath).absolutePath();
    // mkpath also succeeds when the folder is already there; with MustExist it is not called.
    if (folder == Folder::CreateOwn && !QDir().mkpath(dir))
        return QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(dir));
    const QString refusal = file_access::writeRefusal(filePath);
    if (!refusal.isEmpty())
        return QStringLiteral("Не удалось записать файл %1: %2")
            .arg(QDir::toNativeSeparators(filePath), refusal);
    QSaveFile f(filePath);
    if (!f.open(QIODevice::WriteOnly))
        // The whole-or-nothing write needs a new file beside the target.
        return QStringLiteral("Не удалось записать файл %1: в папке %2 нельзя создать файл")
            .arg(QDir::toNativeSeparators(filePath), QDir::toNativeSeparators(dir));
    // A short write skips the commit, and an uncommitted QSaveFile is discarded on destruction, so
    // an existing file keeps its old contents. The 2 is the CR LF.
    if (f.write(image + "\r\n") != image.size() + 2 || !f.commit())
        return QStringLiteral("Не удалось записать файл %1: %2")
            .arg(QDir::toNativeSeparators(filePath), file_access::reason(f));
    return QString();
}

ReadResult firstLine(const QByteArray& bytes, const QString& origin) {
    const QByteArray head = bytes.left(kMaxReadBytes);
    if (head.isEmpty())
        return {QByteArray(), QStringLiteral("Файл %1 пуст").arg(origin)};
    // Without a line end the whole head counts as the line; AB CR LF CD gives AB. A text starting
    // with a line end gives an empty line and no error.
    qsizetype end = head.size();
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\r' || head[i] == '\n') {
            end = i;
            break;
        }
    }
    return {head.left(end), QString()};
}

ReadResult readFirstLine(const QString& filePath) {
    return readFirstLineStart(filePath, kMaxReadBytes);
}

ReadResult readFirstLineStart(const QString& filePath, qint64 maxBytes) {
    const file_access::Head head =
        file_access::readHead(filePath, std::min(maxBytes, kMaxReadBytes));
    // The third value marks the file as unreadable; an empty file is refused by firstLine and
    // leaves that mark false.
    if (!head.ok())
        return {QByteArray(), head.error, true};
    return firstLine(head.bytes, QDir::toNativeSeparators(filePath));
}

bool restoreFromFile(SettingsModel& model, Effects& effects) {
    const Settings& s = model.settings();
    const QString p = path(model.programFolder(), s.startCode, s.objNum);
    // A missing file gets a message of its own here, naming the start code and object number
    // instead of the path.
    if (!QFileInfo::exists(p)) {
        effects.error(notFoundText(s.startCode, s.objNum));
        return false;
    }
    const ReadResult r = readFirstLine(p);
    if (!r.ok()) {
        effects.error(r.error);
        return false;
    }
    const QString refusal = image::decodeInto(model, r.firstLine);
    if (!refusal.isEmpty()) {
        effects.error(refusal);
        return false;
    }
    return true;
}

} // namespace device_file
