// A batch of remote sessions under way: the rows of a plan read, written or updated over
// GPRS, many at once. Reads go in any number, since an upload names its panel; a write or
// an update fetches "Prog.dat", which names nobody, so one waits on each call-back address
// (or on each source address the plan names) at a time, and the server serves it there
// once. Each modem sends at its own rate, the modems in turn; a modem that failed three
// times in a row is benched. A row that failed is tried again later, up to its attempts.
// Every state change of a row is on disk in the batch folder's journal before the run goes
// on, so that a batch stopped or killed at any moment is continued from it (resume()).
// The window and the command line run the same object and only show what it says.
#pragma once

#include "database/batch_journal.h"
#include "session/batch_plan.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class ExchangeServer;
class ModemPort;

namespace batch {

// An address that panels are told to call, and the local address it reaches where the
// station's router forwards it (1:1 NAT); local empty: the address itself.
struct Callback {
    QString address;
    QString local;
    QString localOrAddress() const { return local.isEmpty() ? address : local; }
    bool operator==(const Callback&) const = default;
};

// How a batch runs; kept in the batch folder, so that resume() runs it the same way.
struct RunSettings {
    QString programFolder; // device files, the panels' journals, the server's login
    QStringList modems;    // the modems' ports, used in turn
    QList<Callback> callbacks;
    QString country = QStringLiteral("+7");
    int serverPort = 21;
    // The waits for a panel's connection, in seconds (a write's, each update phase's).
    double readWait = 150, writeWait = 120, phaseWait = 120;
    double hold = 300; // an address whose panel did not call serves nothing for this long
    int smsPerMinute = 10;
    int attempts = 3;        // tries in all (1: no retry)
    double maxFailures = -1; // percent of the rows ended that may fail; -1: no limit
    int canary = 0;          // rows run first; the rest only when none of them failed
    bool verify = false;     // a written panel is read back and compared
    // The modems' own pauses and waits multiplied by this (a virtual fleet run faster
    // than real time; 1 for real modems).
    double modemTimeScale = 1;
    QJsonObject toJson() const;
    static RunSettings fromJson(const QJsonObject& o);
};

// The counts of rows by the state they are in.
struct Counts {
    std::map<State, int> byState;
    int total = 0;
    int of(State s) const {
        auto it = byState.find(s);
        return it == byState.end() ? 0 : it->second;
    }
    int ended() const;
    QString text() const; // "готово 12, ждут 3, ошибок 1 из 20"
};

class BatchRun : public QObject {
    Q_OBJECT
public:
    // The server and the modem that the programmer owns; a modem of the settings on the
    // same port as shared is that one, the others are opened by the batch. Lines that a
    // session would show in the status line go to line(); no box is opened.
    BatchRun(ExchangeServer& server, ModemPort* shared, QObject* parent = nullptr);
    ~BatchRun() override;

    // A new batch in folder (made when missing; refused when it holds a batch already):
    // the rows of plan that problems name are refused, the others wait. Why not, or empty.
    QString create(const QString& folder, const BatchPlan& plan,
                   const std::vector<Problem>& problems, const RunSettings& settings);
    // The batch of folder as its journal left it: rows that ended stay ended, rows whose
    // wait may still run are held until it has passed. Why not, or empty.
    QString open(const QString& folder);
    // The settings a batch folder keeps; nothing when it holds no batch.
    static std::optional<RunSettings> storedSettings(const QString& folder);
    // Every row of the batch of a folder as its journal leaves it, those that never changed
    // waiting; empty (and *error says why) for a folder without a batch.
    struct Rows {
        QList<RowState> rows;
        int badLines = 0; // journal lines that are no row's state (a line torn by a kill)
        QString error;
    };
    static Rows rowsOf(const QString& folder);
    // How far the batch of a folder has come: its rows, and those not ended (no rows for a
    // folder without a batch).
    struct Progress {
        int rows = 0;
        int unended = 0;
    };
    static Progress progressOf(const QString& folder);
    // Runs the rows that have not ended until each has, or until stop(); then the reports
    // are written. True when every row is done.
    QCoro::Task<bool> run();

    // No new SMS while paused; waits in flight go on.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // No new SMS; the waits in flight end (or time out) and run() returns.
    void stop();
    bool running() const { return running_; }
    bool stopped() const { return stopAsked_; }
    // Rows that failed wait again with their attempts anew (before or after a run).
    int retryFailed();

    QString folder() const { return folder_; }
    const RunSettings& settings() const { return settings_; }
    const QList<RowState>& rows() const { return rows_; }
    // Whether the row at index waits for its address to be free (a write or an update).
    bool awaitingAddress(int index) const;
    // When a row in Retry is tried again.
    QDateTime retryAt(int index) const;
    Counts counts() const;
    // When the run may end, reckoned from now as check reckons a plan; invalid when done.
    QDateTime estimatedEnd() const;
    // Why the run stopped sending before every row had ended (the share of failures, a
    // failed first stage, a stop); empty when it did not.
    QString stopReason() const { return stopReason_; }
    // The uploads that named no waiting row, kept under the folder's "unclaimed".
    QStringList unclaimed() const { return unclaimed_; }
    // "Строка 3 (SIM 9160000003, объект 1003): готово — Запись по GPRS завершена"
    static QString changeLine(const RowState& r);

Q_SIGNALS:
    void rowChanged(int index);
    // The run began or ended (the single sessions that would collide wait meanwhile).
    void runningChanged(bool running);
    // A line for the user: a row's change, a modem benched, the run stopped.
    void line(const QString& text);
    void finished(bool allDone);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString folder_;
    RunSettings settings_;
    QList<RowState> rows_;
    QStringList unclaimed_;
    QString stopReason_;
    bool paused_ = false;
    bool running_ = false;
    bool stopAsked_ = false;
    friend struct Impl;
};

} // namespace batch
