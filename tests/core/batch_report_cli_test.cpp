// tirval-cli remote batch status and report: a batch folder read from its journal as a
// run, a stop or a kill left it; the reports' forms are the files the batch writes.
#include "database/batch_journal.h"
#include "support/cli_run.h"
#include "support/temp_folder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using batch::RowState;
using batch::State;

RowState row(int n, const char* action, State state, const QString& outcome = {}) {
    RowState r;
    r.row = n;
    r.action = QString::fromLatin1(action);
    r.sim = QStringLiteral("916000%1").arg(n, 4, 10, QLatin1Char('0'));
    r.object = 1000 + n;
    r.startCode = 1 + (n - 1) % 7;
    r.state = state;
    r.outcome = outcome;
    return r;
}

struct BatchReportCli : TempFolder {
    QString batch() { return path("batch"); }
    // The batch's description: its plan's rows, each as it was before it changed.
    void describe(const QList<RowState>& rows) {
        ASSERT_TRUE(QDir(dir.path()).mkpath("batch"));
        QJsonArray list;
        QList<int> seen;
        for (const RowState& r : rows) {
            if (seen.contains(r.row))
                continue;
            seen << r.row;
            list.append(QJsonObject{{"row", r.row},
                                    {"action", r.action},
                                    {"sim", r.sim},
                                    {"object", r.object},
                                    {"start_code", r.startCode}});
        }
        QFile f(path("batch/batch.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QJsonDocument(QJsonObject{{"format", 1}, {"settings", QJsonObject{}}, {"rows", list}})
                .toJson());
    }
    // The rows journaled in the batch folder, each of its states in turn, and the batch
    // that they are of.
    void journal(const QList<RowState>& lines) {
        describe(lines);
        batch::Journal j;
        ASSERT_EQ(j.open(batch()), QString());
        for (const RowState& r : lines)
            ASSERT_EQ(j.append(r), QString());
    }
    CliRun cli(const QStringList& args) {
        return runCli(dir.path(), QStringList{"remote", "batch"} + args);
    }
};

// A batch killed mid-way: row 2 sent and then done, row 3 waiting for another try, the
// last line torn by the kill.
TEST_F(BatchReportCli, StatusCountsTheLastStatesAndNamesTheRowsNotEnded) {
    RowState written = row(2, "W", State::Done, QStringLiteral("Запись по GPRS завершена"));
    written.attempts = 1;
    RowState sent = row(1, "R", State::Sent);
    sent.attempts = 1;
    sent.modem = QStringLiteral("/dev/pts/7");
    sent.callback = QStringLiteral("127.0.0.2");
    journal({row(1, "R", State::Waiting), row(2, "W", State::Waiting), row(3, "W", State::Waiting),
             row(4, "P", State::Refused, QStringLiteral("Не указан APN")), row(2, "W", State::Sent),
             sent, written, row(3, "W", State::Retry, QStringLiteral("Время ожидания истекло"))});
    {
        QFile f(path("batch/journal.jsonl"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(R"({"row": 1, "action": "R", "sta)");
    }
    const CliRun r = cli({"status", batch()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              QByteArray("готово 1, ждут очереди 1, ждут связи 1, ошибок 0, отклонено 1 из 4\n"
                         "Строка 1 (SIM 9160000001, объект 1001): ждёт связи, попытка 1, "
                         "модем /dev/pts/7, адрес 127.0.0.2\n"
                         "Строка 3 (SIM 9160000003, объект 1003): повтор — "
                         "Время ожидания истекло\n"))
        << r.out.toStdString();
    EXPECT_EQ(r.err, QStringLiteral("Пропущено строк журнала, которые не являются состоянием "
                                    "строки пакета: 1\n"));
}

TEST_F(BatchReportCli, EveryRowDoneExitsZero) {
    journal({row(1, "R", State::Waiting), row(1, "R", State::Done), row(2, "W", State::Done)});
    for (const QStringList& args : {QStringList{"status", batch()}, QStringList{"report", batch()},
                                    QStringList{"report", batch(), "--csv"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << r.err.toStdString();
    }
    EXPECT_EQ(cli({"status", batch()}).out,
              "готово 2, ждут очереди 0, ждут связи 0, ошибок 0 из 2\n");
}

// --json and --csv print what the batch writes into report.json and report.csv, from the
// journal as it stands now; the table shows each row and the settings it changed.
TEST_F(BatchReportCli, TheReportsAreTheBatchFilesAndTheTableShowsTheChanges) {
    RowState w = row(1, "W", State::Done, QStringLiteral("Запись по GPRS завершена"));
    w.attempts = 2;
    w.modem = QStringLiteral("/dev/pts/7");
    w.callback = QStringLiteral("127.0.0.2");
    w.peer = QStringLiteral("127.1.0.1");
    w.started = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5));
    w.ended = w.started.addSecs(48);
    w.deviceFile = QStringLiteral("/srv/Device/1_01001.dev");
    w.changes = QJsonArray{QJsonObject{{"key", "ObjName"},
                                       {"label", "Название объекта"},
                                       {"old", "Панель 1"},
                                       {"new", "Склад, 1"}}};
    const RowState failed = row(2, "R", State::Failed, QStringLiteral("Время ожидания истекло"));
    journal({row(1, "W", State::Waiting), row(2, "R", State::Waiting), w, failed});

    const QList<RowState> rows{w, failed};
    QTemporaryDir expected;
    ASSERT_EQ(batch::writeReports(expected.path(), rows), QString());
    QFile json(expected.filePath("report.json"));
    QFile csv(expected.filePath("report.csv"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
    const CliRun asJson = cli({"report", batch(), "--json"});
    EXPECT_EQ(asJson.code, 1);
    EXPECT_EQ(asJson.out, json.readAll());
    const CliRun asCsv = cli({"report", "--csv", batch()});
    EXPECT_EQ(asCsv.code, 1);
    EXPECT_EQ(asCsv.out, csv.readAll());

    const CliRun table = cli({"report", batch()});
    EXPECT_EQ(table.code, 1);
    const QStringList lines = QString::fromUtf8(table.out).split('\n');
    ASSERT_EQ(lines.size(), 6) << table.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Строка\tДействие\tSIM\t")));
    EXPECT_EQ(lines[1],
              QStringLiteral("1\tW\t9160000001\t1001\t1\tГотово\t2\t/dev/pts/7\t127.0.0.2\t"
                             "127.1.0.1\t2026-03-01 10:00:05\t2026-03-01 10:00:53\t"
                             "Запись по GPRS завершена\t") +
                  QDir::toNativeSeparators(w.deviceFile));
    EXPECT_EQ(lines[2], QStringLiteral("  Название объекта\tПанель 1\tСклад, 1"));
    EXPECT_EQ(lines[3], QStringLiteral("2\tR\t9160000002\t1002\t2\tОшибка\t0\t\t\t\t\t\t"
                                       "Время ожидания истекло\t"));
    EXPECT_EQ(lines[4], QStringLiteral("готово 1, ждут очереди 0, ждут связи 0, ошибок 1 из 2"));
}

TEST_F(BatchReportCli, AFolderWithoutABatchAndUsageErrors) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("empty"));
    const struct {
        QStringList args;
        int code;
        QString err; // the start of standard error
    } cases[] = {
        {{"status", path("none")},
         1,
         QStringLiteral("Папка %1 не найдена\n").arg(QDir::toNativeSeparators(path("none")))},
        {{"report", path("empty")},
         1,
         QStringLiteral("В папке %1 нет пакета\n").arg(QDir::toNativeSeparators(path("empty")))},
        {{"status"}, 2, QStringLiteral("tirval-cli: remote batch status: укажите DIR\n")},
        {{"status", path("empty"), "--json"}, 2, QString()},
        {{"report", path("empty"), "--json", "--csv"},
         2,
         QStringLiteral("tirval-cli: remote batch report: --json или --csv, не оба\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray());
        if (c.code == 2) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("tirval-cli remote batch report DIR")));
        }
    }
}

// The journal holds only the rows that changed: a row of the plan that never did is
// still waiting, and the batch is not done.
TEST_F(BatchReportCli, ARowThatNeverChangedIsWaiting) {
    describe({row(1, "R", State::Waiting), row(2, "R", State::Waiting)});
    journal({row(1, "R", State::Done, QStringLiteral("Чтение по GPRS завершено: 1_01001.dev"))});
    // journal() described only row 1: describe both again.
    describe({row(1, "R", State::Waiting), row(2, "R", State::Waiting)});
    const CliRun r = cli({"status", batch()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(
        QStringLiteral("готово 1, ждут очереди 1, ждут связи 0, ошибок 0 из 2")))
        << r.out.toStdString();
}

} // namespace
