// The device database over temporary folders: which files are listed, what is read of
// them, the pairing of files and names, and files that hold no header.
#include "database/device_database.h"
#include "image/image_codec.h"
#include "model/settings.h"
#include "support/identity_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A whole image as the programmer writes it.
QByteArray image(int startCode, int objNum, const QString& name, const QString& sim) {
    // The result has no line ending. Callers add CR LF where the file should have one, and can cut
    // or overwrite bytes of the line first.
    return identityImage(startCode, objNum, name, sim);
}

struct DatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void put(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void putDevice(int startCode, int objNum, const QString& name, const QString& sim) {
        // The file name and the header are made from the same two numbers, so a search by file
        // name and a reading of the header agree unless a test breaks one of them on purpose.
        put(QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0')),
            image(startCode, objNum, name, sim) + "\r\n");
    }
};

TEST_F(DatabaseTest, ListsDeviceFilesOnlyWithTheirNamesFromTheImage) {
    putDevice(3, 1234, QStringLiteral("Склад №2"), QStringLiteral("9161234567"));
    // This file and "3_01234.dev.old" below hold complete images, so nothing but their names can
    // keep them out of the list.
    put("3_01234old.dev", image(3, 1234, QStringLiteral("Старый"), QString()) + "\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.dev"));
    put("notes.txt", "not a device file\r\n");
    put("3_01234.dev.old", image(3, 1234, QStringLiteral("Копия"), QString()) + "\r\n");

    const device_db::Listing l = device_db::list(dir.path());
    EXPECT_EQ(l.files, QStringList{"3_01234.dev"});
    EXPECT_EQ(l.names(), QStringList{QStringLiteral("Склад №2")});
    EXPECT_EQ(l.error, QString());
    // The size is asserted, not just expected, because headers[0] below would be out of range on
    // an empty list.
    ASSERT_EQ(l.headers.size(), 1);
    EXPECT_EQ(l.headers[0].objNum, 1234);
    EXPECT_EQ(l.headers[0].startCode, 3);
    EXPECT_EQ(l.headers[0].simCard, "9161234567");
}

TEST_F(DatabaseTest, EmptyOrMissingFolderListsNothing) {
    // A missing folder gives the same empty list as a folder without device files, so a caller
    // can't tell the two apart by the files alone.
    EXPECT_TRUE(device_db::list(dir.path()).files.isEmpty());
    EXPECT_TRUE(device_db::list(dir.filePath("none")).files.isEmpty());
    // An empty folder text is not the current folder.
    putDevice(1, 1001, "A", "");
    // The current folder belongs to the whole process. It is pointed at a folder that does hold a
    // device file, so a search that took empty text for "." would find one. The check between the
    // two calls is an EXPECT, which does not return on failure, so the old folder is restored
    // either way before later tests run.
    const QString here = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(device_db::search(QString()).isEmpty());
    QDir::setCurrent(here);
}

TEST_F(DatabaseTest, AFileGoneAfterTheSearchLeavesFilesAndNamesPaired) {
    putDevice(1, 1001, "First", "9160000001");
    putDevice(1, 1002, "Second", "9160000002");
    putDevice(1, 1003, "Third", "9160000003");
    // search() yields the file names and read() opens the files later. Removing a file between the
    // two calls reproduces a folder that changes while it is being listed.
    const QStringList found = device_db::search(dir.path());
    ASSERT_EQ(found.size(), 3);
    ASSERT_TRUE(QFile::remove(path("1_01002.dev")));

    // The vanished file drops out of files and names together, and this does not count as an
    // error. Had one list kept its entry, each later name would point at the wrong file.
    const device_db::Listing l = device_db::read(dir.path(), found);
    EXPECT_EQ(l.files, (QStringList{"1_01001.dev", "1_01003.dev"}));
    EXPECT_EQ(l.names(), (QStringList{"First", "Third"}));
    EXPECT_EQ(l.error, QString());
    // The name still leads to its own file.
    const int i = l.indexOfName("third");
    ASSERT_EQ(i, 1);
    EXPECT_EQ(
        device_db::readHeader(device_db::filePath(dir.path(), l.files[i]), device_db::Need::Numbers)
            .header.simCard,
        "9160000003");
}

