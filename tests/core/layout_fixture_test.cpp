// Device files of both revisions with a distinct value in every field where the range
// allows, beside the settings they hold, written by hand from the layout: a field read
// from or written to the wrong place shows here, even where a round trip would hide it.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_json.h"
#include "model/settings_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLayout = QStringLiteral(TIRVAL_FIXTURES "/layout/");

QJsonObject expectedSettings(const QString& name) {
    QFile f(kLayout + name + QStringLiteral(".json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray image(const QString& name) {
    const device_file::ReadResult r = device_file::readFirstLine(kLayout + name + ".dev");
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.firstLine;
}

std::string text(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

class LayoutFixture : public ::testing::TestWithParam<const char*> {
protected:
    QTemporaryDir home;
};

TEST_P(LayoutFixture, DecodesToTheSettingsWrittenBeside) {
    SettingsModel model(home.path());
    ASSERT_EQ(image::decodeInto(model, image(GetParam())), QString());
    const QJsonObject got = settings_json::toJson(model.settings());
    const QJsonObject expected = expectedSettings(GetParam());
    ASSERT_EQ(got.keys(), expected.keys());
    for (const QString& key : expected.keys())
        EXPECT_EQ(text(got[key]), text(expected[key])) << key.toStdString();
}

TEST_P(LayoutFixture, EncodesBackByteForByte) {
    const QByteArray file = image(GetParam());
    const QJsonObject expected = expectedSettings(GetParam());
    const QString date = expected[QLatin1String("When")].toString();

    // The decoded image written again.
    SettingsModel decoded(home.path());
    ASSERT_EQ(image::decodeInto(decoded, file), QString());
    image::EncodeResult r = image::encode(decoded.settings(), date);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.toStdString(), file.toStdString());

    // The settings written beside, encoded without the decoder's help.
    SettingsModel fromJson(home.path());
    ASSERT_EQ(settings_json::apply(fromJson, expected), QString());
    r = image::encode(fromJson.settings(), date);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.toStdString(), file.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Revisions, LayoutFixture, ::testing::Values("revision1", "revision0"));

} // namespace
