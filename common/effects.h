// What the engine shows to the user and waits for: the status line, an error box,
// a Yes/No question, a beep. The window answers with real dialogs, the command line
// with standard error and its --yes, tests with a script.
#pragma once

#include <QString>

class Effects {
public:
    virtual ~Effects() = default;
    // One line in the status line ("Info").
    virtual void info(const QString& text) = 0;
    // An error box with an OK button.
    virtual void error(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask(const QString& text) = 0;
    // An information box with an OK button.
    virtual void inform(const QString& text) { info(text); }
    // The control a refusal was about, by its name ("DTMFNum2", "iButtons"), after its
    // message: the window shows its page and puts the focus on it, on the cell of row
    // and column in a table where they are given (-1: not given).
    virtual void pointAt(const QString& control, int row = -1, int column = -1) {
        (void)control;
        (void)row;
        (void)column;
    }
    virtual void beep(int frequencyHz, int durationMs) {
        (void)frequencyHz;
        (void)durationMs;
    }
};
