// Device files: names, writing whole, reading the first line, restoring into the model.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "support/script_effects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs device_file against real files in a temporary folder: names built from two numbers, images
// written and restored, and inputs that must be refused. The fixture gives a test its own home
// folder, a SettingsModel on it and a ScriptEffects that collects the messages shown. Tests put
// bytes at path(), through device_file::write or writeRaw, then let restoreFromFile fill the model
// or refuse with a message.
TEST(DeviceFile, Names) {
    // The second number is padded with zeros to five digits and the first is left as it is: 7 and
    // 5 give 7_00005.
    EXPECT_EQ(device_file::fileName(1, 1001), "1_01001.dev");
    EXPECT_EQ(device_file::fileName(1, 32500), "1_32500.dev");
    EXPECT_EQ(device_file::fileName(7, 5), "7_00005.dev");
}

struct RestoreTest : ::testing::Test {
    QTemporaryDir home;
    // Built from home's path, so home must stay declared above it: members are initialised in
    // declaration order.
    SettingsModel model{home.path()};
    ScriptEffects effects;
    QString path() { return device_file::path(home.path(), 1, 1001); }
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(device_file::folder(home.path()));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(RestoreTest, WrittenFileIsImageAndCrLf) {
    Settings s = model.settings();
    s.objName = QStringLiteral("Склад №2");
    const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.2026"));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(device_file::write(path(), r.image), QString()) << "creates the Device folder";
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The line end takes 2 of these bytes, which leaves 1051 for the image.
    EXPECT_EQ(bytes.size(), 1053);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The literal is split because a hex escape takes in all hex digits after it: unsplit, B9 and
    // the 2 would become one escape.
    EXPECT_TRUE(bytes.contains("\xD1\xEA\xEB\xE0\xE4 \xB9"
                               "2^"))
        << "Windows-1251 on disk";

    ASSERT_TRUE(device_file::restoreFromFile(model, effects));
    EXPECT_EQ(model.settings().objName, s.objName);
    EXPECT_TRUE(effects.shown.isEmpty());
}

TEST_F(RestoreTest, OnlyTheFirstLineCounts) {
    Settings s = model.settings();
    s.apn = QStringLiteral("internet");
    const QByteArray img = image::encode(s, QStringLiteral("1.1.26")).image;
    writeRaw(img + "\r\nanything else\r\n");
    ASSERT_TRUE(device_file::restoreFromFile(model, effects));
    EXPECT_EQ(model.settings().apn, "internet");
    writeRaw(img + "\n");
    EXPECT_TRUE(device_file::restoreFromFile(model, effects)) << "a bare LF ends the line too";
}

TEST_F(RestoreTest, ReadsNoMoreThanTheLongestImageHolds) {
    const QByteArray img = image::encode(model.settings(), QStringLiteral("1.1.26")).image;
    writeRaw(img + "\r\n");
    QFile f(path());
    // Zero bytes now follow the line end, so the first line must still equal the image exactly.
    ASSERT_TRUE(f.resize(64 * 1024 * 1024)) << "padded, sparse on disk";
    EXPECT_EQ(device_file::readFirstLine(path()).firstLine, img);

    ASSERT_TRUE(f.remove());
    writeRaw("");
    ASSERT_TRUE(f.resize(64 * 1024 * 1024)) << "no line end at all";
    const device_file::ReadResult r = device_file::readFirstLine(path());
    EXPECT_LE(r.firstLine.size(), device_file::kMaxReadBytes);
    EXPECT_FALSE(device_file::restoreFromFile(model, effects));
}

TEST_F(RestoreTest, RefusalsChangeNothing) {
    model.data().objName = QStringLiteral("Прежнее");
    const Settings before = model.settings();
    EXPECT_FALSE(device_file::restoreFromFile(model, effects));
    EXPECT_EQ(effects.shown,
              QStringList{"error: Параметры программирования прибора 1_01001 не найдены"});

    // Both short lines have the wrong size, but 0401 is refused for its version: the version is
    // compared before the size. 0501 passes that comparison and fails on its length.
    const struct {
        QByteArray content;
        const char* message;
    } cases[] = {
        {"", "пуст"},
        {"0501\r\n", "Несоответствие размера данных"},
        {"0401\r\n", "Несоответствие версии прибора 04.01 версии программатора 05.01"},
    };
    for (const auto& c : cases) {
        // Without this, messages from earlier cases would add to the count of one expected below.
        effects.shown.clear();
        writeRaw(c.content);
        EXPECT_FALSE(device_file::restoreFromFile(model, effects)) << c.message;
        ASSERT_EQ(effects.shown.size(), 1);
        EXPECT_TRUE(effects.shown[0].contains(QString::fromUtf8(c.message)))
            << effects.shown[0].toStdString();
        EXPECT_EQ(model.settings(), before);
    }
}

TEST_F(RestoreTest, WriteThatCannotHappenSaysWhy) {
    // A file where the Device folder should be: nothing can be written below it.
    QFile blocker(device_file::folder(home.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString error = device_file::write(path(), "image");
    EXPECT_TRUE(error.contains("Device")) << error.toStdString();
    // Still empty, so the failed write neither filled nor replaced the file in its way.
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);
}

} // namespace
