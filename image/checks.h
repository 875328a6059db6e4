// The checks before writing: one routine that decides whether a write of the
// settings (by cable, by GPRS, with a firmware update) may go on.
#pragma once

class SettingsModel;
class Effects;

namespace checks {

struct Context {
    bool remote = false;   // "Дистанционно" is ticked
    bool portOpen = false; // a panel port is open
};

// Runs the checks in their order through effects (error boxes, Yes/No questions, the
// status line); the first refusal ends them. Writes the entries that passed the phone
// rule back into the model. True when the write may go on.
bool checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects);

} // namespace checks
