/*
 * Judges whether a path names a regular file that can be read or written, and reads a bounded
 * piece from the start of such a file. The refusal functions answer with a text that is empty when
 * nothing was found against the path, and readHead() passes that text on as the error of its Head.
 * On Unix readHead() checks the path with stat, then the open descriptor with fstat, and asks
 * readRefusal() only after a failure, to word it. Elsewhere readRefusal() runs first and QFile
 * does the reading.
 */
#include "common/file_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace file_access {
namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// The order of the tests picks the message: a missing path or a folder would fail isFile() as
// well, so each is named before that broader test.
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

#ifdef Q_OS_UNIX
Head readHead(const QString& path, qint64 maxBytes) {
    // One look, one open, one read: a folder of thousands of device files is listed
    // at about the cost of opening each of them.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // readRefusal() looks at the path anew and may by then find a good file. The fallback text
        // keeps the error from being empty, which Head::ok() would take for success.
        const QString refusal = readRefusal(path);
        return {QByteArray(),
                refusal.isEmpty()
                    ? QStringLiteral("%1 не является обычным файлом").arg(native(path))
                    : refusal};
    }
    // Without waiting: should a FIFO have taken the file's place since the look, the
    // open does not wait for a writer, and the check below refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept first: the calls readRefusal() makes may overwrite errno before strerror() is
        // asked.
        const int error = errno;
        const QString refusal = readRefusal(path);
        return {QByteArray(),
                !refusal.isEmpty()
                    ? refusal
                    : QStringLiteral("Не удалось открыть файл %1: %2")
                          .arg(native(path), QString::fromLocal8Bit(strerror(error)))};
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {QByteArray(), QStringLiteral("%1 не является обычным файлом").arg(native(path))};
    }
    // Room for what the file holds, within the bound, plus one byte that tells a file
    // grown since the look; a larger bound is no reason to take more memory.
    QByteArray bytes;
    qint64 got = 0;
    // Example: a file of 5000 bytes with maxBytes 1000000 gets a buffer of 5001. The first read
    // brings 5000, the next asks for the one byte left and gets 0, which ends the loop. Had that
    // byte been filled, the buffer would grow to 10002. With maxBytes 100 it is 100 from the
    // start.
    while (got < maxBytes) {
        if (got == bytes.size())
            bytes.resize(std::min<qint64>(maxBytes, std::max<qint64>(st.st_size + 1, 2 * got)));
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return {QByteArray(), QStringLiteral("Не удалось прочитать файл %1: %2")
                                      .arg(native(path), QString::fromLocal8Bit(strerror(error)))};
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    // The buffer was sized ahead of the reads, so what lies past got is not file content.
    bytes.truncate(got);
    return {bytes, QString()};
}
#else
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
    // An empty result may be an empty file or a failed read; only error() tells them apart.
    if (f.error() != QFileDevice::NoError)
        return {QByteArray(),
                QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), reason(f))};
    return {bytes, QString()};
}
#endif

QString writeRefusal(const QString& path) {
    const QFileInfo info(path);
    // For a bare file name this is the current folder.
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
    // Asked last and for an existing writable target too; a target that does not exist yet passes
    // when its folder may be written.
    if (!dir.isWritable())
        return QStringLiteral("нет прав на запись в папку %1").arg(native(dir.filePath()));
    return QString();
}

// Tells the error that file holds at this moment, so call it before the file is opened again or
// its error is reset.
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
