/*
 * Finds device files in a folder and reads the identity fields at the start of their first lines.
 * list() takes the sorted names from search() and hands them to read(), which calls readHeader()
 * for each and parts them into headers and skipped files with a reason. findByNumber() instead
 * gets one name from deviceFileName() and reads that file alone. The field positions come from the
 * settings table, and the look-ups of Listing work on the headers in memory, without going back to
 * the disk.
 */
#include "database/device_database.h"

#include "common/cp1251.h"
#include "common/hex_text.h"
#include "image/device_file.h"
#include "model/settings_table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace device_db {
namespace {

// Where a field of the panel's identity stands in the first line: the same in both
// revisions of the image.
struct Field {
    int at; // counted from 0
    int width;
};
Field field(std::string_view key) {
    // The table counts positions from 1, the line's bytes from 0.
    const settings_table::Place& p = settings_table::find(key).place(1);
    return {p.at - 1, p.width};
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A text field: what stands before its first "^", or all of it when a broken file has none.
QString textField(const QByteArray& line, int at, int width) {
    const QByteArray field = line.mid(at, width);
    const qsizetype end = field.indexOf('^');
    return cp1251::decode(end < 0 ? field : field.left(end));
}

// A hexadecimal field, every character a digit; -1 when it is not one.
int hexField(const QByteArray& line, int at, int width) {
    // "1A2F" goes 1, 26, 418, 6703. The line must reach at + width, as nothing here checks its
    // length; readHeader() turns short lines away before calling.
    int value = 0;
    for (int i = at; i < at + width; ++i) {
        const int d = hex_text::digit(line[i]);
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

QString notChosenText() {
    return QStringLiteral("Не выбран объект");
}

HeaderRead readHeader(const QString& path, Need need) {
    HeaderRead r;
    const device_file::ReadResult read = device_file::readFirstLineStart(path, kHeaderLength);
    if (!read.ok()) {
        r.error = read.error;
        // Set apart from the other errors below, which concern the contents: read() uses it to
        // recognise a file that vanished after the search.
        r.unreadable = read.unreadable;
        return r;
    }
    const QByteArray& line = read.firstLine;
    if (line.size() < kHeaderLength) {
        r.error = QStringLiteral("В файле %1 нет параметров прибора: первая строка короче %2 "
                                 "символов")
                      .arg(native(path))
                      .arg(kHeaderLength);
        return r;
    }
    Header& h = r.header;
    // Static, so the table is searched once and not again for each file of a large folder.
    static const Field name = field("ObjName");
    static const Field sim = field("SimCard");
    static const Field obj = field("ObjNum");
    static const Field start = field("StartCode");
    h.objName = textField(line, name.at, name.width);
    h.simCard = textField(line, sim.at, sim.width);
    h.objNum = hexField(line, obj.at, obj.width);
    h.startCode = hexField(line, start.at, start.width);
    // With Need::Texts a number that is not hexadecimal just stays -1 in the header and the read
    // still succeeds; with Need::Numbers it becomes an error.
    if (need == Need::Numbers) {
        if (h.objNum < 0) {
            r.error = QStringLiteral("В файле %1 номер объекта \"%2\" не шестнадцатеричное число")
                          .arg(native(path), cp1251::decode(line.mid(obj.at, obj.width)));
        } else if (h.startCode < 0) {
            r.error = QStringLiteral("В файле %1 старт-код \"%2\" не шестнадцатеричная цифра")
                          .arg(native(path), cp1251::decode(line.mid(start.at, start.width)));
        }
    }
    return r;
}

// An empty fileName gives the folder with its closing separator, which read() uses as a prefix. An
// empty folder gets no separator, since that would point at the root.
QString filePath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder + fileName;
    return folder + QDir::separator() + fileName;
}

QString deviceFileName(const QString& folder, int startCode, int objNum) {
    const QString name = device_file::fileName(startCode, objNum);
    if (folder.isEmpty())
        return QString();
    if (QFileInfo::exists(filePath(folder, name)))
        return name;
    // Only when the exact name is missing: the one name of the folder that differs in
    // the letter case of its ".dev", as the listing shows it.
    const QString stem = name.chopped(4);
    // Equal length and an equal stem leave only the last four characters to differ, and search()
    // lets through only names that end in ".dev" in some letter case.
    for (const QString& other : search(folder)) {
        if (other.size() == name.size() && other.startsWith(stem))
            return other;
    }
    return QString();
}

HeaderRead findByNumber(const QString& folder, int startCode, int objNum) {
    const QString name = deviceFileName(folder, startCode, objNum);
    if (name.isEmpty()) {
        HeaderRead r;
        r.error = device_file::notFoundText(startCode, objNum);
        return r;
    }
    // The file was chosen by its name, so only its texts are required here.
    return readHeader(filePath(folder, name), Need::Texts);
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

QList<int> Listing::indicesOfName(const QString& name) const {
    QList<int> out;
    for (int i = 0; i < headers.size(); ++i) {
        if (headers[i].objName.compare(name, Qt::CaseInsensitive) == 0)
            out << i;
    }
    return out;
}

QList<int> Listing::indicesOfSim(const QString& sim) const {
    QList<int> out;
    const QString wanted = simDigits(sim);
    // Without this, a number with no digits would match each header whose SIM field has none
    // either.
    if (wanted.isEmpty())
        return out;
    for (int i = 0; i < headers.size(); ++i) {
        if (simDigits(headers[i].simCard) == wanted)
            out << i;
    }
    return out;
}

QString Listing::skippedNotice() const {
    if (skipped.isEmpty())
        return QString();
    // With five files skipped, the notice names the first three, adds ", …" and gives the count as
    // 5.
    constexpr int kNamed = 3;
    QStringList named;
    for (int i = 0; i < skipped.size() && i < kNamed; ++i)
        named << skipped[i].file;
    QString list = named.join(QStringLiteral(", "));
    if (skipped.size() > kNamed)
        list += QStringLiteral(", …");
    return QStringLiteral("Пропущены файлы, которые не читаются как файлы приборов: %1 (%2)")
        .arg(skipped.size())
        .arg(list);
}

QString simDigits(const QString& number) {
    QString digits;
    for (const QChar c : number) {
        if (c.isDigit())
            digits += c;
    }
    // Drops the leading 7 or 8 of an 11-digit number, so "+7 900 000-00-00" and "8 900 000-00-00"
    // both become "9000000000" and compare equal. Any other length stays whole.
    if (digits.size() == 11 && (digits[0] == QLatin1Char('7') || digits[0] == QLatin1Char('8')))
        digits.remove(0, 1);
    return digits;
}

bool sameSim(const QString& a, const QString& b) {
    const QString da = simDigits(a);
    // Two numbers without digits do not count as the same.
    return !da.isEmpty() && da == simDigits(b);
}

// The extension may be in either letter case, but "old" shuts a name out only in lower case,
// wherever it stands in the name.
bool isDeviceFileName(const QString& name) {
    return name.endsWith(QLatin1String(".dev"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1String("old"));
}

// Returns bare names without the folder. The error is set only when the folder exists but cannot
// be read; a missing folder gives an empty list and leaves the error untouched, so the caller
// should pass in an empty text.
QStringList search(const QString& folder, QString* error) {
    QStringList found;
    if (folder.isEmpty())
        return found; // not the current folder
#ifdef Q_OS_UNIX
    // The folder's own entries with their kinds: no look at each file, which a folder
    // of thousands of device files would feel.
    const QByteArray dirName = QFile::encodeName(folder);
    if (DIR* d = ::opendir(dirName.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (!isDeviceFileName(name))
                continue;
            bool regular = e->d_type == DT_REG;
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                // The kind is not told, or it is a link: what it leads to counts.
                struct stat st;
                regular = ::stat((dirName + '/' + e->d_name).constData(), &st) == 0 &&
                          S_ISREG(st.st_mode);
            }
            if (regular)
                found << name;
        }
        ::closedir(d);
    } else if (error && QFileInfo::exists(folder)) {
        *error = QStringLiteral("Папка %1 не читается").arg(native(folder));
    }
#else
    if (error && QFileInfo::exists(folder) && !QFileInfo(folder).isReadable())
        *error = QStringLiteral("Папка %1 не читается").arg(native(folder));
    // Hidden is asked for because the Unix branch, reading the folder directly, meets dot files
    // too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (isDeviceFileName(it.fileName()))
            found << it.fileName();
    }
#endif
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
        // Need::Numbers sends a file whose object number or start code is not hexadecimal to the
        // skipped ones.
        const HeaderRead r = readHeader(prefix + name, Need::Numbers);
        if (!r.ok()) {
            // Gone since the search: nothing to say about it.
            if (!r.unreadable || QFileInfo::exists(prefix + name))
                l.skipped << Skipped{name, r.error};
            continue;
        }
        // Both lists grow together, so an index found by indexOfName() or indicesOfSim() fits
        // files as well as headers.
        l.files << name;
        l.headers << r.header;
    }
    return l;
}

Listing list(const QString& folder) {
    QString error;
    const QStringList found = search(folder, &error);
    Listing l = read(folder, found);
    // read() builds a new Listing that knows nothing of the search, so the folder's error is put
    // in afterwards.
    l.error = error;
    return l;
}

} // namespace device_db
