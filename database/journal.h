// The journal of a panel: one line per write of its settings by any road (cable,
// remote, firmware update), kept beside its device file as
// "<start code>_<object number>.log": UTF-8, one JSON object a line, oldest first.
#pragma once

#include "model/settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Effects;

namespace journal {

// The roads a write takes, as the journal names them.
QString cableRoad();    // "Кабель"
QString remoteRoad();   // "Дистанционно"
QString firmwareRoad(); // "Обновление прошивки"
QString batchRoad();    // "Дистанционно, пакет"

// "<start code>_<object number>.log" in folder (the Device folder).
QString path(const QString& folder, int startCode, int objNum);

// The settings of a panel's device file as it stands, before a write replaces it;
// nothing when there is none or it cannot be decoded.
std::optional<Settings> previousSettings(const QString& programFolder, int startCode, int objNum);

// One write: when, by which road, how it ended (the text the user was shown), and what
// it changed against the panel's previous device file (none when there was none).
struct Record {
    QDateTime time;
    QString road;
    QString outcome;
    bool previousFile = false;
    QJsonArray changes; // {"key", "index" (from 1, families only), "label", "old", "new"}

    QJsonObject toJson() const;
};
Record record(const QString& road, const QString& outcome, const Settings& written,
              const std::optional<Settings>& previous);

// Appends the record as one line to the journal of the panel written in folder:
// whole or not at all. Returns why it could not, in the user's words, or an empty text.
QString append(const QString& folder, int startCode, int objNum, const Record& r);

// One write of the settings written, to the panel they name: its record appended to
// the journal in the program's Device folder. A journal that cannot be written is told
// in "Info" (effects) and stops nothing.
void log(const QString& programFolder, const Settings& written,
         const std::optional<Settings>& previous, const QString& road, const QString& outcome,
         Effects& effects);

// The records of a journal, oldest first; error when it cannot be read. A line that is
// not a record (a foreign edit) is passed over and counted.
struct History {
    QList<QJsonObject> records;
    int badLines = 0;
    QString error;
};
History read(const QString& journalPath);

// A record as lines for a reader: "time<TAB>road<TAB>outcome", then one indented line
// per change "label<TAB>old<TAB>new".
QStringList lines(const QJsonObject& record);

} // namespace journal
