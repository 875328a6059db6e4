// What the engine shows to the user and waits for: the status line, an error box,
// a Yes/No question, a beep. The window answers with real dialogs, the command line
// with standard error and its --yes, tests with a script.
//
// A box never runs a loop of its own: it opens and the call returns, so a box left open
// holds no other exchange up. Whoever must wait for the answer (or for the box to be
// closed) awaits it in a coroutine: co_await effects.ask(text).
#pragma once

#include "common/later.h"

#include <QString>

#include <functional>

class Effects {
public:
    enum class Box {
        Error,    // an error box with an OK button
        Inform,   // an information box with an OK button
        Question, // a question with Yes and No
    };
    // Called once, when the box is closed: true for Yes (and for OK).
    using Closed = std::function<void(bool)>;

    virtual ~Effects() = default;
    // One line in the status line ("Info").
    virtual void info(const QString& text) = 0;
    // Opens a box and returns at once; closed, where given, is called when the user has
    // closed it (at once where nobody is there to answer).
    virtual void box(Box kind, const QString& text, Closed closed = {}) = 0;

    void error(const QString& text) { box(Box::Error, text); }
    void inform(const QString& text) { box(Box::Inform, text); }
    // A question, awaited: true for Yes.
    Later<bool> ask(const QString& text) { return boxClosed(Box::Question, text); }
    // A box, awaited until it is closed (a step that must come after it).
    Later<bool> boxClosed(Box kind, const QString& text) {
        return Later<bool>(
            [this, kind, text](Closed closed) { box(kind, text, std::move(closed)); });
    }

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
