// tirval-cli db list / find over a temporary folder, run as a user runs them.
#include "image/image_codec.h"
#include "model/settings.h"
#include "support/cli_run.h"
#include "support/identity_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Google Test builds a new fixture for each test, so both folders start empty and are removed
// afterwards. The program gets home as its own folder, apart from base, which holds the device
// files and is named in the arguments.
struct DbCli : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir base;
    void put(const QString& name, const QByteArray& bytes) {
        QFile f(base.filePath(name));
        // A failed ASSERT leaves put() alone, not the test that called it, and it compiles here
        // because put() returns void. The file is closed when f goes out of scope, so the bytes
        // are on disk before the program is started.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void putDevice(int startCode, int objNum, const QString& name, const QString& sim) {
        // The object number is padded to five digits: start code 3 and object 1234 give
        // "3_01234.dev". The image is followed by CR LF, which ends the header line.
        put(QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0')),
            identityImage(startCode, objNum, name, sim) + "\r\n");
    }
    CliRun db(const QStringList& args) { return runCli(home.path(), QStringList{"db"} + args); }
};

TEST_F(DbCli, ListPrintsWhatTheWindowListsOneLineEach) {
    // The files are written in the order 3, 1 but expected in the order 1, 3: the output follows
    // the file names, not the order of creation.
    putDevice(3, 1234, QStringLiteral("Склад №2"), "9161234567");
    putDevice(1, 1001, QStringLiteral("Офис"), "");
    // These two entries must leave no line in the output: a name with letters after the object
    // number, and a folder that ends in ".dev".
    put("3_01234old.dev", "0501");
    ASSERT_TRUE(QDir(base.path()).mkdir("x.dev"));
    const CliRun r = db({"list", base.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The columns are file, object number, start code, name and SIM number, split by tabs. A
    // device without a SIM number still gets its last tab, so the number of columns stays the same
    // on every line.
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("1_01001.dev\t1001\t1\tОфис\t\n"
                             "3_01234.dev\t1234\t3\tСклад №2\t9161234567\n"));
}

TEST_F(DbCli, AFileWithoutAHeaderIsNamedOnStandardErrorAndPassedOver) {
    // The two bad files stand before and between the good ones in name order, so the listing has
    // to carry on after a failure at the start as well as in the middle.
    put("0_bad.dev", "");
    putDevice(1, 1001, QStringLiteral("Офис"), "9160000001");
    put("1_01002.dev", "0501");
    putDevice(1, 1003, QStringLiteral("Офис"), "9160000003");
    const CliRun listed = db({"list", base.path()});
    // A skipped file does not make the command fail: the code stays 0, the good files go to
    // standard output and the complaints to standard error.
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(listed.out),
              QStringLiteral("1_01001.dev\t1001\t1\tОфис\t9160000001\n"
                             "1_01003.dev\t1003\t1\tОфис\t9160000003\n"));
    // One line is expected for each skipped file, in name order. Without trimmed() the closing
    // line break would give split() a third, empty element and the count would be wrong.
    const QStringList lines = listed.err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << listed.err.toStdString();
    EXPECT_TRUE(lines[0].contains("0_bad.dev")) << listed.err.toStdString();
    EXPECT_TRUE(lines[1].contains("1_01002.dev")) << listed.err.toStdString();

    // The look-ups see past it too.
    const CliRun found = db({"find", base.path(), "--name", QStringLiteral("Офис")});
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    // A search by name prints object number, start code and SIM number, without the file or the
    // name. Both devices called "Офис" appear, in the order of their files.
    EXPECT_EQ(found.out, "1001\t1\t9160000001\n1003\t1\t9160000003\n");
    EXPECT_TRUE(found.err.contains("0_bad.dev"));
}

TEST_F(DbCli, FindBySimPrintsEveryPanelOfThatNumber) {
    putDevice(2, 1001, QStringLiteral("Офис"), "9161234567");
    putDevice(3, 1002, QStringLiteral("Склад"), "9160000002");
    putDevice(4, 1003, QStringLiteral("Гараж"), "9161234567");
    struct Case {
        QString sim;
        int code;
        QByteArray out;
    };
    // A search by SIM number prints file, object number, start code and name, and leaves out the
    // number that was asked for. The file 3_01002.dev lies between the two matches and must not
    // appear.
    const QByteArray both = QStringLiteral("2_01001.dev\t1001\t2\tОфис\n"
                                           "4_01003.dev\t1003\t4\tГараж\n")
                                .toUtf8();
    // The files hold ten digits, and a leading "+7", "8" or "7" in the argument is accepted as the
    // same number. The last two rows differ by one digit or lack one; they end with code 1 and no
    // output, which separates "not found" from a usage error.
    const std::vector<Case> cases{
        {"9161234567", 0, both},
        {"+79161234567", 0, both}, // as a modem reports the sender
        {"89161234567", 0, both},
        {"79160000002", 0, QStringLiteral("3_01002.dev\t1002\t3\tСклад\n").toUtf8()},
        {"9161234568", 1, ""},
        {"916123456", 1, ""}, // a part of a number is not the number
    };
    for (const Case& c : cases) {
        const CliRun r = db({"find", base.path(), "--sim", c.sim});
        EXPECT_EQ(r.code, c.code) << c.sim.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.sim.toStdString();
    }
    // The message repeats the number searched for.
    EXPECT_TRUE(db({"find", base.path(), "--sim", "9161234568"}).err.contains("9161234568"));
}

