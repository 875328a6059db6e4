// The JSON form of the settings used by the command line: keys are the names of the
// window's controls, numbered families are arrays (element 0 is control number 1).
#pragma once

#include "model/settings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class SettingsModel;

namespace settings_json {

// The keys of the JSON form, in the order of the window's groups.
QStringList keys();

QJsonObject toJson(const Settings& s);

// Applies obj onto the model as the window would take it: "Protocol" first with the
// reactions of a protocol change, then every other key as given. An unknown key, a
// value of the wrong type or an array of the wrong length is refused: the message is
// returned and the model is left as it was.
QString apply(SettingsModel& model, const QJsonObject& obj);

// A setting outside the range of its control, named; empty when all are in range.
QString rangeError(const Settings& s);

} // namespace settings_json
