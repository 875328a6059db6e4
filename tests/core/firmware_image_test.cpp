// The firmware image built from Intel HEX: record selection, zero gaps, the length, the
// mask from offset 714 on, refused lines, and agreement with objcopy's reading; and the
// HEX text written for firmware made here.
#include "exchange/firmware_image.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Result = firmware::Conversion::Result;

// One Intel HEX record with its checksum, as a line without its end.
QByteArray record(int address, int type, const QByteArray& data) {
    // The bytes go in the order of the record: count, address high byte first, type, data. The
    // count and the address must fit one and two bytes, since the casts drop what is above.
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    int sum = 0;
    // char may be signed, so a byte from 0x80 on has to be widened through quint8 or it would
    // lower the sum.
    for (char b : bytes)
        sum += quint8(b);
    // The checksum brings the sum of the record to a multiple of 256. For data 01 02 at address 0
    // the sum is 2 + 1 + 2 = 5, which gives 251, or FB. The outer remainder turns 256 into 0 when
    // the sum is already a multiple.
    bytes.append(char((256 - sum % 256) % 256));
    return ':' + bytes.toHex().toUpper();
}

// A repeatable pattern: a step of 37 makes neighbouring bytes differ and the seed shifts the start
// by 11, so misplaced or mixed-up blocks show. data(4, 2) is 1B 40 65 8A.
QByteArray data(int size, int seed) {
    QByteArray d(size, '\0');
    for (int i = 0; i < size; ++i)
        d[i] = char((i * 37 + seed * 11 + 5) & 0xFF);
    return d;
}

const QByteArray kEof = ":00000001FF";

// Records of up to 16 bytes that put bytes at address on, one line each.
QByteArray records(int address, const QByteArray& bytes) {
    // Cuts the bytes into pieces of 16, the last one possibly shorter: 100 bytes make six full
    // records and one of 4. The text ends with a line end, so the end record can be appended
    // directly.
    QByteArray text;
    for (int at = 0; at < bytes.size(); at += 16)
        text += record(address + at, 0, bytes.mid(at, 16)) + "\r\n";
    return text;
}

// The image file of an unmasked memory image: masked from 714 on.
QByteArray masked(QByteArray plain) {
    // XOR undoes itself, so this turns a memory image into the file and the file back into the
    // memory image. Up to 714 bytes pass unchanged. The entry index restarts after 77 bytes:
    // offsets 714 and 791 both use entry 0.
    for (int o = 714; o < plain.size(); ++o)
        plain[o] = char(quint8(plain[o]) ^ firmware::mask()[(o - 714) % 77]);
    return plain;
}

TEST(FirmwareMask, IsOurOwnAndNotAllZero) {
    // With 77 zero entries the XOR would change nothing, and the comparisons against masked()
    // could not tell a masked image from a plain one.
    EXPECT_NE(std::count(firmware::mask().begin(), firmware::mask().end(), 0), 77);
}

