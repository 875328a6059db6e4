// The JSON form of the settings as the command line reads it: parsed, applied onto the
// settings of a fresh window and checked against the ranges. A refused object changes
// nothing; an accepted one written out as JSON and applied again gives the same settings.
#include "fuzz_support.h"

#include "image/image_codec.h"
#include "image/settings_json.h"
#include "model/settings_model.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    static SettingsModel model(fuzz::scratch());
    static const Settings fresh = model.settings();
    (void)quiet;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    model.replace(fresh);
    if (!settings_json::apply(model, doc.object()).isEmpty()) {
        FUZZ_CHECK(model.settings() == fresh, QStringLiteral("a refused object changed the model"));
        return 0;
    }
    const Settings applied = model.settings();
    if (!settings_json::rangeError(applied).isEmpty())
        return 0;
    (void)image::encode(applied, QStringLiteral("14.12.2026"));

    model.replace(fresh);
    const QString again = settings_json::apply(model, settings_json::toJson(applied));
    FUZZ_CHECK(again.isEmpty(), again);
    FUZZ_CHECK(model.settings() == applied,
               QString::fromUtf8(QJsonDocument(settings_json::toJson(model.settings())).toJson()));
    return 0;
}
