// The folder of a batch: its journal survives a kill mid-line, its reports read back.
#include "database/batch_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

batch::RowState row(int number, batch::State state, int attempts) {
    batch::RowState r;
    r.row = number;
    r.action = number == 1 ? "W" : "R";
    r.sim = QStringLiteral("+7916000%1").arg(number, 4, 10, QLatin1Char('0'));
    r.object = 1000 + number;
    r.startCode = number;
    r.state = state;
    r.attempts = attempts;
    r.modem = "/dev/ttyUSB0";
    r.callback = "10.0.0.1";
    r.started = QDateTime(QDate(2026, 3, 1), QTime(10, 0, number));
    if (batch::isEnd(state))
        r.ended = r.started.addSecs(95);
    r.outcome = QStringLiteral("Состояние %1").arg(batch::stateName(state));
    r.changes = QJsonArray{QJsonObject{{"key", "zone"}, {"index", 2}, {"old", "1"}, {"new", "2"}}};
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The records of a CSV text as RFC 4180 has them.
QList<QStringList> readCsv(const QString& text) {
    QList<QStringList> records{{}};
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            cell += c;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            records.last() << cell;
            cell.clear();
        } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            records.last() << cell;
            cell.clear();
            records << QStringList();
            ++i;
        } else {
            cell += c;
        }
    }
    if (records.last().isEmpty() && cell.isEmpty())
        records.removeLast();
    return records;
}

struct BatchJournalTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString journalPath() const { return QDir(folder()).filePath("journal.jsonl"); }
};

TEST_F(BatchJournalTest, ReplayGivesEachRowItsLastStateAcrossReopening) {
    {
        batch::Journal j;
        ASSERT_EQ(j.open(folder()), QString());
        for (const batch::RowState& r :
             {row(2, batch::State::Waiting, 1), row(1, batch::State::Waiting, 1),
              row(1, batch::State::Sent, 1), row(2, batch::State::Sent, 1),
              row(2, batch::State::Retry, 1)})
            ASSERT_EQ(j.append(r), QString());
    }
    // A resume appends to the same journal.
    batch::Journal again;
    ASSERT_EQ(again.open(folder()), QString());
    ASSERT_EQ(again.append(row(1, batch::State::Done, 1)), QString());

    const batch::Replay got = batch::replay(folder());
    EXPECT_EQ(got.error, QString());
    EXPECT_EQ(got.badLines, 0);
    ASSERT_EQ(got.rows.size(), 2);
    EXPECT_EQ(got.rows[0], row(1, batch::State::Done, 1));
    EXPECT_EQ(got.rows[1], row(2, batch::State::Retry, 1));
    EXPECT_EQ(readAll(journalPath()).count('\n'), 6);
}

TEST_F(BatchJournalTest, ATornLastLineIsPassedOverAndTheNextLineStaysWhole) {
    {
        batch::Journal j;
        ASSERT_EQ(j.open(folder()), QString());
        ASSERT_EQ(j.append(row(1, batch::State::Sent, 1)), QString());
        ASSERT_EQ(j.append(row(2, batch::State::Transfer, 2)), QString());
    }
    // A kill in the middle of the third line.
    const QByteArray whole =
        QJsonDocument(row(1, batch::State::Done, 1).toJson()).toJson(QJsonDocument::Compact);
    QFile f(journalPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(whole.left(whole.size() / 2));
    f.close();

    batch::Replay got = batch::replay(folder());
    EXPECT_EQ(got.badLines, 1);
    ASSERT_EQ(got.rows.size(), 2);
    EXPECT_EQ(got.rows[0], row(1, batch::State::Sent, 1));
    EXPECT_EQ(got.rows[1], row(2, batch::State::Transfer, 2));

    batch::Journal resumed;
    ASSERT_EQ(resumed.open(folder()), QString());
    ASSERT_EQ(resumed.append(row(1, batch::State::Done, 1)), QString());
    got = batch::replay(folder());
    EXPECT_EQ(got.badLines, 1);
    ASSERT_EQ(got.rows.size(), 2);
    EXPECT_EQ(got.rows[0], row(1, batch::State::Done, 1));
}

TEST_F(BatchJournalTest, ReportsHoldTheRowsAndCountsAndTheCsvReadsBack) {
    batch::RowState awkward = row(1, batch::State::Failed, 3);
    awkward.outcome = QStringLiteral("Панель не ответила, \"Нет связи\"\nпопыток: 3");
    awkward.deviceFile = "Device/1_01001.dev";
    const QList<batch::RowState> rows{awkward, row(2, batch::State::Done, 1),
                                      row(3, batch::State::Done, 2)};
    ASSERT_EQ(batch::writeReports(folder(), rows), QString());

    const QJsonObject report =
        QJsonDocument::fromJson(readAll(QDir(folder()).filePath("report.json"))).object();
    const QJsonArray listed = report.value("rows").toArray();
    ASSERT_EQ(listed.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(batch::RowState::fromJson(listed[i].toObject()), rows[i]) << i;
    const QJsonObject counts = report.value("counts").toObject();
    EXPECT_EQ(counts.value("done").toInt(), 2);
    EXPECT_EQ(counts.value("failed").toInt(), 1);
    EXPECT_EQ(counts.value("waiting").toInt(-1), 0);

    const QList<QStringList> csv =
        readCsv(QString::fromUtf8(readAll(QDir(folder()).filePath("report.csv"))));
    ASSERT_EQ(csv.size(), 4);
    EXPECT_EQ(csv[0], batch::csvColumns());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(csv[i + 1], batch::csvCells(rows[i])) << i;
    EXPECT_EQ(csv[1][12], awkward.outcome);
    EXPECT_EQ(QJsonDocument::fromJson(csv[1][14].toUtf8()).array(), awkward.changes);
}

TEST_F(BatchJournalTest, AFolderThatCannotBeWrittenIsToldAndLeavesNoFile) {
    // A file where the folder would be: no user can write under it.
    const QString blocker = QDir(folder()).filePath("blocker");
    QFile b(blocker);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    const QString inside = QDir(blocker).filePath("batch");

    batch::Journal j;
    EXPECT_NE(j.open(inside), QString());
    EXPECT_NE(j.append(row(1, batch::State::Sent, 1)), QString());
    EXPECT_NE(batch::writeReports(inside, {row(1, batch::State::Done, 1)}), QString());
    EXPECT_NE(batch::replay(inside).error, QString());
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"blocker"});
}

} // namespace
