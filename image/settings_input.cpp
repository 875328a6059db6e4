#include "image/settings_input.h"

#include "common/file_access.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_json.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace settings_input {

namespace {

// Far above any settings file; a bigger one is not ours.
constexpr qint64 kMaxJsonBytes = 1024 * 1024;

QByteArray withoutByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

} // namespace

QString loadJsonFile(const QString& path, SettingsModel& model) {
    const file_access::Head head = file_access::readHead(path, kMaxJsonBytes + 1);
    if (!head.ok())
        return head.error;
    if (head.bytes.size() > kMaxJsonBytes)
        return QStringLiteral("Файл %1 слишком велик для файла настроек (больше %2 байт)")
            .arg(QDir::toNativeSeparators(path))
            .arg(kMaxJsonBytes);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(withoutByteOrderMark(head.bytes), &err);
    if (err.error != QJsonParseError::NoError)
        return QStringLiteral("Файл %1 не является JSON: %2 (смещение %3)")
            .arg(QDir::toNativeSeparators(path), err.errorString())
            .arg(err.offset);
    if (!doc.isObject())
        return QStringLiteral("Файл %1: ожидается объект JSON").arg(QDir::toNativeSeparators(path));
    return settings_json::apply(model, doc.object());
}

QString loadDeviceFile(const QString& path, SettingsModel& model) {
    const device_file::ReadResult r = device_file::readFirstLine(path);
    if (!r.ok())
        return r.error;
    return image::decodeInto(model, r.firstLine);
}

QString loadSettingsFile(const QString& path, SettingsModel& model) {
    bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    if (!json) {
        const file_access::Head head = file_access::readHead(path, 4096);
        if (!head.ok())
            return head.error;
        json = withoutByteOrderMark(head.bytes).trimmed().startsWith('{');
    }
    return json ? loadJsonFile(path, model) : loadDeviceFile(path, model);
}

} // namespace settings_input
