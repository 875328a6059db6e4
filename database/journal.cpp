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

namespace journal {

QString cableRoad() {
    return QStringLiteral("Кабель");
}

QString remoteRoad() {
    return QStringLiteral("Дистанционно");
}

QString firmwareRoad() {
    return QStringLiteral("Обновление прошивки");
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
    const QByteArray line = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact) + '\n';
    const auto refusal = [&file](const QString& why) {
        return QStringLiteral("Журнал %1 не записан: %2").arg(QDir::toNativeSeparators(file), why);
    };
    QFile f(file);
    if (!QDir(folder).exists())
        return refusal(QStringLiteral("нет папки"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return refusal(f.errorString());
    const qint64 before = f.size();
    // A journal that lost its last line end (an editor) gets one first.
    QByteArray bytes = line;
    if (before > 0) {
        QFile tail(file);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(before - 1) && tail.read(1) != "\n")
            bytes.prepend('\n');
    }
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString why = f.errorString();
        // Nothing of a line that did not go in whole stays.
        f.resize(before);
        return refusal(why);
    }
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
