#include "image/device_file.h"

#include "model/settings_model.h"
#include "common/effects.h"
#include "image/image_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QString write(const QString& filePath, const QByteArray& image) {
    const QString dir = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(dir));
    QSaveFile f(filePath);
    if (!f.open(QIODevice::WriteOnly) || f.write(image + "\r\n") != image.size() + 2 ||
        !f.commit())
        return QStringLiteral("Не удалось записать файл %1: %2")
            .arg(QDir::toNativeSeparators(filePath), f.errorString());
    return QString();
}

ReadResult readFirstLine(const QString& filePath) {
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return {QByteArray(), QStringLiteral("Не удалось открыть файл %1: %2")
                                  .arg(QDir::toNativeSeparators(filePath), f.errorString())};
    const QByteArray all = f.readAll();
    if (all.isEmpty())
        return {QByteArray(),
                QStringLiteral("Файл %1 пуст").arg(QDir::toNativeSeparators(filePath))};
    qsizetype end = all.size();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] == '\r' || all[i] == '\n') {
            end = i;
            break;
        }
    }
    return {all.left(end), QString()};
}

bool restoreFromFile(SettingsModel& model, Effects& effects) {
    const Settings& s = model.settings();
    const QString p = path(model.programFolder(), s.startCode, s.objNum);
    if (!QFileInfo::exists(p)) {
        effects.error(QStringLiteral("Параметры программирования прибора %1_%2 не найдены")
                          .arg(s.startCode)
                          .arg(s.objNum, 5, 10, QLatin1Char('0')));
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
