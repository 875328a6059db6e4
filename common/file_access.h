// Reading and writing files that a user names or supplies: only regular files, never
// more than a bound, and every refusal said in Russian with the path and the reason.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace file_access {

// Why path cannot be read as a regular file (missing, a folder, a FIFO or a device,
// not readable); an empty text when it can.
QString readRefusal(const QString& path);

struct Head {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
// At most maxBytes from the start of the regular file at path. Never opens what is
// not a regular file, so a FIFO cannot hold the caller up and /dev/zero cannot fill
// the memory.
Head readHead(const QString& path, qint64 maxBytes);

// Why a whole-file write to path cannot happen, judged before writing: the folder is
// missing or is not a folder, the target is a folder or not a regular file, or it
// may not be written. A lower-case reason to follow "Не удалось записать файл X: ";
// an empty text when nothing stands in the way.
QString writeRefusal(const QString& path);

// The reason for a failed open, read or write of file, in Russian (with the
// system's own words where Qt gives no finer kind).
QString reason(const QFileDevice& file);

} // namespace file_access