TEST_F(DatabaseTest, AFileWithoutAHeaderIsPassedOverAndNamed) {
    QByteArray badNumber = image(1, 1002, "Bad", "");
    // Bytes 4 to 7 of the line hold the object number in hexadecimal and byte 8 holds the start
    // code. "G" is not a hexadecimal digit, and neither is "-".
    badNumber.replace(4, 4, "12G4");
    QByteArray badStartCode = image(1, 1002, "Bad", "");
    badStartCode[8] = '-';
    struct Case {
        const char* what;
        QByteArray bytes;
        QString says;
    };
    // The second row puts a good image after an empty first line: the header is taken from the
    // first line alone, so the image does not help. The third row keeps 80 characters, short of
    // the 82 that a header needs.
    const std::vector<Case> cases{
        {"empty file", "", "пуст"},
        {"empty first line", "\r\n" + image(1, 1002, "Bad", ""), "первая строка короче 82"},
        {"line ends before the SIM number", image(1, 1002, "Bad", "").left(80) + "\r\n",
         "первая строка короче 82"},
        {"object number not hexadecimal", badNumber, "номер объекта \"12G4\""},
        {"start code not hexadecimal", badStartCode, "старт-код \"-\""},
    };
    for (const Case& c : cases) {
        QTemporaryDir fresh;
        // Each row gets an empty folder. After the swap, fresh owns the folder of the previous row
        // and deletes it at the end of this pass, while path() and putDevice() already use the new
        // one.
        dir.swap(fresh);
        putDevice(1, 1001, "Good", "9160000001");
        // The bad file sorts between two good ones, so "After" appears in the list only if reading
        // goes on past it.
        put("1_01002.dev", c.bytes);
        putDevice(1, 1003, "After", "9160000003");

        const device_db::Listing l = device_db::list(dir.path());
        EXPECT_EQ(l.files, (QStringList{"1_01001.dev", "1_01003.dev"})) << c.what;
        EXPECT_EQ(l.names(), (QStringList{"Good", "After"})) << c.what;
        // A file that cannot be read is recorded in skipped with its reason; error stays empty
        // because the listing as a whole succeeded.
        EXPECT_EQ(l.error, QString()) << c.what;
        ASSERT_EQ(l.skipped.size(), 1) << c.what;
        EXPECT_EQ(l.skipped[0].file, "1_01002.dev") << c.what;
        const QString& why = l.skipped[0].reason;
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(path("1_01002.dev"))))
            << c.what << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(c.says)) << c.what << ": " << why.toStdString();
    }
}

TEST_F(DatabaseTest, AThousandGoodFilesAreListedPastThreeBadOnes) {
    // Start codes run through 1 to 7 and object numbers from 1001 to 2000, so no two names clash:
    // i = 0 gives 1_01001.dev and i = 999 gives 6_02000.dev.
    for (int i = 0; i < 1000; ++i)
        putDevice(1 + i % 7, 1001 + i, QStringLiteral("Объект %1").arg(i), "9160000001");
    put("0_bad.dev", "");                                         // sorts before every good file
    put("3_05000.dev", "0501");                                   // a line too short
    // The eight characters replace the first eight of a good image, so the line keeps its full
    // length and fails on the object number "G001", not on being too short.
    put("7_zzz.dev", "0501G001" + image(1, 1001, "", "").mid(8)); // not hexadecimal

    const device_db::Listing l = device_db::list(dir.path());
    EXPECT_EQ(l.files.size(), 1000);
    EXPECT_EQ(l.names().size(), 1000);
    QStringList skipped;
    for (const device_db::Skipped& s : l.skipped)
        skipped << s.file;
    EXPECT_EQ(skipped, (QStringList{"0_bad.dev", "3_05000.dev", "7_zzz.dev"}));
    // Up to three skipped files are all named after the count.
    EXPECT_EQ(l.skippedNotice(), QStringLiteral("Пропущены файлы, которые не читаются как файлы "
                                                "приборов: 3 (0_bad.dev, 3_05000.dev, 7_zzz.dev)"));
    // With a fourth bad file the count rises to 4, but the notice still names three and ends with
    // an ellipsis, so its length stays bounded however many files are skipped.
    put("7_zzz2.dev", "");
    EXPECT_TRUE(device_db::list(dir.path())
                    .skippedNotice()
                    .endsWith(QStringLiteral(": 4 (0_bad.dev, 3_05000.dev, 7_zzz.dev, …)")));
}

