/*
 * Holds the panel settings being edited and changes them together with whatever must follow from
 * an edit. Edits write to s_ and then end in notifyChanged(), which compares s_ with shown_, the
 * record last announced, and emits changed() with just the difference. Reactions call one another,
 * so one protocol change may emit several times as its steps complete. Code that writes through
 * data() has to call notifyChanged() itself, or the edit waits for the next announcement.
 */
#include "model/settings_model.h"

#include "events/event_table.h"
#include "model/settings_table.h"

#include <QDir>

#include <algorithm>

int imageSizeTable(int revision) {
    const int length = settings_table::imageLength(revision);
    // An unknown revision stays 0 instead of becoming 2, so a caller can tell it apart; revision 1
    // gives 1051 + 2 = 1053.
    return length > 0 ? length + 2 : 0;
}

QString channelName(int index) {
    if (index >= 0 && index < 8)
        return QStringLiteral("GPRS%1").arg(index + 1);
    return QStringLiteral("SMS");
}

namespace {

// The events that a freshly loaded catalogue selects.
void selectDefaultEvents(Settings& s) {
    for (const std::string_view key : {"Alarm", "Restore"}) {
        const settings_table::Setting& row = settings_table::find(key);
        for (int n = 0; n < row.controls; ++n)
            row.setNumber(s, n, row.defaultAt(n));
    }
}

} // namespace

// Members initialise in their declared order, s_ before shown_, so the two start equal and the
// starting state is not announced; a listener reads it from settings().
SettingsModel::SettingsModel(const QString& programFolder, QObject* parent)
    : QObject(parent), programFolder_(programFolder), s_(freshSettings(programFolder)), shown_(s_) {
}

Settings SettingsModel::freshSettings(const QString& programFolder) {
    Settings s;
    s.eventTexts =
        events::loadEventList(QDir(programFolder).filePath(QStringLiteral("Informer.ini")));
    selectDefaultEvents(s);
    return s;
}

void SettingsModel::replace(const Settings& s) {
    s_ = s;
    notifyChanged();
}

void SettingsModel::notifyChanged() {
    const settings_table::Changes changes = settings_table::Changes::between(shown_, s_);
    if (!changes.any())
        return;
    // Stored before the signal goes out: a slot that edits the model again from within changed()
    // then compares against this state, and only its own edit is announced.
    shown_ = s_;
    Q_EMIT changed(changes);
}

void SettingsModel::setProtocol(Protocol p) {
    if (s_.protocol == p)
        return;
    s_.protocol = p;
    applyProtocolReactions();
}

void SettingsModel::applyProtocolReactions() {
    if (s_.protocol == Protocol::Surgard) {
        for (QString& d : s_.dtmfNum)
            d.clear();
        resetSendOrder();
        // Has to follow resetSendOrder(), which has just written "SMS" into this row.
        s_.sendOrder[8].clear();
        loadEventList(QStringLiteral("Surgard.ini"));
    } else {
        resetSendOrder();
        loadEventList(QStringLiteral("Informer.ini"));
    }
    notifyChanged();
}

void SettingsModel::loadEventList(const QString& fileName) {
    s_.eventTexts = events::loadEventList(QDir(programFolder_).filePath(fileName));
    // Alarm and Restore hold positions in the event list, so positions chosen in the old list need
    // not fit the new one; the user's selections give way to the defaults.
    selectDefaultEvents(s_);
    notifyChanged();
}

void SettingsModel::resetSendOrder() {
    for (int r = 0; r < Settings::kSendOrderRows; ++r)
        s_.sendOrder[r] = channelName(r);
    notifyChanged();
}

void SettingsModel::setLamp(int index, bool on) {
    if (index < 0 || index >= Settings::kZones || s_.lamp[index] == on)
        return;
    s_.lamp[index] = on;
    if (on) {
        s_.relay.fill(false);
        s_.relayDisabled = true;
        for (Fob& f : s_.fobs)
            f.relay = false;
    } else if (std::none_of(s_.lamp.begin(), s_.lamp.end(), [](bool b) { return b; })) {
        // Board mode ends with the last lamp: with lamps 0 and 1 on, switching off 0 leaves it in
        // force, switching off 1 then ends it. Relay marks cleared earlier do not come back.
        s_.relayDisabled = false;
    }
    notifyChanged();
}