TEST(FirmwareImage, ConvertsTheRecordsItTakes) {
    const QByteArray d800 = data(800, 1);
    // Data at 0..3 and 10..13, with zeros between them at 4..9, so the image is 14 bytes long.
    QByteArray gap(14, '\0');
    gap.replace(0, 4, data(4, 2));
    gap.replace(10, 4, data(4, 3));
    // The record starts at 30712 and ends at 30727, past the limit of 30720. Its start address
    // decides whether it is taken, so the image grows to 30728 bytes.
    QByteArray nearLimit(30728, '\0');
    nearLimit.replace(30712, 16, data(16, 4));
    // The second record replaces bytes 4 and 5 only, and the rest of the first one stays.
    QByteArray overwritten = data(16, 5);
    overwritten.replace(4, 2, "\xAA\xBB");

    // The expected image is the file content, so it goes through masked() where it reaches past
    // 714. The record of type 04 is stored as two data bytes at address 0, and its image is built
    // with an explicit length because it holds a zero byte.
    const struct {
        const char* name;
        QByteArray hex;
        QByteArray image;
    } cases[] = {
        {"0-99 unmasked", records(0, data(100, 0)) + kEof, data(100, 0)},
        {"0-799 masked from 714", records(0, d800) + kEof, masked(d800)},
        {"a record at the limit is skipped",
         record(0, 0, "\x11") + "\n" + record(30720, 0, data(16, 6)) + "\n" + kEof, "\x11"},
        {"a record just below the limit is stored whole", record(30712, 0, data(16, 4)),
         masked(nearLimit)},
        {"gaps are zero", record(0, 0, data(4, 2)) + "\n" + record(10, 0, data(4, 3)), gap},
        {"the type is not examined", ":020000040800F2\r\n" + kEof, QByteArray("\x08\x00", 2)},
        {"lower case", records(0, data(100, 0)).toLower() + kEof, data(100, 0)},
        {"records after the end record are read", kEof + "\n" + record(0, 0, "\x22\x33"),
         "\x22\x33"},
        {"a later record overwrites", record(0, 0, data(16, 5)) + "\n" + record(4, 0, "\xAA\xBB"),
         overwritten},
        {"no data gives an empty image", kEof + "\r\n", QByteArray()},
        {"no final line end, LF only", record(0, 0, "\x01\x02") + "\n" + kEof, "\x01\x02"},
        {"blank lines at the very end", record(0, 0, "\x01") + "\r\n\r\n  \n", "\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const firmware::Conversion r = firmware::convertHex(c.hex);
        ASSERT_EQ(r.result, Result::Done) << r.message.toStdString();
        // The length is compared by itself so that a wrong size is reported as two plain numbers
        // beside the byte comparison.
        EXPECT_EQ(r.image.size(), c.image.size());
        EXPECT_EQ(r.image, c.image);
    }
}

TEST(FirmwareImage, MaskEntriesWrapEvery77Bytes) {
    // Zero data at 0..15 and 784..799: the gap between is zero too, so from 714 on each
    // byte is its mask entry.
    const QByteArray zeros(16, '\0');
    // The second record ends at 784 + 16 = 800, which takes the image past the first wrap of the
    // mask.
    const firmware::Conversion r =
        firmware::convertHex(record(0, 0, zeros) + "\n" + record(784, 0, zeros));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.image.size(), 800);
    EXPECT_EQ(quint8(r.image[713]), 0);
    EXPECT_EQ(quint8(r.image[714]), firmware::mask()[0]);
    // 790 - 714 = 76 is the last entry, 791 starts again at entry 0, and 799 - 714 = 85 leaves 8
    // after 77.
    EXPECT_EQ(quint8(r.image[790]), firmware::mask()[76]);
    EXPECT_EQ(quint8(r.image[791]), firmware::mask()[0]);
    EXPECT_EQ(quint8(r.image[799]), firmware::mask()[8]);
}

// The writer of firmware made here: records as the format's own example writes them, and
// text that the reader takes back byte for byte.
TEST(FirmwareHexWriter, WritesRecordsTheReaderTakesBack) {
    const struct {
        int address;
        int type;
        QByteArray data;
        QByteArray line;
    } records[] = {
        {0x0100, 0, QByteArray::fromHex("214601360121470136007EFE09D21901"),
         ":10010000214601360121470136007EFE09D2190140\r\n"},
        {0, 1, QByteArray(), ":00000001FF\r\n"},
        {0, 0, "\xFF", ":01000000FF00\r\n"}, // a sum of 256: checksum 00
        {0xFFF0, 0, "\x01", ":01FFF000010F\r\n"},
    };
    for (const auto& r : records)
        EXPECT_EQ(firmware::hexRecord(r.address, r.type, r.data), r.line) << r.line.constData();

    for (const int size : {0, 1, 16, 17, 713, 800}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = data(size, 7);
        const QByteArray text = firmware::hexText(bytes);
        EXPECT_TRUE(text.endsWith("\r\n" + kEof + "\r\n") || text == kEof + "\r\n");
        EXPECT_EQ(text.count('\n'), (size + 15) / 16 + 1);
        const firmware::Conversion r = firmware::convertHex(text);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(r.image, masked(bytes));
    }
}

