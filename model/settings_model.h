// The settings of the panel that the window shows, with the reactions that keep
// them consistent (protocol change, board mode, ignore minutes, send order, codes).
// The window and the command line change the settings only through these, so both
// behave alike.
#pragma once

#include "model/settings.h"
#include "model/settings_table.h"

#include <QObject>

class SettingsModel : public QObject {
    Q_OBJECT
public:
    // programFolder holds "Informer.ini" and "Surgard.ini" (both optional).
    explicit SettingsModel(const QString& programFolder, QObject* parent = nullptr);

    // The settings of a freshly started window.
    static Settings freshSettings(const QString& programFolder);

    const Settings& settings() const { return s_; }
    // Direct access for edits that have no reaction; call notifyChanged() after them.
    Settings& data() { return s_; }
    void replace(const Settings& s);
    // Announces the settings that differ from those last announced, if any.
    void notifyChanged();
    const QString& programFolder() const { return programFolder_; }

    // Protocol change (a click on "Informer" or "Surgard"): ranges, station phones,
    // send order, event catalogue. Choosing the protocol already in force does nothing.
    void setProtocol(Protocol p);
    // The reactions themselves, also where the protocol stays the same.
    void applyProtocolReactions();

    void loadEventList(const QString& fileName);
    void resetSendOrder();

    // A Lamp box changed: board mode and the zone relays exclude each other.
    void setLamp(int index, bool on);

    // The ignore-minutes spin button.
    void ignoreUp();
    void ignoreDown();
    void setIgnoreMinutes(int minutes);
    static QString ignoreLabel(int minutes); // "минуты" for 3 and 4, else "минут"

    // Moves the channel of row up one place; returns the row to select afterwards.
    int itemUp(int row);

    // Delete in a radio detector field; with all, every one of the nine.
    void clearCode(int index, bool all);

    // A user's edit of control index of a setting, with its reactions (a lamp decides
    // board mode, the protocol its ranges and lists). An edit of a kind the setting does
    // not have, or of a control it does not have, is ignored.
    void setNumber(const settings_table::Setting& setting, int index, int value);
    void setText(const settings_table::Setting& setting, int index, const QString& text);

    // The key table: "Удалить" on a row (the keys below move up; the master key only
    // clears) and "Удалить все". A row outside the table changes nothing.
    void deleteKey(int row);
    void clearKeys();

    // The fob table: a fob's panic or relay mark toggles, the two exclude each other and
    // no relay mark is set in board mode; a fob deleted moves those below it up.
    enum class FobMark { Panic, Relay };
    void toggleFobMark(int fob, FobMark mark);
    void deleteFob(int fob);
    void clearFobs();

    // Whether a fob's relay mark may be set now (never in board mode).
    bool relayMarkAllowed() const { return !s_.relayDisabled; }

Q_SIGNALS:
    // These settings changed since the last announcement.
    void changed(const settings_table::Changes& changes);

private:
    QString programFolder_;
    Settings s_;
    Settings shown_; // as last announced
};