TEST_F(DbCli, FindByNumberTakesTheDeviceFileWhateverTheCaseOfDev) {
    // put() is used directly because putDevice() writes the extension in lower case.
    put("1_01002.DEV", identityImage(1, 1002, QStringLiteral("Склад"), "9160000002") + "\r\n");
    // "1_01002.DEV" has 11 characters, so 12 take in the tab as well and prove that the name is
    // printed whole, with its case as it stands on disk.
    EXPECT_EQ(db({"list", base.path()}).out.left(12), "1_01002.DEV\t");
    const CliRun r = db({"find", base.path(), "--object", "1002", "--start-code", "1"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A search by number names a single device, so the answer is its SIM number alone.
    EXPECT_EQ(r.out, "9160000002\n");
}

TEST_F(DbCli, FindByNumberOrByName) {
    putDevice(2, 1001, QStringLiteral("Офис"), "9160000001");
    putDevice(3, 1001, QStringLiteral("Склад"), "9160000002");
    putDevice(4, 1001, QStringLiteral("СКЛАД"), "9160000003");
    struct Case {
        QStringList args;
        int code;
        QString out;
        QString err; // part of standard error
    };
    const std::vector<Case> cases{
        {{"--object", "1001", "--start-code", "2"}, 0, "9160000001\n", ""},
        {{"--object", "1001", "--start-code", "5"},
         1,
         "",
         "Параметры программирования прибора 5_01001 не найдены"},
        {{"--name", "склад"}, 0, "1001\t3\t9160000002\n1001\t4\t9160000003\n", ""}, // any case
        {{"--name", "Гараж"}, 1, "", "Гараж"},
        // Part of a name, Cyrillic letters in any case; --exact: the whole name.
        {{"--name", "КЛА"}, 0, "1001\t3\t9160000002\n1001\t4\t9160000003\n", ""},
        {{"--name", "фи"}, 0, "1001\t2\t9160000001\n", ""},
        {{"--name", "склад", "--exact"}, 0, "1001\t3\t9160000002\n1001\t4\t9160000003\n", ""},
        {{"--name", "клад", "--exact"}, 1, "", "клад"},
        {{"--name", ""}, 2, "", "--name"},
        {{"--exact", "--sim", "9160000001"}, 2, "", "--exact"},
    };
    for (const Case& c : cases) {
        const CliRun r = db(QStringList{"find", base.path()} + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), c.out) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

TEST_F(DbCli, UsageErrorsAndMissingFolders) {
    const QString dir = base.path();
    const QString none = base.filePath("none");
    struct Case {
        QStringList args;
        int code;
    };
    // Code 2 is for arguments that can be refused before any folder is read; code 1 is for a
    // folder that is not there. "--object" needs "--start-code" beside it, the search keys exclude
    // one another, and "find" without a key is refused. Object 1000 and start code 8 lie just
    // outside their ranges, and "нет" is not a phone number.
    const std::vector<Case> cases{
        {{"list"}, 2},
        {{"list", ""}, 2},
        {{"find", dir}, 2},
        {{"find", dir, "--object", "1001"}, 2},
        {{"find", dir, "--object", "1000", "--start-code", "1"}, 2},
        {{"find", dir, "--object", "1001", "--start-code", "8"}, 2},
        {{"find", dir, "--name", "x", "--object", "1001", "--start-code", "1"}, 2},
        {{"find", dir, "--name", "x", "--sim", "9160000001"}, 2},
        {{"find", dir, "--sim", "нет"}, 2},
        {{"frobnicate"}, 2},
        {{"list", none}, 1},
        {{"find", none, "--name", "x"}, 1},
    };
    for (const Case& c : cases) {
        const CliRun r = db(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
    }
    // The message shows the path with the separators of the platform, so the expected text is
    // converted before it is compared.
    EXPECT_TRUE(db({"list", none}).err.contains(QDir::toNativeSeparators(none)));
}

} // namespace
