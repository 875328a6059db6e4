// A device file as the window, the command line, an upload or the folder read it: its
// first line, the validity rule and the decoder of either layout revision. A refused
// image changes nothing; the image of an accepted one decodes to the same settings and
// encodes to the same bytes.
#include "fuzz_support.h"

#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_json.h"
#include "model/settings_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The settings in which a and b differ, by their keys in the JSON form.
QString difference(const Settings& a, const Settings& b) {
    const QJsonObject ja = settings_json::toJson(a);
    const QJsonObject jb = settings_json::toJson(b);
    QStringList keys;
    for (auto it = ja.begin(); it != ja.end(); ++it)
        if (jb.value(it.key()) != it.value())
            keys << it.key() + QStringLiteral(": ") +
                        QString::fromUtf8(QJsonDocument(QJsonArray{it.value(), jb.value(it.key())})
                                              .toJson(QJsonDocument::Compact));
    if (keys.isEmpty())
        keys << QStringLiteral("outside the JSON form (version, revision, date or event texts)");
    return keys.join(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    static SettingsModel model(fuzz::scratch());
    static const Settings fresh = model.settings();
    (void)quiet;

    const device_file::ReadResult line =
        device_file::firstLine(fuzz::bytes(data, size), QStringLiteral("input"));
    if (!line.ok())
        return 0;
    model.replace(fresh);
    if (!image::decodeInto(model, line.firstLine).isEmpty()) {
        FUZZ_CHECK(model.settings() == fresh, QStringLiteral("a refused image changed the model"));
        return 0;
    }
    Settings decoded = model.settings();
    image::EncodeResult encoded = image::encode(decoded, decoded.when);
    if (!encoded.ok())
        return 0;
    // Revision 0 writes "SMS" in the send order as a code that reads back as "leave the
    // row as it is": its images settle after one more round.
    if (decoded.layoutRevision == 0) {
        model.replace(fresh);
        const QString refusal = image::decodeInto(model, encoded.image);
        FUZZ_CHECK(refusal.isEmpty(), refusal);
        decoded = model.settings();
        encoded = image::encode(decoded, decoded.when);
        FUZZ_CHECK(encoded.ok(), encoded.error);
    }
    model.replace(fresh);
    const QString again = image::decodeInto(model, encoded.image);
    FUZZ_CHECK(again.isEmpty(), again);
    FUZZ_CHECK(model.settings() == decoded, difference(model.settings(), decoded));
    const image::EncodeResult twice = image::encode(model.settings(), model.settings().when);
    FUZZ_CHECK(twice.ok() && twice.image == encoded.image, QString::fromLatin1(twice.image));
    return 0;
}
