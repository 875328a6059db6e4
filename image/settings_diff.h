// What differs between two records of settings, setting by setting, named as the window
// labels them: the answer to "what did we change on this panel?".
#pragma once

#include "model/settings.h"
#include "model/settings_table.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace settings_diff {

struct Difference {
    const settings_table::Setting* setting = nullptr;
    int index = -1; // the control of a family, from 0; -1 for a single setting
    QString label;  // "Объект", "Тел. управления 3"
    QString a;      // the values as the window shows them
    QString b;
    QJsonValue jsonA; // the values as in the JSON form
    QJsonValue jsonB;

    QString key() const;
};

// Every setting that differs between a and b, in the order of the settings table: the
// settings of the JSON form (the version and the date of the image too), and the fobs'
// flags. What only follows from others (the board mode) is not repeated. Between
// records of two layout revisions, only what the images of both revisions carry.
QList<Difference> between(const Settings& a, const Settings& b);

// The settings of the device file at path (its first line decoded onto a freshly
// started window's settings of programFolder) against panel; nothing when the file
// does not exist or cannot be decoded.
std::optional<QList<Difference>> againstFile(const QString& path, const Settings& panel,
                                             const QString& programFolder);

// One line per difference: label, a, b, separated by TAB.
QStringList lines(const QList<Difference>& differences);
// A list of {"key", "index" (from 1, absent for a single setting), "label", "a", "b"}.
QJsonArray toJson(const QList<Difference>& differences);

} // namespace settings_diff
