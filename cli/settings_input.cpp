#include "cli/settings_input.h"

#include "model/settings_model.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

QString loadJsonFile(const QString& path, SettingsModel& model) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось открыть файл %1: %2")
            .arg(QDir::toNativeSeparators(path), f.errorString());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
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
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            json = f.read(4096).trimmed().startsWith('{');
    }
    return json ? loadJsonFile(path, model) : loadDeviceFile(path, model);
}

} // namespace cli