TEST_F(DatabaseTest, LookUpByNumberOpensThatPanelsFile) {
    putDevice(2, 1001, QStringLiteral("Офис"), "9161112233");
    // Another start code, same object: not the one asked for.
    putDevice(3, 1001, QStringLiteral("Другой"), "9169999999");
    const device_db::HeaderRead r = device_db::findByNumber(dir.path(), 2, 1001);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.header.objName, QStringLiteral("Офис"));
    EXPECT_EQ(r.header.simCard, "9161112233");
    // The folder may be given with its closing separator, or without it.
    EXPECT_TRUE(device_db::findByNumber(dir.path() + QDir::separator(), 2, 1001).ok());

    // The number in the message is padded to five digits, just as in the file name that was looked
    // for.
    EXPECT_EQ(device_db::findByNumber(dir.path(), 2, 1002).error,
              QStringLiteral("Параметры программирования прибора 2_01002 не найдены"));
    // Only the texts are needed here: a broken object number does not stand in the way.
    QByteArray odd = image(4, 1001, "Odd", "9160000004");
    // The file is found by its name, so the numbers are already known and findByNumber() does not
    // insist on those in the header. The listing does: a similar object number gets a file skipped
    // there.
    odd.replace(4, 4, "????");
    put("4_01001.dev", odd);
    EXPECT_EQ(device_db::findByNumber(dir.path(), 4, 1001).header.simCard, "9160000004");
}

TEST_F(DatabaseTest, NamesCompareWithoutLetterCaseAndTheFirstWins) {
    // "First" means first in file name order: 1_01001.dev comes before 1_01002.dev.
    putDevice(1, 1001, QStringLiteral("Склад"), "9160000001");
    putDevice(1, 1002, QStringLiteral("СКЛАД"), "9160000002");
    const device_db::Listing l = device_db::list(dir.path());
    EXPECT_EQ(l.indexOfName(QStringLiteral("склад")), 0);
    // indexOfName() stops at the first match, while indicesOfName() returns them all; a caller
    // that must not miss a device of the same name needs the second. Names are compared whole, so
    // "Склад 2" does not match "Склад".
    EXPECT_EQ(l.indicesOfName(QStringLiteral("склад")), (QList<int>{0, 1}));
    EXPECT_EQ(l.indexOfName(QStringLiteral("Склад 2")), -1);
}

TEST_F(DatabaseTest, TheLookUpByNumberFindsWhatTheListingShows) {
    // The extension is in capitals. On a file system that tells letter case apart, a look-up that
    // merely composed "2_01001.dev" and opened it would miss this file although the listing shows
    // it.
    put("2_01001.DEV", image(2, 1001, QStringLiteral("Офис"), "9161112233") + "\r\n");
    EXPECT_EQ(device_db::list(dir.path()).files, QStringList{"2_01001.DEV"});
    const device_db::HeaderRead r = device_db::findByNumber(dir.path(), 2, 1001);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.header.simCard, "9161112233");
    // A name the listing leaves out is not found either.
    put("2_01002old.dev", image(2, 1002, QStringLiteral("Старый"), "9161112233") + "\r\n");
    EXPECT_FALSE(device_db::findByNumber(dir.path(), 2, 1002).ok());
}

TEST_F(DatabaseTest, TextFieldsEndAtTheirOwnWidth) {
    // A broken file without "^" in its name field: the name does not run on into the SIM
    // number.
    QByteArray line = image(1, 1001, "", "9160000001");
    // The name takes 51 bytes from position 20, that is 20 to 70. Replacing 51 bytes with 51 keeps
    // the fields behind it in place, so the SIM number can still be checked.
    line.replace(20, 51, QByteArray(51, 'N'));
    // No CR LF is added here: a header line that ends with the file is accepted too.
    put("1_01001.dev", line);
    const device_db::HeaderRead r =
        device_db::readHeader(path("1_01001.dev"), device_db::Need::Numbers);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.header.objName, QString(51, QLatin1Char('N')));
    EXPECT_EQ(r.header.simCard, "9160000001");
}

} // namespace