TEST(FirmwareImage, RefusesBadLinesNamingThem) {
    const QByteArray good = record(0, 0, "\x01\x02");
    QByteArray wrongSum = good;
    // Swaps the last checksum digit for a different valid one, here FB becomes F0, so the line
    // still reads as hexadecimal and fails on the sum alone.
    wrongSum[wrongSum.size() - 1] = wrongSum.endsWith('0') ? '1' : '0';
    // Lines count from 1. An empty line is refused when a record follows it, unlike blank lines at
    // the end of the text. The record shorter than its count has a correct checksum (04 + 01 + FB
    // = 0x100), so the length itself must be checked.
    const struct {
        const char* name;
        QByteArray hex;
        Result result;
        int line;
    } cases[] = {
        {"checksum", good + "\n" + wrongSum + "\n" + kEof, Result::ChecksumError, 2},
        {"empty line", good + "\r\n\r\n" + kEof, Result::BadLine, 2},
        {"not hexadecimal", good + "\n" + ":0G000000F0\n", Result::BadLine, 2},
        {"half a pair", ":00000001FF0\n", Result::BadLine, 1},
        {"a colon alone", good + "\n:\n", Result::BadLine, 2},
        {"shorter than its count", ":0400000001FB\n", Result::BadLine, 1},
        {"space inside a record", ":02 000000102ED\n", Result::BadLine, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const firmware::Conversion r = firmware::convertHex(c.hex);
        EXPECT_EQ(r.result, c.result) << r.message.toStdString();
        EXPECT_EQ(r.line, c.line);
        // Several cases have a good first line, and its data must not come out with the refusal.
        EXPECT_TRUE(r.image.isEmpty());
        // The checksum message is a fixed text without a line number, so the place is available
        // from the line field alone. The other refusals carry the number in the message too.
        if (c.result == Result::ChecksumError)
            EXPECT_EQ(r.message, "CheckSum Error");
        else
            EXPECT_TRUE(r.message.contains(QStringLiteral("строка %1").arg(c.line)))
                << r.message.toStdString();
    }
}

struct FirmwareFile : TempFolder {
    // The marker text keeps a file that cannot be opened apart from an existing empty one.
    QByteArray read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(FirmwareFile, WritesTheImageWholeReplacingAnOlderOne) {
    const QString hex = write("new.hex", records(0, data(800, 7)) + kEof);
    const QString out = write("Firmware.fmw", "an older image");
    const firmware::Conversion first = firmware::buildFirmwareFile(hex, out);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    EXPECT_EQ(read(out), masked(data(800, 7)));
    // Building over its own output must give the same bytes again, so the old content is replaced
    // and not added to or masked a second time.
    ASSERT_TRUE(firmware::buildFirmwareFile(hex, out).ok());
    EXPECT_EQ(read(out), masked(data(800, 7)));
}

TEST_F(FirmwareFile, AFailureLeavesTheOlderImage) {
    const QString out = write("Firmware.fmw", "an older image");
    // The record for data 01 ends in FE. Removing the last digit leaves F, and the 0 added in its
    // place makes the checksum F0, still hexadecimal but wrong.
    QByteArray bad = record(0, 0, "\x01");
    bad.chop(1);
    bad += bad.endsWith('0') ? "1" : "0";
    QFile big(path("big.hex"));
    // One byte more than 4 MiB. resize sets the length without the test having to write the
    // content.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(4 * 1024 * 1024 + 1));
    big.close();
    // The folder carries the extension of a HEX file, so its name alone does not give it away.
    QDir(dir.path()).mkdir("folder.hex");

    // The 32 good bytes take two lines, so the faults in sum.hex and line.hex come after data that
    // was already read. In line.hex the empty line is the third, and the end record behind it
    // keeps it from counting as a trailing blank.
    const struct {
        const char* name;
        QString hex;
        Result result;
        QString inMessage;
    } cases[] = {
        {"checksum", write("sum.hex", records(0, data(32, 1)) + bad + "\n"), Result::ChecksumError,
         "CheckSum Error"},
        {"bad line", write("line.hex", records(0, data(32, 1)) + "\n\n" + kEof), Result::BadLine,
         "line.hex, строка 3"},
        {"missing", path("none.hex"), Result::Unreadable, "none.hex"},
        {"too large", path("big.hex"), Result::Unreadable, "big.hex"},
        {"a folder", path("folder.hex"), Result::Unreadable, "folder.hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one output file, so the older image has to survive the whole series of
        // failures.
        const firmware::Conversion r = firmware::buildFirmwareFile(c.hex, out);
        EXPECT_EQ(r.result, c.result);
        EXPECT_TRUE(r.message.contains(c.inMessage)) << r.message.toStdString();
        EXPECT_EQ(read(out), "an older image");
    }
}

TEST_F(FirmwareFile, AWriteFailureNamesTheOutput) {
    const QString hex = write("a.hex", records(0, data(16, 1)));
    // The parent folder does not exist, so the input is fine and the failure comes from the
    // output. It is reported with the same Unreadable result, and the path in the message tells
    // the two apart.
    const QString out = path("no-such-folder/Firmware.fmw");
    const firmware::Conversion r = firmware::buildFirmwareFile(hex, out);
    EXPECT_EQ(r.result, Result::Unreadable);
    EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(out))) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(FirmwareFile, ListsTheHexFilesOnly) {
    // The names decide: the extension matches in either letter case, a leading dot does not hide a
    // file, and a bare "hex" has no extension. The folder with a matching name is left out.
    write("b.hex", kEof);
    write("A.HEX", kEof);
    write(".hidden.hex", kEof);
    write("notes.txt", "");
    write("hex", "");
    QDir(dir.path()).mkdir("folder.hex");
    QStringList names = firmware::hexFiles(dir.path());
    // Sorted here so that the test does not depend on the order in which the folder is listed. The
    // order is by character code, dot before capitals before small letters.
    names.sort();
    EXPECT_EQ(names, QStringList({".hidden.hex", "A.HEX", "b.hex"}));
    EXPECT_TRUE(firmware::hexFiles(path("missing")).isEmpty());
}

// An independent reading of the same HEX file: objcopy's memory image, zero-filled between
// records, must agree with ours on bytes 0..713 and, unmasked, on every byte after them.
TEST_F(FirmwareFile, AgreesWithObjcopy) {
    const QString objcopy = QStandardPaths::findExecutable("objcopy");
    if (objcopy.isEmpty())
        GTEST_SKIP() << "objcopy (binutils) is not installed";
    QByteArray hex;
    // Each block gets a new seed, so data from the wrong block is noticed. Offset 714 is 0x2CA,
    // inside the block at 0x02B0. That block also rewrites the last 16 bytes of the one before it,
    // 0x02B0 to 0x02BF, where both readers must let the later record win.
    int seed = 0;
    // Runs of 16-byte and shorter records with gaps between them, across offset 714.
    for (const auto& [address, size] : std::initializer_list<std::pair<int, int>>{{0x0000, 0x60},
                                                                                  {0x0080, 0x25},
                                                                                  {0x0100, 0x1C0},
                                                                                  {0x02B0, 0x30},
                                                                                  {0x02F0, 0x7},
                                                                                  {0x0300, 0x100},
                                                                                  {0x0450, 0x33},
                                                                                  {0x0600, 0x40}})
        hex += records(address, data(size, ++seed));
    hex += kEof + "\r\n";
    const QString hexPath = write("fw.hex", hex);
    const QString binPath = path("fw.bin");
    QProcess p;
    // The binary output starts at the lowest address of the input. The first block lies at 0, so
    // offsets in the file equal addresses and can be compared directly with the image.
    p.start(objcopy, {"-I", "ihex", "-O", "binary", hexPath, binPath});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray reference = read(binPath);
    // The last block ends at 0x600 + 0x40, and this confirms that the reference covers the whole
    // range before it is used.
    ASSERT_EQ(reference.size(), 0x640);

    const firmware::Conversion r = firmware::buildFirmwareFile(hexPath, path("Firmware.fmw"));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.image.left(714), reference.left(714));
    EXPECT_EQ(masked(r.image), reference); // masking twice gives the memory image back
}

} // namespace
