// The small INI files beside the program.
#include "common/cp1251.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes small Windows-1251 INI files into temporary folders and checks how the ini functions read
// and change them. Names match without regard to case, the first match wins, and a pair of equal
// quotes around a value is dropped. Writing must keep unrelated lines and give back on reading
// exactly the value that was passed in.
TEST(IniFile, ReadsWindows1251AndKeepsOtherLinesOnWrite) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("BaseDirectory.ini");
    EXPECT_EQ(ini::readString(path, "Base", "Directory", "none"), "none") << "missing file";

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The same key stands first under another section, so a search that ignored sections would
    // return the wrong value. The wanted entry differs in case and has spaces around its equals
    // sign.
    f.write(cp1251::encode("; комментарий\r\n[Other]\r\nDirectory=не эта\r\n[base]\r\ndirectory = "
                           "C:\\База\\Device\\\r\n"));
    f.close();
    EXPECT_EQ(ini::readString(path, "Base", "Directory"), "C:\\База\\Device\\");
    EXPECT_EQ(ini::readString(path, "Base", "Missing", "x"), "x");

    // The old entry has to be replaced where it stands: a second one added further down would lose
    // to it on reading.
    ASSERT_TRUE(ini::writeString(path, "Base", "Directory", "/srv/панели/"));
    // Neither this section nor its key is in the file yet, so both are added.
    ASSERT_TRUE(ini::writeString(path, "IP", "MyIPAddress", "192.0.2.7"));
    EXPECT_EQ(ini::readString(path, "Base", "Directory"), "/srv/панели/");
    EXPECT_EQ(ini::readString(path, "Other", "Directory"), "не эта");
    EXPECT_EQ(ini::readString(path, "IP", "MyIPAddress"), "192.0.2.7");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(cp1251::encode("; комментарий\r\n")));
}

TEST(IniFile, QuotesAroundAValueAreDropped) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("Informer.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Keys 0 to 3 have matching quotes, which go, while spaces inside them stay. Keys 4 to 7 keep
    // theirs: unclosed, mismatched, not around the whole value, or a single character that cannot
    // be both opening and closing quote.
    f.write(cp1251::encode("[События]\r\n"
                           "0=\"ВЗЯТ\"\r\n"
                           "1 = 'СНЯТ'\r\n"
                           "2=\"  С ПРОБЕЛАМИ \"\r\n"
                           "3=\"\"\r\n"
                           "4=\"НЕ ЗАКРЫТА\r\n"
                           "5=\"РАЗНЫЕ'\r\n"
                           "6=ВНУТРИ \"КАВЫЧКИ\"\r\n"
                           "7=\"\r\n"));
    f.close();
    const QStringList expected = {"ВЗЯТ",         "СНЯТ",      "  С ПРОБЕЛАМИ ",     "",
                                  "\"НЕ ЗАКРЫТА", "\"РАЗНЫЕ'", "ВНУТРИ \"КАВЫЧКИ\"", "\""};
    const auto section = ini::readSection(path, "события");
    ASSERT_EQ(section.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(section[i].first, QString::number(i));
        EXPECT_EQ(section[i].second, expected[i]) << i;
        EXPECT_EQ(ini::readString(path, "События", QString::number(i)), expected[i]) << i;
    }

    // What reading would change is written so that it reads back as it was.
    for (const QString& value : {QString("\"ВЗЯТ\""), QString(" края "), QString("'")}) {
        // The first pass creates the section and the later ones overwrite the same key, so each
        // value replaces one of another form.
        ASSERT_TRUE(ini::writeString(path, "Другая", "Ключ", value));
        EXPECT_EQ(ini::readString(path, "Другая", "Ключ"), value);
    }
}

TEST(IniFile, TheFirstOfTwoEqualKeysWins) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("MyIPAddr.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The key repeats in another case, then again in a second section of the same name; both
    // repeats are passed over.
    f.write("[IP]\r\nMyIPAddress=192.0.2.1\r\nmyipaddress=192.0.2.2\r\n[ip]\r\n"
            "MyIPAddress=192.0.2.3\r\n");
    f.close();
    EXPECT_EQ(ini::readString(path, "IP", "MyIPAddress"), "192.0.2.1");
}

TEST(IniFile, RefusesAValueTheFileCannotHold) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("MyIPAddr.ini");
    // These characters have no place in Windows-1251, so the write is refused before a file is
    // created.
    EXPECT_FALSE(ini::writeString(path, "IP", "MyIPAddress", "日本"));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
