// A read session's upload: checked, installed under its own number with the earlier
// file kept as ".old", and loaded into the model.
#include "exchange/upload_install.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "support/script_effects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = exchange::InstallResult::Kind;

// Drives acceptUploadedSettings from a file on disk to the loaded model. A test encodes an image,
// sometimes spoils a few characters of it, writes it as a temporary upload, then checks the result
// kind, the files on disk, the model and the messages collected by effects. Everything lives in
// one temporary home per test, so model, built from home.path(), has to be declared after home.
struct UploadInstall : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    ScriptEffects effects;

    // Only these four values differ from fresh settings. The returned image has no line ending; a
    // test that compares file bytes adds \r\n itself. A failed encode is reported but does not
    // stop the test.
    QByteArray image(int objNum, int startCode, const QString& name,
                     Protocol protocol = Protocol::Informer) {
        Settings s = SettingsModel::freshSettings(home.path());
        s.protocol = protocol;
        s.objNum = objNum;
        s.startCode = startCode;
        s.objName = name;
        const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.26"));
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.image;
    }
    // One file name is reused, so Truncate keeps a longer earlier upload from leaving its tail
    // behind. The file is closed when f goes out of scope, before the caller's install reads it.
    QString upload(const QByteArray& bytes) {
        const QString p = QDir(home.path()).filePath(QStringLiteral("Temp-1.dev"));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }
    // The marker tells a file that cannot be opened from an empty one.
    QByteArray content(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(UploadInstall, InstalledUnderItsOwnNumberAndShown) {
    ASSERT_FALSE(QFileInfo::exists(device_file::folder(home.path())));
    const QByteArray first = image(1500, 2, QStringLiteral("Склад")) + "\r\n";
    const exchange::InstallResult r =
        exchange::acceptUploadedSettings(upload(first), model, effects);
    ASSERT_EQ(r.kind, Kind::Installed) << r.message.toStdString();
    // Start code first, then object number: the reverse of image().
    const QString target = device_file::path(home.path(), 2, 1500);
    EXPECT_EQ(r.target, target);
    EXPECT_EQ(content(target), first) << "the Device folder is created and the upload copied";
    EXPECT_EQ(model.settings().objNum, 1500);
    EXPECT_EQ(model.settings().startCode, 2);
    EXPECT_EQ(model.settings().objName, "Склад");
    EXPECT_FALSE(QFileInfo::exists(device_file::path(home.path(), 1, 1001)));
    EXPECT_TRUE(effects.shown.isEmpty());

    // The same panel again: the first upload becomes ".old", an earlier ".old" goes.
    const QByteArray second = image(1500, 2, QStringLiteral("Склад 2")) + "\r\n";
    ASSERT_EQ(exchange::acceptUploadedSettings(upload(second), model, effects).kind,
              Kind::Installed);
    // Sending the same bytes again moves .old from first to second, which shows that the earlier
    // .old was replaced; the count of 2 below rules out a further backup.
    ASSERT_EQ(exchange::acceptUploadedSettings(upload(second), model, effects).kind,
              Kind::Installed);
    EXPECT_EQ(content(target), second);
    EXPECT_EQ(content(target + ".old"), second);
    EXPECT_EQ(QDir(device_file::folder(home.path())).entryList(QDir::Files).size(), 2);
}

TEST_F(UploadInstall, OutsideTheTickedProtocolsRangeStillShown) {
    // A Surgard panel with object 57 while Informer (1001..32500) is ticked, and an
    // Informer panel with object 500 that no protocol's range allows under Informer.
    ASSERT_EQ(exchange::acceptUploadedSettings(upload(image(57, 3, "S", Protocol::Surgard)), model,
                                               effects)
                  .kind,
              Kind::Installed);
    EXPECT_EQ(model.settings().protocol, Protocol::Surgard);
    EXPECT_EQ(model.settings().objNum, 57);

    // Encoded with 1001, inside Informer's range, and patched afterwards, so the encoder is never
    // given 500.
    const QByteArray informer = image(1001, 4, "I");
    QByteArray low = informer;
    // Characters 4 to 7 hold the object number as four hex digits: 1001 is 03E9, 500 is 01F4.
    low.replace(4, 4, "01F4"); // 500
    ASSERT_EQ(exchange::acceptUploadedSettings(upload(low), model, effects).kind, Kind::Installed);
    EXPECT_EQ(model.settings().protocol, Protocol::Informer);
    EXPECT_EQ(model.settings().objNum, 500);
    EXPECT_EQ(model.settings().startCode, 4);
    EXPECT_TRUE(QFileInfo::exists(device_file::path(home.path(), 4, 500)));
}

TEST_F(UploadInstall, RefusalsReplaceNothing) {
    const QByteArray good = image(1700, 1, "Good");
    const QString existing = device_file::path(home.path(), 1, 1700);
    ASSERT_EQ(device_file::write(existing, good), QString());
    const Settings before = model.settings();

    QByteArray revision1Short = good;
    revision1Short.replace(2, 2, "01");
    revision1Short.truncate(921);
    QByteArray version4 = good;
    version4.replace(0, 4, "0400");
    // Same length as good, so the revision digits alone lead to WrongSize.
    QByteArray revision2 = good;
    revision2.replace(2, 2, "02");
    // 1700 is 06A4, so one digit is spoiled. A bad object number ends as NotAnImage, while the bad
    // field below ends as Refused.
    QByteArray badObject = good;
    badObject.replace(4, 4, "06X4");
    QByteArray badField = good;
    badField.replace(82, 2, "ZZ"); // Autotest_H

    const struct {
        const char* what;
        QByteArray bytes;
        Kind kind;
        const char* shown;
    } cases[] = {
        {"revision 1, 921 characters", revision1Short, Kind::WrongSize,
         "info: Неверный размер данных"},
        {"revision 2", revision2, Kind::WrongSize, "info: Неверный размер данных"},
        {"version 4", version4, Kind::VersionMismatch,
         "error: Несоответствие версии прибора 04.00 версии программатора 05.01"},
        {"no hex header", "hello world", Kind::NotAnImage, nullptr},
        {"empty", "", Kind::NotAnImage, nullptr},
        {"object number not hex", badObject, Kind::NotAnImage, nullptr},
        {"a field not hex", badField, Kind::Refused, nullptr},
    };
    // The cases share one model and one stored file, so a change made by an earlier case would
    // also show in later ones.
    for (const auto& c : cases) {
        effects.shown.clear();
        const exchange::InstallResult r =
            exchange::acceptUploadedSettings(upload(c.bytes), model, effects);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // A null text means silence only for NotAnImage; for Refused the messages are left
        // unchecked.
        if (c.shown) {
            EXPECT_EQ(effects.shown, QStringList{QString::fromUtf8(c.shown)}) << c.what;
        } else if (c.kind == Kind::NotAnImage) {
            EXPECT_TRUE(effects.shown.isEmpty()) << c.what;
        }
        // device_file::write added the line ending to good.
        EXPECT_EQ(content(existing), good + "\r\n") << c.what;
        EXPECT_FALSE(QFileInfo::exists(existing + ".old")) << c.what;
        EXPECT_EQ(model.settings(), before) << c.what;
    }
    EXPECT_EQ(exchange::acceptUploadedSettings(home.filePath("none.dev"), model, effects).kind,
              Kind::NotAnImage);
}

} // namespace
