// Effects of the window: the status line and real message boxes. A box opens without
// a loop of its own (QMessageBox::open), so a box left open holds no exchange up; the
// boxes stand one at a time, in the order they were shown.
#pragma once

#include "common/effects.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;
class TonePlayer;

class DialogEffects : public Effects {
public:
    // statusLine shows one line in "Info".
    DialogEffects(QWidget* parent, std::function<void(const QString&)> statusLine);
    // Boxes still open go without an answer.
    ~DialogEffects() override;
    void info(const QString& text) override;
    void box(Box kind, const QString& text, Closed closed) override;
    void beep(int frequencyHz, int durationMs) override;

    // Closes every box, the one open and those still to come, as No (or OK): the window
    // closes, and whoever waits for an answer ends while the window is still there.
    void closeBoxes();
    // The box open now, if any.
    QMessageBox* openBox() const;

private:
    struct Waiting {
        Box kind;
        QString text;
        Closed closed;
    };
    void openNext();

    QWidget* parent_;
    std::function<void(const QString&)> statusLine_;
    std::unique_ptr<TonePlayer> tones_; // made at the first beep
    std::deque<Waiting> waiting_;
    QPointer<QMessageBox> open_;
    Closed openClosed_; // the answer the open box owes
    QObject context_;   // its connections go with the effects
};
