// The journal of a panel's writes: what a record says, how it is appended, and
// tirval-cli db history.
#include "database/journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Follows a journal record from its making to its printing: previousSettings loads the device
// file, record compares it with the settings written, append adds the result as one line, and read
// or the command line brings it back. The fixture keeps device files and journals together in a
// Device folder under a temporary home. Tests also put leftover locks, damaged lines and
// unwritable places in the way, where append must either succeed or return a reason; an empty
// string from it means success.
struct JournalTest : ::testing::Test {
    QTemporaryDir home;
    QString device() const { return QDir(home.path()).filePath("Device"); }
    // A fatal failure here keeps the test body from running, so tests can count on the folder
    // being there.
    void SetUp() override { ASSERT_TRUE(QDir(home.path()).mkdir("Device")); }
    // The file name comes from the settings' own numbers. A test that then asks for 1 and 1001
    // depends on those being the numbers in the settings it passed.
    void putDeviceFile(const Settings& s) {
        const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.26"));
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(
            device_file::write(device_file::path(home.path(), s.startCode, s.objNum), r.image),
            QString());
    }
    QByteArray journalBytes() const {
        QFile f(journal::path(device(), 1, 1001));
        // The marker tells a journal that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
};

TEST_F(JournalTest, ARecordNamesWhatChangedAgainstThePreviousDeviceFile) {
    Settings before = SettingsModel::freshSettings(home.path());
    before.ctrlNum[2] = "9160000001";
    putDeviceFile(before);
    Settings written = before;
    written.ctrlNum[2] = "9160000002";
    written.silent = true;
    written.when = "15.12.26"; // the date of every write is no change of the installer's

    // Taken while the device file still holds the earlier settings; once a new file replaced it,
    // there would be no difference left to record.
    const std::optional<Settings> previous = journal::previousSettings(home.path(), 1, 1001);
    ASSERT_TRUE(previous.has_value());
    const journal::Record r = journal::record(
        journal::cableRoad(), "Программирование успешно завершено", written, previous);
    EXPECT_TRUE(r.previousFile);
    // The array index 2 is recorded as 3, counting from one as the label does, and a setting
    // without an index has no such field. Exact text can be compared because QJsonObject keeps its
    // keys sorted. The changed date would show up here as a third entry.
    EXPECT_EQ(
        QJsonDocument(r.changes).toJson(QJsonDocument::Compact),
        QStringLiteral("[{\"key\":\"Silent\",\"label\":\"Без сирены\",\"new\":\"да\","
                       "\"old\":\"нет\"},{\"index\":3,\"key\":\"CtrlNum\",\"label\":"
                       "\"Тел. управления 3\",\"new\":\"9160000002\",\"old\":\"9160000001\"}]")
            .toUtf8());

    // No device file before: nothing to compare with, and the record says so.
    EXPECT_FALSE(journal::previousSettings(home.path(), 2, 1001).has_value());
    const journal::Record first = journal::record(journal::remoteRoad(), "x", written, {});
    EXPECT_FALSE(first.previousFile);
    EXPECT_TRUE(first.changes.isEmpty());
}

TEST_F(JournalTest, RecordsAreAppendedOneALineAndReadBackInOrder) {
    const Settings s;
    // The same settings serve as written and previous, so these records differ in outcome and
    // carry no changes.
    for (const char* outcome : {"Ошибка обмена", "Программирование успешно завершено"})
        ASSERT_EQ(journal::append(device(), 1, 1001,
                                  journal::record(journal::cableRoad(), outcome, s, s)),
                  QString());
    EXPECT_EQ(journalBytes().count('\n'), 2);
    const journal::History h = journal::read(journal::path(device(), 1, 1001));
    ASSERT_EQ(h.records.size(), 2);
    EXPECT_EQ(h.records[0]["outcome"].toString(), QStringLiteral("Ошибка обмена"));
    EXPECT_EQ(h.records[1]["road"].toString(), QStringLiteral("Кабель"));
    EXPECT_FALSE(journal::read(journal::path(device(), 2, 1001)).error.isEmpty());

    // A journal whose last line lost its end (edited by hand) still gets a line of its own.
    {
        QFile f(journal::path(device(), 1, 1001));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("not a record");
    }
    // The append has to end the open line first. Joined to it, the new record would be unreadable
    // as well, and the counts below would be 2 records and 1 bad line instead of 3 and 1.
    ASSERT_EQ(journal::append(device(), 1, 1001, journal::record("r", "o", s, {})), QString());
    const journal::History again = journal::read(journal::path(device(), 1, 1001));
    EXPECT_EQ(again.records.size(), 3);
    EXPECT_EQ(again.badLines, 1);
}

TEST_F(JournalTest, ALockLeftByAKilledWriterDoesNotShutTheJournal) {
    const QString lock = journal::path(device(), 1, 1001) + ".lock";
    // Killed as it took the lock: the lock names nobody.
    QFile(lock).open(QIODevice::WriteOnly);
    EXPECT_EQ(journal::append(device(), 1, 1001, journal::record("r", "o", {}, {})), QString());
    // Killed while it held the lock: the lock names a program that has ended, on this
    // machine by the name that a lock gives it (on Windows not QSysInfo's host name).
    QString host;
    {
        QLockFile probe(QDir(home.path()).filePath("probe.lock"));
        ASSERT_TRUE(probe.lock());
        qint64 pid = 0;
        QString app;
        ASSERT_TRUE(probe.getLockInfo(&pid, &host, &app));
    }
    QFile named(lock);
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write("999999999\ntirval\n" + host.toUtf8() + "\n");
    named.close();
    EXPECT_EQ(journal::append(device(), 1, 1001, journal::record("r", "o", {}, {})), QString());
    EXPECT_EQ(journal::read(journal::path(device(), 1, 1001)).records.size(), 2);
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenSaysWhyAndChangesNothing) {
    // A folder in the journal's place stops any user, root too.
    ASSERT_TRUE(QDir(device()).mkdir("1_01001.log"));
    const QString why = journal::append(device(), 1, 1001, journal::record("r", "o", {}, {}));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Журнал ")) && why.contains("1_01001.log"))
        << why.toStdString();
#ifdef Q_OS_WIN
    return; // a folder's read-only attribute does not stop writes into it
#else
    if (::geteuid() == 0)
        return; // root writes into read-only folders
#endif
    ASSERT_TRUE(QFile::setPermissions(device(), QFile::ReadOwner | QFile::ExeOwner));
    const QString readOnly = journal::append(device(), 1, 1002, journal::record("r", "o", {}, {}));
    QFile::setPermissions(device(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(readOnly.contains("1_01002.log")) << readOnly.toStdString();
    EXPECT_FALSE(QFile::exists(journal::path(device(), 1, 1002)));
}

TEST_F(JournalTest, HistoryPrintsTheRecordsOldestFirst) {
    Settings before;
    Settings after;
    after.armDelay = 30;
    ASSERT_EQ(
        journal::append(device(), 1, 1001,
                        journal::record(journal::cableRoad(), "Ошибка обмена", after, before)),
        QString());
    // Equal settings on both sides give a record without changes, which prints as a single line.
    ASSERT_EQ(
        journal::append(device(), 1, 1001,
                        journal::record(journal::remoteRoad(), "Передача завершена", after, after)),
        QString());
    const CliRun r =
        runCli(home.path(), {"db", "history", device(), "--object", "1001", "--start-code", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // The first record takes two lines, its own and one for the delay going from 0 to 30, and the
    // second takes one. The count must hold before the lines are indexed.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tКабель\tОшибка обмена")));
    EXPECT_EQ(lines[1], QStringLiteral("  Задержка постановки\t0\t30"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\tДистанционно\tПередача завершена")));

    const CliRun json = runCli(home.path(), {"db", "history", device(), "--object", "1001",
                                             "--start-code", "1", "--json"});
    // Two, not three: in JSON the change stays inside its record.
    EXPECT_EQ(QJsonDocument::fromJson(json.out).array().size(), 2);

    const CliRun none =
        runCli(home.path(), {"db", "history", device(), "--object", "1002", "--start-code", "1"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("1_01002.log")) << none.err.toStdString();
    // Leaving out the start code gives 2, distinct from the 1 returned when the journal asked for
    // does not exist.
    EXPECT_EQ(runCli(home.path(), {"db", "history", device(), "--object", "1001"}).code, 2);
}

} // namespace
