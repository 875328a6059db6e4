// Status files: their names, the dialog's pattern, writing and bounded reading.
#include "sms/status_file.h"
#include "sms/status_record.h"
#include "status_example.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// The marker text for a file that can't be opened keeps that case apart from a file that is empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Replaces whatever the file held. The bytes are on disk when f goes out of scope at the end. A
// failed ASSERT leaves only this function, which must return void for that; the calling test
// carries on.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(StatusFile, NameAndDialogPattern) {
    // The seconds are dropped, not rounded: 09:07:59 still gives 07 minutes.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 59));
    EXPECT_EQ(status_file::fileName(1234, 3, when), QStringLiteral("01234_3 05-03-24 09ч 07м.sts"));
    // A five-digit object number needs no padding, and the year keeps its last two digits, so 2100
    // becomes 00.
    EXPECT_EQ(status_file::fileName(32500, 7, QDateTime(QDate(2100, 12, 31), QTime(23, 0))),
              QStringLiteral("32500_7 31-12-00 23ч 00м.sts"));

    // The dialog offers the files of one object and start code only.
    const QString pattern = status_file::dialogPattern(1001, 1);
    // Padding the number to five digits is what keeps objects apart: 1001 becomes 01001, which
    // can't match a name beginning with 11001.
    EXPECT_EQ(pattern, QStringLiteral("01001_1*.sts"));
    // The second name differs from the first in the start code alone, the third in the object
    // number alone. Either would be listed if the pattern left out that part.
    const QStringList names{status_file::fileName(1001, 1, when),
                            status_file::fileName(1001, 2, when),
                            status_file::fileName(11001, 1, when)};
    QTemporaryDir dir;
    for (const QString& n : names)
        put(QDir(dir.path()).filePath(n), "x");
    EXPECT_EQ(QDir(dir.path()).entryList({pattern}, QDir::Files), QStringList{names[0]});
}

TEST(StatusFile, SavedWholeAndLoadedBack) {
    QTemporaryDir home;
    const QString text = status_example::text();
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30, 5));
    const status_file::Saved first = status_file::save(home.path(), 1001, 1, text, when);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.name, QStringLiteral("01001_1 14-12-26 10ч 30м.sts"));
    const QString path = QDir(status_file::folder(home.path())).filePath(first.name);
    // The file holds the record followed by a carriage return and a line feed, which load() has to
    // take off again.
    EXPECT_EQ(contents(path), text.toLatin1() + "\r\n");

    // A second save within the same minute replaces the first.
    const QString other = status_example::with(status_example::kArmed, QStringLiteral("0"));
    // 50 seconds after 10:30:05 is 10:30:55, so the name comes out the same. The armed flag
    // differs, which shows whose text is in the file.
    ASSERT_TRUE(status_file::save(home.path(), 1001, 1, other, when.addSecs(50)).ok());
    EXPECT_EQ(QDir(status_file::folder(home.path())).entryList(QDir::Files),
              QStringList{first.name});
    const status_file::Loaded loaded = status_file::load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
    EXPECT_EQ(loaded.text, other);
}

// A panel's flag may be any character, a line break too: the status file still reads
// back as the record that came.
TEST(StatusFile, AFlagThatIsALineBreakReadsBackAsTheSameRecord) {
    QTemporaryDir home;
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30));
    for (const char* flag : {"\n", "\r"}) {
        // The flag stands at position 95 of 111, so a reader that stopped at this break would
        // return too short a text.
        const QString text = status_example::with(status_example::kLocked, QLatin1String(flag));
        // The parser takes the break as an ordinary flag character. This result is the yardstick
        // for the one read back from the file.
        const status::Parsed received = status::parseStatusText(text);
        ASSERT_TRUE(received.ok());
        // Both rounds use the same time and so the same name; the second round's file replaces the
        // first's.
        const status_file::Saved saved = status_file::save(home.path(), 1001, 1, text, when);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        const status_file::Loaded loaded =
            status_file::load(QDir(status_file::folder(home.path())).filePath(saved.name));
        ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
        const status::Parsed again = status::parseStatusText(loaded.text);
        EXPECT_TRUE(again.ok()) << again.error.toStdString();
        // The records are compared and not the texts, because the meaning of the flag is what has
        // to survive, whichever character stands for it.
        EXPECT_EQ(again.record, received.record);
    }
}

TEST(StatusFile, SaveFailsCleanly) {
    QTemporaryDir home;
    // The place of the folder Status is taken by a file.
    put(status_file::folder(home.path()), "not a folder");
    const status_file::Saved s =
        status_file::save(home.path(), 1001, 1, QStringLiteral("x"), QDateTime::currentDateTime());
    EXPECT_TRUE(s.error.startsWith(QStringLiteral("Не удалось"))) << s.error.toStdString();
    EXPECT_EQ(contents(status_file::folder(home.path())), QByteArray("not a folder"));

    // The folder is made one level deep only.
    const status_file::Saved deep =
        status_file::save(home.filePath("missing/home"), 1001, 1, QStringLiteral("x"), QDateTime());
    EXPECT_TRUE(deep.error.startsWith(QStringLiteral("Не удалось создать папку")))
        << deep.error.toStdString();
}

TEST(StatusFile, LoadTakesTheFirstLineOnlyAndRefusesWhatIsNoStatusFile) {
    QTemporaryDir dir;
    const QString lf = dir.filePath("lf.sts");
    put(lf, "ABC\nDEF\r\n");
    EXPECT_EQ(status_file::load(lf).text, QStringLiteral("ABC"));

    // A file of one endless line is read no further than the longest status SMS.
    const QString big = dir.filePath("big.sts");
    put(big, QByteArray(1 << 20, 'A'));
    const status_file::Loaded b = status_file::load(big);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.text.size(), status_file::kMaxReadBytes);

    const QString empty = dir.filePath("empty.sts");
    put(empty, QByteArray());
    QStringList refused = {empty, dir.filePath("missing.sts"), dir.path()};
#ifndef Q_OS_WIN // Windows has no FIFOs in folders
    const QString fifo = dir.filePath("fifo.sts");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    refused << fifo;
#endif
    for (const QString& bad : refused) {
        const status_file::Loaded l = status_file::load(bad);
        EXPECT_FALSE(l.ok()) << bad.toStdString();
        EXPECT_TRUE(l.text.isEmpty());
    }
    EXPECT_EQ(status_file::load(empty).error,
              QStringLiteral("Файл %1 пуст").arg(QDir::toNativeSeparators(empty)));
}
