// Effects for tests: records what was shown and answers questions from a script, at once.
#pragma once

#include "common/effects.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

class ScriptEffects : public Effects {
public:
    // Every entry, as "info: ...", "error: ...", "ask: ...", "inform: ...", "beep: 784 200".
    QStringList shown;
    // Answers for the questions in order; when it runs out, the default answer.
    QList<bool> answers;
    bool defaultAnswer = false;

    // With holdQuestions set, a question stays open until answerHeld() answers it, as a
    // box the user answers later does.
    bool holdQuestions = false;
    QList<Closed> held;
    void answerHeld(bool yes) {
        if (!held.isEmpty())
            held.takeFirst()(yes);
    }

    void info(const QString& t) override { shown << QStringLiteral("info: ") + t; }
    void box(Box kind, const QString& t, Closed closed) override {
        bool answer = true;
        switch (kind) {
        case Box::Error:
            shown << QStringLiteral("error: ") + t;
            break;
        case Box::Inform:
            shown << QStringLiteral("inform: ") + t;
            break;
        case Box::Question:
            shown << QStringLiteral("ask: ") + t;
            if (holdQuestions) {
                held << (closed ? closed : [](bool) {});
                return;
            }
            answer = answers.isEmpty() ? defaultAnswer : answers.takeFirst();
            break;
        }
        if (closed)
            closed(answer);
    }
    void beep(int hz, int ms) override { shown << QStringLiteral("beep: %1 %2").arg(hz).arg(ms); }
    // Every control a refusal pointed at: "DTMFNum2", or "iButtons 3,1" for a cell.
    QStringList pointed;
    void pointAt(const QString& control, int row, int column) override {
        pointed << (row < 0 ? control
                            : QStringLiteral("%1 %2,%3").arg(control).arg(row).arg(column));
    }
    QStringList errors() const {
        return shown.filter(QRegularExpression(QStringLiteral("^error: ")));
    }
};
