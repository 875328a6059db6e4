#include "sms/status_file.h"

#include "common/cp1251.h"
#include "common/file_access.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace status_file {
namespace {

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString objectPart(int objNum, int startCode) {
    return QStringLiteral("%1_%2").arg(objNum, 5, 10, QLatin1Char('0')).arg(startCode);
}

} // namespace

QString fileName(int objNum, int startCode, const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    return objectPart(objNum, startCode) + QStringLiteral(" %1-%2-%3 %4ч %5м.sts")
                                               .arg(twoDigits(d.day()), twoDigits(d.month()),
                                                    twoDigits(d.year() % 100), twoDigits(t.hour()),
                                                    twoDigits(t.minute()));
}

QString folder(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Status"));
}

QString dialogPattern(int objNum, int startCode) {
    return objectPart(objNum, startCode) + QStringLiteral("*.sts");
}

Saved save(const QString& programFolder, int objNum, int startCode, const QString& text,
           const QDateTime& when) {
    const QString name = fileName(objNum, startCode, when);
    const QString dir = folder(programFolder);
    if (!QFileInfo(dir).isDir() && !QDir().mkdir(dir))
        return {name,
                QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(dir))};
    const QString path = QDir(dir).filePath(name);
    const QString native = QDir::toNativeSeparators(path);
    const QString refusal = file_access::writeRefusal(path);
    if (!refusal.isEmpty())
        return {name, QStringLiteral("Не удалось записать файл %1: %2").arg(native, refusal)};
    // A line break inside the text would end the file's line early and cut the record
    // read back from it. A flag is set by any character but "0", and a hexadecimal field
    // never holds one, so a blank in its place keeps the record as it was received.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QSaveFile f(path);
    const QByteArray bytes = cp1251::encode(line) + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return {
            name,
            QStringLiteral("Не удалось записать файл %1: %2").arg(native, file_access::reason(f))};
    return {name, QString()};
}

Loaded load(const QString& path) {
    const file_access::Head head = file_access::readHead(path, kMaxReadBytes);
    if (!head.ok())
        return {QString(), head.error};
    if (head.bytes.isEmpty())
        return {QString(), QStringLiteral("Файл %1 пуст").arg(QDir::toNativeSeparators(path))};
    qsizetype end = head.bytes.size();
    for (qsizetype i = 0; i < head.bytes.size(); ++i) {
        if (head.bytes[i] == '\r' || head.bytes[i] == '\n') {
            end = i;
            break;
        }
    }
    return {cp1251::decode(head.bytes.left(end)), QString()};
}

} // namespace status_file
