// The checks before writing: one routine that decides whether a write of the
// settings (by cable, by GPRS, with a firmware update) may go on.
#pragma once

#include "common/later.h"

#include <QString>

#include <functional>

class SettingsModel;
class Effects;
struct Settings;

namespace checks {

struct Context {
    bool remote = false;   // "Дистанционно" is ticked
    bool portOpen = false; // a panel port is open
};

// What the checks come to next.
struct Step {
    enum Kind {
        Pass,   // every check passed: the write may go on
        Refuse, // a check refused: text (none after a No), the control at fault
        Ask,    // a question: text; No refuses and points at control
    };
    Kind kind = Pass;
    QString text;
    QString control; // the control it is about, by name; empty when none
    int row = -1;    // the cell of a table, where given
    int column = -1;
    bool alsoInfo = false; // the refusal's text stands in the status line too
};

// The checks in their order, one step at a time, so that a question waits for its
// answer without holding anything up: next() runs them up to the first refusal,
// question or their end; after a question, next(answer) goes on. Writes the entries
// that passed the phone rule back into the model as it goes.
class Checker {
public:
    Checker(SettingsModel& model, const Context& context);
    Step next(bool answer = true);

private:
    Settings& settings_;
    Context context_;
    int stage_ = 0;
    bool asked_ = false;
    Step question_;
};

// Runs the checks through effects (error boxes, Yes/No questions, the status line, the
// control at fault); the first refusal ends them. done gets true when the write may go
// on: at once where the questions are answered at once, else when the last is answered.
void checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects,
                        std::function<void(bool)> done);
// The same, awaited in a coroutine.
Later<bool> checkBeforeWriting(SettingsModel& model, const Context& context, Effects& effects);

} // namespace checks
