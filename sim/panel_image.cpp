/*
 * Loads a settings image from the program's built-in resources or from a file on disk and cuts it
 * at its first line end. An image that can't be opened comes back empty.
 */
#include "sim/panel_image.h"

#include <QFile>

namespace sim {

QByteArray firstLine(QByteArray bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            bytes.truncate(i);
            break;
        }
    }
    return bytes;
}

QByteArray builtInImage(int revision) {
    QFile f(QStringLiteral(":/images/panel_rev%1.dev").arg(revision));
    return f.open(QIODevice::ReadOnly) ? firstLine(f.readAll()) : QByteArray();
}

QByteArray readImage(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return QByteArray();
    }
    // At most 65536 bytes are read, and an image line has at most 1051 characters.
    return firstLine(f.read(64 * 1024));
}

} // namespace sim
