// Whether the settings hold edits that were neither read from a panel, written, nor
// loaded from a file: such edits exist nowhere else, so the window asks before a read
// or the close would lose them.
#pragma once

#include "model/settings_model.h"

class UnsavedEdits {
public:
    // The settings as they stand count as kept (a fresh window's defaults).
    explicit UnsavedEdits(const SettingsModel& model) : model_(model), kept_(model.settings()) {}

    // The settings were just read from a panel, written or loaded from a file.
    void markKept() { kept_ = model_.settings(); }
    // An edit that was undone again is no edit.
    bool any() const { return !(model_.settings() == kept_); }

private:
    const SettingsModel& model_;
    Settings kept_;
};
