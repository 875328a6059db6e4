// The built-in catalogue of the 256 event texts and the optional files that
// replace some of them ("Informer.ini", "Surgard.ini").
#pragma once

#include <QString>
#include <QStringList>

namespace events {

constexpr int kEventCount = 256;

// The 256 built-in texts; position 0 is "[Нет]", position p stands for event code p - 1.
const QStringList& eventTable();

// The 256 entries of an event list: "[Нет]" first, then for event code j = 0..254 the
// text of key j in section "События" of the settings file at path, or the built-in text
// where the key (or the whole file) is missing.
QStringList loadEventList(const QString& settingsFilePath);

} // namespace events
