/*
 * Reads and rewrites INI files as lists of lines. Both directions load the file through
 * readLines() and classify each line with sectionOf() and keyOf(). readString() takes the first
 * match out of readSection(), while writeString() changes or inserts one line and saves the whole
 * list. Nothing is cached, so each call works on the file as it is then.
 */
#include "common/ini_file.h"

#include "common/cp1251.h"
#include "common/file_access.h"

#include <QSaveFile>
#include <QStringList>

namespace ini {
namespace {

// Far above any settings file of ours.
constexpr qint64 kMaxIniBytes = 1024 * 1024;

QStringList readLines(const QString& path) {
    const file_access::Head head = file_access::readHead(path, kMaxIniBytes);
    if (!head.ok())
        return {};
    QString text = cp1251::decode(head.bytes);
    // The pair goes first: replacing single CRs before it would turn each CRLF into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The section name of a line "[name]", or a null string for any other line.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool keyOf(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    // The first "=" divides the line, so "a=b=c" gives key "a" and value "b=c". A line that begins
    // with "=" has no key and is refused.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = valueOf(t.mid(eq + 1));
    return true;
}

} // namespace

// Blanks inside the quotes survive, since trimming comes before the quotes are taken off. The size
// test keeps a lone quote character as it is.
QString valueOf(const QString& written) {
    const QString t = written.trimmed();
    if (t.size() >= 2 && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\'')) &&
        t.back() == t.front())
        return t.mid(1, t.size() - 2);
    return t;
}

QList<QPair<QString, QString>> readSection(const QString& path, const QString& section) {
    QList<QPair<QString, QString>> entries;
    bool inSection = false;
    for (const QString& line : readLines(path)) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyOf(line, &k, &v))
            entries.append({k, v});
    }
    return entries;
}

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& fallback) {
    for (const auto& [k, v] : readSection(path, section))
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return fallback;
}

bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value) {
    QStringList lines = readLines(path);
    // The line end that closes the file leaves an empty last element after the split; kept, it
    // would add a blank line at each save.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // The value " x " would be read back as "x", so it is written with quotes around it, which
    // reading takes off again.
    const QString entry =
        key + QLatin1Char('=') +
        (valueOf(value) == value ? value : QLatin1Char('"') + value + QLatin1Char('"'));
    qsizetype sectionAt = -1;
    // Follows the last key line of the section: with "[Main]", "A=1", a blank line and "[Next]" it
    // ends at 2, so a new key goes right under "A=1", above the blank line.
    qsizetype insertAt = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionAt >= 0)
                break; // end of our section
            if (s.compare(section, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        QString k, v;
        if (keyOf(lines[i], &k, &v)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = entry;
                done = true;
            } else {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            lines << (QLatin1Char('[') + section + QLatin1Char(']')) << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    if (!cp1251::canEncode(value))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(cp1251::encode(lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")));
    // commit() also fails when the write before it failed, so its result answers for both.
    return f.commit();
}

} // namespace ini
