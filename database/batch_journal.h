// The folder of a batch of remote sessions: its journal "journal.jsonl" (one JSON line
// per state change of a row, each on disk before the run goes on, so that a batch killed
// at any moment is continued from it) and its reports "report.json" and "report.csv".
#pragma once

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace batch {

// A row waits for its SMS, is sent, has its panel connected (transfer) or waits for
// another try (retry); it ends done, failed, refused (its checks or its plan) or
// contested (another party fetched or uploaded on its address).
enum class State { Waiting, Sent, Transfer, Retry, Done, Failed, Refused, Contested };

QString stateName(State s);
// The state as the user reads it: "Ожидает", "Ждёт связи", "Передача", "Повтор", "Готово",
// "Ошибка", "Отклонено", "Спорно".
QString stateLabel(State s);
std::optional<State> stateFromName(const QString& name);
bool isEnd(State s);
QList<State> allStates();

struct RowState {
    int row = 0;    // in the plan, from 1
    QString action; // "R", "W" or "P"
    QString sim;
    int object = 0;
    int startCode = 0;
    State state = State::Waiting;
    int attempts = 0;
    QString modem;
    QString callback;
    QString peer;
    QDateTime started; // invalid while not yet
    QDateTime ended;
    QString outcome; // as the user is shown it
    QString deviceFile;
    QJsonArray changes; // as a panel journal's record holds them

    QJsonObject toJson() const;
    // Nothing when the object is not a row's state (a foreign edit, a torn line).
    static std::optional<RowState> fromJson(const QJsonObject& o);
    bool operator==(const RowState& other) const = default;
};

// The journal of a batch folder, open for appending.
class Journal {
public:
    // Opens (creates) the journal in folder; why not in the user's words, or an empty text.
    QString open(const QString& folder);
    // Writes the row's new state as one line and has it on disk before returning; why
    // not, or an empty text.
    QString append(const RowState& r);

private:
    QString path_;
    QFile file_;
    int fd_ = -1; // file_'s, kept: not every platform's QFile hands it back
};

// The last state of each row of a batch folder's journal, by row number.
struct Replay {
    QList<RowState> rows;
    int badLines = 0; // lines that are not a row's state: a line torn by a kill, an edit
    QString error;    // the journal cannot be read
};
Replay replay(const QString& folder);

// "report.json" ({"rows": [...], "counts": {state: n}}) and "report.csv" in folder, each
// replaced whole; why not, or an empty text.
QString writeReports(const QString& folder, const QList<RowState>& rows);
// What those two files hold for rows.
QByteArray reportJson(const QList<RowState>& rows);
QByteArray reportCsv(const QList<RowState>& rows);

// The header of "report.csv", and a row as its cells (changes as JSON text).
QStringList csvColumns();
QStringList csvCells(const RowState& r);

} // namespace batch
