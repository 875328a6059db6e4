#include "common/file_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace file_access {
namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

QString readRefusal(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QStringLiteral("Файл %1 не найден").arg(native(path));
    if (info.isDir())
        return QStringLiteral("%1 — папка, а не файл").arg(native(path));
    if (!info.isFile())
        return QStringLiteral("%1 не является обычным файлом").arg(native(path));
    if (!info.isReadable())
        return QStringLiteral("Нет прав на чтение файла %1").arg(native(path));
    return QString();
}

Head readHead(const QString& path, qint64 maxBytes) {
    const QString refusal = readRefusal(path);
    if (!refusal.isEmpty())
        return {QByteArray(), refusal};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QByteArray(),
                QStringLiteral("Не удалось открыть файл %1: %2").arg(native(path), reason(f))};
    // The file may have been replaced between the look and the open.
    if (f.isSequential())
        return {QByteArray(), QStringLiteral("%1 не является обычным файлом").arg(native(path))};
    const QByteArray bytes = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError)
        return {QByteArray(),
                QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), reason(f))};
    return {bytes, QString()};
}

QString writeRefusal(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo dir(info.absolutePath());
    if (path.isEmpty())
        return QStringLiteral("не указано имя файла");
    if (!dir.exists())
        return QStringLiteral("папка %1 не существует").arg(native(dir.filePath()));
    if (!dir.isDir())
        return QStringLiteral("%1 не является папкой").arg(native(dir.filePath()));
    if (info.isDir())
        return QStringLiteral("это папка, а не файл");
    if (info.exists() && !info.isFile())
        return QStringLiteral("это не обычный файл");
    if (info.exists() && !info.isWritable())
        return QStringLiteral("нет прав на запись в файл");
    if (!dir.isWritable())
        return QStringLiteral("нет прав на запись в папку %1").arg(native(dir.filePath()));
    return QString();
}

QString reason(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::NoError:
        return QStringLiteral("нет ошибки");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет прав доступа");
    case QFileDevice::ResourceError:
        return QStringLiteral("не хватает места на диске или других ресурсов системы");
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения, система сообщает: %1").arg(file.errorString());
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи, система сообщает: %1").arg(file.errorString());
    case QFileDevice::OpenError:
        return QStringLiteral("файл не открывается, система сообщает: %1").arg(file.errorString());
    default:
        return QStringLiteral("система сообщает: %1").arg(file.errorString());
    }
}

} // namespace file_access
