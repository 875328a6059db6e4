#include "database/device_database.h"

#include "common/cp1251.h"

#include <QDir>
#include <QDirIterator>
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

namespace device_db {
namespace {

// Positions in the first line, counted from 0.
constexpr int kObjNumAt = 4;
constexpr int kObjNumWidth = 4;
constexpr int kStartCodeAt = 8;
constexpr int kNameAt = 20;
constexpr int kNameWidth = 51;
constexpr int kSimAt = 71;
constexpr int kSimWidth = 11;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

struct Start {
    QByteArray bytes;
    QString error;
};

// At most maxBytes from the start of a regular file.
Start readStart(const QString& path, qint64 maxBytes) {
#ifdef Q_OS_UNIX
    // Opened without waiting, so that a FIFO cannot hold us up, then judged by what was
    // opened: the file cannot change between the look and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {QByteArray(), QStringLiteral("Не удалось открыть файл %1: %2")
                                  .arg(native(path), QString::fromLocal8Bit(strerror(errno)))};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {QByteArray(), QStringLiteral("%1 не является обычным файлом").arg(native(path))};
    }
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return {bytes, QString()};
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return {QByteArray(), QStringLiteral("Файл %1 не найден").arg(native(path))};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential())
        return {
            QByteArray(),
            QStringLiteral("Не удалось открыть файл %1: %2").arg(native(path), f.errorString())};
    return {f.read(maxBytes), QString()};
#endif
}

// A text field: what stands before its first "^", or all of it when a broken file has none.
QString textField(const QByteArray& line, int at, int width) {
    const QByteArray field = line.mid(at, width);
    const qsizetype end = field.indexOf('^');
    return cp1251::decode(end < 0 ? field : field.left(end));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A hexadecimal field, every character a digit; -1 when it is not one.
int hexField(const QByteArray& line, int at, int width) {
    int value = 0;
    for (int i = at; i < at + width; ++i) {
        const int d = hexDigit(line[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

QString noFolderText() {
    return QStringLiteral("Не указан путь к папке Device");
}

QString notFoundText(int startCode, int objNum) {
    return QStringLiteral("Параметры программирования прибора %1_%2 не найдены")
        .arg(startCode)
        .arg(objNum, 5, 10, QLatin1Char('0'));
}

QString notChosenText() {
    return QStringLiteral("Не выбран объект");
}

HeaderRead readHeader(const QString& path, Need need) {
    HeaderRead r;
    const Start start = readStart(path, kHeaderLength);
    if (!start.error.isEmpty()) {
        r.error = start.error;
        r.unreadable = true;
        return r;
    }
    if (start.bytes.isEmpty()) {
        r.error = QStringLiteral("Файл %1 пуст").arg(native(path));
        return r;
    }
    QByteArray line = start.bytes;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') {
            line.truncate(i);
            break;
        }
    }
    if (line.size() < kHeaderLength) {
        r.error = QStringLiteral("В файле %1 нет параметров прибора: первая строка короче %2 "
                                 "символов")
                      .arg(native(path))
                      .arg(kHeaderLength);
        return r;
    }
    Header& h = r.header;
    h.objName = textField(line, kNameAt, kNameWidth);
    h.simCard = textField(line, kSimAt, kSimWidth);
    h.objNum = hexField(line, kObjNumAt, kObjNumWidth);
    h.startCode = hexField(line, kStartCodeAt, 1);
    if (need == Need::Numbers) {
        if (h.objNum < 0) {
            r.error = QStringLiteral("В файле %1 номер объекта \"%2\" не шестнадцатеричное число")
                          .arg(native(path), cp1251::decode(line.mid(kObjNumAt, kObjNumWidth)));
        } else if (h.startCode < 0) {
            r.error = QStringLiteral("В файле %1 старт-код \"%2\" не шестнадцатеричная цифра")
                          .arg(native(path), cp1251::decode(line.mid(kStartCodeAt, 1)));
        }
    }
    return r;
}

QString filePath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder + fileName;
    return folder + QDir::separator() + fileName;
}

HeaderRead findByNumber(const QString& folder, int startCode, int objNum) {
    const QString name =
        QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0'));
    const QString path = filePath(folder, name);
    if (!QFileInfo::exists(path)) {
        HeaderRead r;
        r.error = notFoundText(startCode, objNum);
        return r;
    }
    return readHeader(path, Need::Texts);
}

QStringList Listing::names() const {
    QStringList out;
    out.reserve(headers.size());
    for (const Header& h : headers)
        out << h.objName;
    return out;
}

int Listing::indexOfName(const QString& name) const {
    for (int i = 0; i < headers.size(); ++i) {
        if (headers[i].objName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList search(const QString& folder) {
    QStringList found;
    if (folder.isEmpty())
        return found; // not the current folder
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String(".dev"), Qt::CaseInsensitive) &&
            !name.contains(QLatin1String("old")))
            found << name;
    }
    // The same order on every system, whatever order the folder keeps.
    std::sort(found.begin(), found.end());
    return found;
}

Listing read(const QString& folder, const QStringList& files) {
    Listing l;
    l.files.reserve(files.size());
    l.headers.reserve(files.size());
    const QString prefix = filePath(folder, QString());
    for (const QString& name : files) {
        const HeaderRead r = readHeader(prefix + name, Need::Numbers);
        if (r.unreadable)
            continue; // gone since the search, or never ours to read
        if (!r.ok()) {
            l.error = r.error;
            break;
        }
        l.files << name;
        l.headers << r.header;
    }
    return l;
}

Listing list(const QString& folder) {
    return read(folder, search(folder));
}

} // namespace device_db
