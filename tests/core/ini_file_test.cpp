// The small INI files beside the program.
#include "common/cp1251.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(IniFile, ReadsWindows1251AndKeepsOtherLinesOnWrite) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("BaseDirectory.ini");
    EXPECT_EQ(ini::readString(path, "Base", "Directory", "none"), "none") << "missing file";

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251::encode("; комментарий\r\n[Other]\r\nDirectory=не эта\r\n[base]\r\ndirectory = "
                           "C:\\База\\Device\\\r\n"));
    f.close();
    EXPECT_EQ(ini::readString(path, "Base", "Directory"), "C:\\База\\Device\\");
    EXPECT_EQ(ini::readString(path, "Base", "Missing", "x"), "x");

    ASSERT_TRUE(ini::writeString(path, "Base", "Directory", "/srv/панели/"));
    ASSERT_TRUE(ini::writeString(path, "IP", "MyIPAddress", "192.0.2.7"));
    EXPECT_EQ(ini::readString(path, "Base", "Directory"), "/srv/панели/");
    EXPECT_EQ(ini::readString(path, "Other", "Directory"), "не эта");
    EXPECT_EQ(ini::readString(path, "IP", "MyIPAddress"), "192.0.2.7");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(cp1251::encode("; комментарий\r\n")));
}

TEST(IniFile, RefusesAValueTheFileCannotHold) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("MyIPAddr.ini");
    EXPECT_FALSE(ini::writeString(path, "IP", "MyIPAddress", "日本"));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
