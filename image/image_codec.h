// The parameter image: a panel's settings as one text of fixed-width fields, in two
// layout revisions (their lengths are the settings table's).
#pragma once

#include "model/settings.h"
#include "model/settings_table.h"

#include <QByteArray>
#include <QString>

class SettingsModel;

namespace image {

constexpr int kRevision1Length = settings_table::imageLength(1);
constexpr int kRevision0Length = settings_table::imageLength(0);

// For a text of exactly 16 characters, its eight character pairs in reverse order;
// any other text unchanged. Its own inverse.
QString reverseKeyBytes(const QString& text);

// Today in the system's short date form, or dd.MM.yyyy where that form is longer
// than the date field holds.
QString todayDateText();
// The version panel's text: "V05.01" for version 5, revision 1.
QString versionText(int version, int revision);

struct EncodeResult {
    QByteArray image; // Windows-1251 bytes
    QString error;    // names the setting that does not fit; empty on success
    bool ok() const { return error.isEmpty(); }
};

// The image of s in the layout of s.layoutRevision (any revision above 0 is laid out
// as revision 1), with dateText in the date field. Refuses, and builds nothing, when
// a setting does not fit its field.
EncodeResult encode(const Settings& s, const QString& dateText);

// The validity rule: the version must be ours and the length must match the
// revision. Returns the refusal message, or an empty text.
QString validityError(const QByteArray& image, int currentRevision);

// Decodes image into the model as restoring it in the window does: the protocol of
// the image first, with its reactions, then every field. The whole image is read
// before anything is applied; a refused image changes nothing. Returns the refusal
// message, or an empty text on success.
QString decodeInto(SettingsModel& model, const QByteArray& image);

} // namespace image
