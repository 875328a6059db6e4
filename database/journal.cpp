#include "database/journal.h"

#include "common/effects.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_diff.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>

namespace journal {

namespace {
// How long an append waits for another program's append to the same journal.
constexpr int kLockWaitMs = 1000;

// Takes the journal's lock. A program that holds it names itself in it at once, so a
// lock that names nobody after the wait was left by a writer killed as it took it, and
// is taken over (a lock whose program has ended is taken over by QLockFile itself).
bool takeLock(QLockFile& lock) {
    if (lock.tryLock(kLockWaitMs))
        return true;
    qint64 pid = 0;
    QString host, app;
    return lock.error() == QLockFile::LockFailedError && !lock.getLockInfo(&pid, &host, &app) &&
           lock.removeStaleLockFile() && lock.tryLock(0);
}
} // namespace

QString cableRoad() {
    return QStringLiteral("Кабель");
}

QString remoteRoad() {
    return QStringLiteral("Дистанционно");
}

QString firmwareRoad() {
    return QStringLiteral("Обновление прошивки");
}
QString batchRoad() {
    return QStringLiteral("Дистанционно, пакет");
}

QString path(const QString& folder, int startCode, int objNum) {
    return QDir(folder).filePath(
        QStringLiteral("%1_%2.log").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0')));
}

std::optional<Settings> previousSettings(const QString& programFolder, int startCode, int objNum) {
    const QString file = device_file::path(programFolder, startCode, objNum);
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const device_file::ReadResult r = device_file::readFirstLine(file);
    if (!r.ok())
        return std::nullopt;
    SettingsModel model(programFolder);
    if (!image::decodeInto(model, r.firstLine).isEmpty())
        return std::nullopt;
    return model.settings();
}

QJsonObject Record::toJson() const {
    return {{QStringLiteral("time"), time.toString(Qt::ISODate)},
            {QStringLiteral("road"), road},
            {QStringLiteral("outcome"), outcome},
            {QStringLiteral("previousFile"), previousFile},
            {QStringLiteral("changes"), changes}};
}

Record record(const QString& road, const QString& outcome, const Settings& written,
              const std::optional<Settings>& previous) {
    Record r{QDateTime::currentDateTime(), road, outcome, previous.has_value(), {}};
    if (!previous)
        return r;
    for (const settings_diff::Difference& d : settings_diff::between(*previous, written)) {
        // The date and the version shown change with every write: not changes of the
        // installer's.
        if (d.setting->outputOnly)
            continue;
        QJsonObject c{{QStringLiteral("key"), d.key()},
                      {QStringLiteral("label"), d.label},
                      {QStringLiteral("old"), d.a},
                      {QStringLiteral("new"), d.b}};
        if (d.index >= 0)
            c.insert(QStringLiteral("index"), d.index + 1);
        r.changes << c;
    }
    return r;
}

QString append(const QString& folder, int startCode, int objNum, const Record& r) {
    const QString file = path(folder, startCode, objNum);
    const auto refusal = [&file](const QString& why) {
        return QStringLiteral("Журнал %1 не записан: %2").arg(QDir::toNativeSeparators(file), why);
    };
    if (!QDir(folder).exists())
        return refusal(QStringLiteral("нет папки"));
    // Two programs writing to one panel take turns; a lock left by a program that was
    // killed is taken over.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!takeLock(lock))
        return refusal(QStringLiteral("журнал занят другой программой"));
    QByteArray bytes;
    if (QFile old(file); old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return refusal(old.errorString());
        bytes = old.readAll();
    }
    // A journal that lost its last line end (an editor) gets one first.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // The journal is replaced whole: a write cut short (a full disk, a killed program)
    // leaves the journal as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return refusal(f.errorString());
    return QString();
}

void log(const QString& programFolder, const Settings& written,
         const std::optional<Settings>& previous, const QString& road, const QString& outcome,
         Effects& effects) {
    const QString why = append(device_file::folder(programFolder), written.startCode,
                               written.objNum, record(road, outcome, written, previous));
    if (!why.isEmpty())
        effects.info(why);
}

History read(const QString& journalPath) {
    History h;
    QFile f(journalPath);
    if (!QFileInfo(journalPath).isFile() || !f.open(QIODevice::ReadOnly)) {
        h.error = QStringLiteral("Журнал %1 не найден").arg(QDir::toNativeSeparators(journalPath));
        return h;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            h.records << doc.object();
        else
            ++h.badLines;
    }
    return h;
}

QStringList lines(const QJsonObject& record) {
    QStringList out{QStringList{record.value(QLatin1String("time")).toString(),
                                record.value(QLatin1String("road")).toString(),
                                record.value(QLatin1String("outcome")).toString()}
                        .join(QLatin1Char('\t'))};
    for (const QJsonValue& c : record.value(QLatin1String("changes")).toArray())
        out << QStringLiteral("  ") + QStringList{c[QLatin1String("label")].toString(),
                                                  c[QLatin1String("old")].toString(),
                                                  c[QLatin1String("new")].toString()}
                                          .join(QLatin1Char('\t'));
    return out;
}

} // namespace journal
