// How an operation on a device ended and what it tells the user: the status line, a
// box (its kind, its text, the control it points at), and the line that tells the
// port was closed because its device failed. Every front shows it with present().
#pragma once

#include <QString>

class Effects;

struct Outcome {
    enum class Result {
        Done,
        Failed,
        Ended, // closed, cancelled, or refused by the gate: see info
    };
    enum class Box {
        Error,  // an error box
        Inform, // an information box
    };
    // How much of an outcome a front shows.
    enum class Lines {
        Status,     // the status line without the reason, the box, the closed port
        WithReason, // the same with the reason after the status line
        Fewest,     // a failure in the fewest lines: the box's text, or else the status
                    // line with its reason; then the closed port
    };

    Result result = Result::Ended;
    QString info;  // the status line; empty leaves it as it is
    QString error; // the box's text; empty for none
    Box box = Box::Error;
    QString focus;  // the control the box is about (its object name); empty for none
    QString reason; // why the port did not open, for a front that has room for it
    // The device failed: the port is closed, and this line tells so (after info).
    QString closed;

    bool done() const { return result == Result::Done; }
    bool portLost() const { return !closed.isEmpty(); }
    // info followed by the reason, where there is one.
    QString fullText() const {
        return reason.isEmpty() ? info : info + QStringLiteral(": ") + reason;
    }
    // What it tells in one line (a journal keeps it): the box's text, or else info
    // with its reason.
    QString summary() const { return error.isEmpty() ? fullText() : error; }
    // A refusal shown in an error box about control.
    static Outcome refusal(const QString& text, const QString& control = QString()) {
        Outcome o;
        o.result = Result::Failed;
        o.error = text;
        o.focus = control;
        return o;
    }
};

// Shows what the outcome tells, in its order: the status line, the box (and the control
// it is about), the line of the closed port.
void present(const Outcome& outcome, Effects& effects,
             Outcome::Lines lines = Outcome::Lines::Status);
