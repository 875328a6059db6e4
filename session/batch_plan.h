// The plan of a batch of remote sessions: its reader (CSV or JSON, paths resolved against
// the plan's folder) and the checks of each row that a single session would run before
// its SMS, so that a bad row is found before the first SMS of the batch.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace batch {

enum class Action { Read, Write, Update }; // R, W, P

// One row of the plan as it was read. A row the reader found fault with is still here,
// as far as it could be read (its problems are in the plan's list under its number).
struct PlanRow {
    int number = 0; // 1 for the first row after the CSV header, or the JSON list's first
    Action action = Action::Read;
    QString sim;
    int object = -1;       // -1: missing or not a number
    int startCode = -1;    // -1: missing or not a number
    QString settingsFile;  // absolute path (write, update), else empty
    QString firmwareFile;  // absolute path of the Intel HEX file (update), else empty
    QString source;        // the panel's own IPv4 address, or empty
    bool readable = false; // the reader found no fault with the row
};

// A fault of the plan or of one of its rows, said as the line that check prints.
struct Problem {
    int row = 0; // 0: the plan itself (it could not be read, its header is wrong)
    QString sim;
    int object = -1;
    QString text;
    QString line() const;
};

struct BatchPlan {
    QString path;   // the plan's file, absolute
    QString folder; // the folder its relative paths are relative to
    std::vector<PlanRow> rows;
    std::vector<Problem> problems; // the reader's, in the order of the rows
    bool ok() const { return problems.empty(); }
};

// Reads the plan at path: JSON when its name ends in ".json" or its first character is
// "[", else CSV. Never fails: what it cannot read is a problem.
BatchPlan readPlan(const QString& path);
// The same on the plan's bytes; folder is where its relative paths lead.
BatchPlan parsePlan(const QByteArray& bytes, const QString& folder, bool json);

// What a single session would check before its SMS, as far as the row could be read:
// the SIM number and (write, update) the access point, the row's settings name its panel,
// the checks before writing with every question answered Yes, the firmware file builds.
// A file the reader could not find is not looked at again. programFolder: what the
// settings of a fresh window are built from.
std::vector<Problem> checkRow(const PlanRow& row, const QString& programFolder);
// The reader's problems and those of every row's checks, in the order of the rows.
std::vector<Problem> checkPlan(const BatchPlan& plan, const QString& programFolder);

// The SMS rate a modem keeps to where the batch is given none.
constexpr int kDefaultSmsPerMinute = 10;

struct Pacing {
    int smsPerMinute = kDefaultSmsPerMinute; // per modem
    int modems = 1;
    int callbackAddresses = 1;
    // A write on a call-back address that others share holds it for its wait and then
    // this long, since its panel may come after a stranger took its file.
    int holdSeconds = 300;
};

// The longest a run of rows can take when every panel calls at the end of its wait: the
// SMS go out at the modems' rate, writes and updates one at a time on each call-back
// address (each for its wait and hold) or on each source address of the plan, and the last
// wait ends it.
struct Estimate {
    int seconds = 0;
    int reads = 0, writes = 0, updates = 0;
    int smsPerMinute = kDefaultSmsPerMinute;
    int smsSeconds = 0;     // from the first SMS to the last
    int addressSeconds = 0; // the busiest address's writes and updates, one after another
    QString text() const;   // one line: the time and how it is reckoned
};
Estimate estimate(const std::vector<PlanRow>& rows, const Pacing& pacing = {});

} // namespace batch
