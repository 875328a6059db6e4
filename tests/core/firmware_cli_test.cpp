// tirval-cli firmware build, run as a user runs it.
#include "exchange/firmware_image.h"
#include "support/cli_run.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 32 bytes at 0 (checksums worked out by hand) and the end record.
const QByteArray kHex = ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                        ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
                        ":00000001FF\r\n";

// Gives the suite its own name on top of the shared temporary folder. GoogleTest builds a new
// fixture object for a test, so the files of one test do not reach the other.
struct FirmwareCli : TempFolder {};

TEST_F(FirmwareCli, BuildsIntoTheCurrentFolderOrTheNamedFile) {
    const QString hex = write("fw.hex", kHex);
    QByteArray expected;
    for (int i = 0; i < 32; ++i)
        expected.append(char(i));

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TIRVAL_CLI), {"firmware", "build", "fw.hex"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QDir::toNativeSeparators(path("Firmware.fmw")) + ": 32 байт");
    QFile fmw(path("Firmware.fmw"));
    ASSERT_TRUE(fmw.open(QIODevice::ReadOnly));
    EXPECT_EQ(fmw.readAll(), expected);

    const CliRun named = runCli(dir.path(), {"firmware", "build", hex, "-o", path("x.fmw")});
    EXPECT_EQ(named.code, 0) << named.err.toStdString();
    QFile x(path("x.fmw"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll(), expected);
}

TEST_F(FirmwareCli, RefusesWithTheReasonAndWritesNothing) {
    QByteArray wrongSum = kHex;
    // The count and data of the first record add up to 0x88, so 0x78 is its right checksum and
    // 0x79 misses by one.
    wrongSum.replace("0F78", "0F79");
    // Exit code 1 goes with a file that cannot be read or converted, 2 with a wrong command line.
    const struct {
        const char* name;
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {"checksum", {"build", write("sum.hex", wrongSum)}, 1, "CheckSum Error\n"},
        {"not hexadecimal", {"build", write("bad.hex", ":1X\n")}, 1, "bad.hex, строка 1"},
        {"missing", {"build", path("none.hex")}, 1, "none.hex"},
        {"no file", {"build"}, 2, "firmware build: укажите один FILE.hex"},
        {"unknown command", {"flash", "fw.hex"}, 2, "firmware: неизвестная команда 'flash'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The usage errors get -o as well, so that the absence of out.fmw means something for them
        // too.
        const CliRun r = runCli(dir.path(), QStringList{"firmware"} + c.args +
                                                QStringList{"-o", path("out.fmw")});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(path("out.fmw")));
    }
}

} // namespace
