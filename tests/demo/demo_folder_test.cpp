// The demo's program folder: each device file holds the panel its name says.
#include "demo/demo_folder.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DemoFolder, EachDeviceFileHoldsThePanelItsNameSays) {
    QTemporaryDir home;
    ASSERT_EQ(demo::prepareFolder(home.path(), demo::kFirstServerPort), QString());
    const QDir device(device_file::folder(home.path()));
    const QStringList files = device.entryList({QStringLiteral("*.dev")}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    QSet<int> revisions;
    bool virtualPanel = false;
    for (const QString& name : files) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(\\d)_(\\d{5})\\.dev$")).match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        const device_file::ReadResult r = device_file::readFirstLine(device.filePath(name));
        ASSERT_TRUE(r.ok()) << name.toStdString() << ": " << r.error.toStdString();
        SettingsModel panel(home.path());
        ASSERT_EQ(image::decodeInto(panel, r.firstLine), QString()) << name.toStdString();
        EXPECT_EQ(panel.settings().startCode, m.captured(1).toInt()) << name.toStdString();
        EXPECT_EQ(panel.settings().objNum, m.captured(2).toInt()) << name.toStdString();
        revisions << panel.settings().layoutRevision;
        virtualPanel |= panel.settings().startCode == demo::kStartCode &&
                        panel.settings().objNum == demo::kObject;
    }
    EXPECT_EQ(revisions, (QSet<int>{0, 1}));
    EXPECT_TRUE(virtualPanel) << "the virtual installation's panel has its device file";
}

} // namespace