// The spin button steps through 0 and 3..10. A value that only an image can hold (1, 2,
// above 10) steps into that range, never further out of it.
void SettingsModel::ignoreUp() {
    const int m = s_.ignoreMinutes;
    if (m >= 10)
        return;
    setIgnoreMinutes(m < 3 ? 3 : m + 1);
}

void SettingsModel::ignoreDown() {
    const int m = s_.ignoreMinutes;
    if (m == 0)
        return;
    // Traced: 12 gives min(11, 10) = 10, 4 gives 3, and 3, 2 or 1 give 0.
    setIgnoreMinutes(m <= 3 ? 0 : std::min(m - 1, 10));
}

void SettingsModel::setIgnoreMinutes(int minutes) {
    s_.ignoreMinutes = minutes;
    notifyChanged();
}

QString SettingsModel::ignoreLabel(int minutes) {
    return minutes == 3 || minutes == 4 ? QStringLiteral("минуты") : QStringLiteral("минут");
}

int SettingsModel::itemUp(int row) {
    if (row < 1 || row >= Settings::kSendOrderRows)
        return row;
    std::swap(s_.sendOrder[row - 1], s_.sendOrder[row]);
    notifyChanged();
    return row - 1;
}

void SettingsModel::clearCode(int index, bool all) {
    if (all) {
        for (QString& c : s_.code)
            c.clear();
    } else if (index >= 0 && index < Settings::kRadioCodes) {
        s_.code[index].clear();
    }
    notifyChanged();
}

void SettingsModel::setNumber(const settings_table::Setting& setting, int index, int value) {
    if (!setting.setNumber || index < 0 || index >= setting.controls)
        return;
    // Compared by address, so setting must be the table's own row; a copy would skip the lamp and
    // protocol reactions.
    if (&setting == &settings_table::find("Lamp"))
        return setLamp(index, value != 0);
    if (&setting == &settings_table::find("Protocol"))
        return setProtocol(Protocol(value));
    setting.setNumber(s_, index, value);
    notifyChanged();
}

void SettingsModel::setText(const settings_table::Setting& setting, int index,
                            const QString& text) {
    if (!setting.setText || index < 0 || index >= setting.controls)
        return;
    setting.setText(s_, index, text);
    notifyChanged();
}

void SettingsModel::deleteKey(int row) {
    auto& keys = s_.keys;
    if (row == Settings::kMasterRow) {
        keys[row].clear();
    } else if (row >= 0 && row < Settings::kMasterRow) {
        // The range stops before kMasterRow, so the master key stays put. Deleting row 2 moves 3
        // to 2, 4 to 3 and so on; the last ordinary row is then cleared because moving leaves its
        // content unspecified.
        std::move(keys.begin() + row + 1, keys.begin() + Settings::kMasterRow, keys.begin() + row);
        keys[Settings::kMasterRow - 1].clear();
    } else {
        return;
    }
    notifyChanged();
}

void SettingsModel::clearKeys() {
    for (QString& k : s_.keys)
        k.clear();
    notifyChanged();
}

void SettingsModel::toggleFobMark(int fob, FobMark mark) {
    if (fob < 0 || fob >= Settings::kFobs)
        return;
    Fob& f = s_.fobs[fob];
    if (mark == FobMark::Panic) {
        f.panic = !f.panic;
        if (f.panic)
            f.relay = false;
    } else if (f.relay) {
        // Taking a relay mark off works in board mode as well; only setting one asks
        // relayMarkAllowed().
        f.relay = false;
    } else if (relayMarkAllowed()) {
        f.relay = true;
        f.panic = false;
    }
    notifyChanged();
}

void SettingsModel::deleteFob(int fob) {
    if (fob < 0 || fob >= Settings::kFobs)
        return;
    std::move(s_.fobs.begin() + fob + 1, s_.fobs.end(), s_.fobs.begin() + fob);
    s_.fobs[Settings::kFobs - 1] = Fob{};
    notifyChanged();
}

void SettingsModel::clearFobs() {
    s_.fobs.fill(Fob{});
    notifyChanged();
}
