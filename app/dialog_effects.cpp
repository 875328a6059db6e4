/*
 * Reports to the user through a status line, message boxes and tones. Boxes do not block: box
 * queues a request, openNext shows one at a time, and the caller's callback gets the answer once
 * its box has closed.
 */
#include "app/dialog_effects.h"

#include "app/tone_player.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

DialogEffects::DialogEffects(QWidget* parent, std::function<void(const QString&)> statusLine)
    : parent_(parent), statusLine_(std::move(statusLine)) {}

// Callbacks are dropped uncalled here, unlike in closeBoxes, which answers them.
DialogEffects::~DialogEffects() {
    waiting_.clear();
    openClosed_ = nullptr;
    delete open_.data();
}

void DialogEffects::info(const QString& text) {
    if (statusLine_)
        statusLine_(text);
}

void DialogEffects::box(Box kind, const QString& text, Closed closed) {
    waiting_.push_back({kind, text, std::move(closed)});
    openNext();
}

void DialogEffects::openNext() {
    if (open_ || waiting_.empty())
        return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    // The window's questions carry the information icon, not the question mark.
    const QMessageBox::Icon icon =
        next.kind == Box::Error ? QMessageBox::Critical : QMessageBox::Information;
    const QMessageBox::StandardButtons buttons =
        next.kind == Box::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    auto* box =
        new QMessageBox(icon, QApplication::applicationDisplayName(), next.text, buttons, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    open_ = box;
    openClosed_ = std::move(next.closed);
    const bool question = next.kind == Box::Question;
    QObject::connect(box, &QMessageBox::finished, &context_, [this, box, question] {
        // Boxes without a question report true. A question dismissed without pressing Yes counts
        // as No.
        const bool yes = !question || box->clickedButton() == box->button(QMessageBox::Yes);
        open_ = nullptr;
        // Taken out first, because openNext stores the next box's callback in the same member.
        const Closed closed = std::move(openClosed_);
        openClosed_ = nullptr;
        openNext();
        // Last: whoever waited may go on to close the window, and these effects with it.
        if (closed)
            closed(yes);
    });
    box->open();
}

QMessageBox* DialogEffects::openBox() const {
    return open_;
}

void DialogEffects::closeBoxes() {
    std::deque<Waiting> waiting;
    // Emptied before the open box is rejected, so its finished handler finds nothing further to
    // open.
    waiting.swap(waiting_);
    if (open_)
        open_->reject(); // answered No at once, through finished
    // Boxes never shown are answered in queue order: No for questions, true for the rest.
    for (Waiting& w : waiting)
        if (w.closed)
            w.closed(w.kind != Box::Question);
}

void DialogEffects::beep(int frequencyHz, int durationMs) {
    // The player is created at the first tone and then reused.
    if (!tones_)
        tones_ = std::make_unique<TonePlayer>();
    tones_->play(frequencyHz, durationMs);
}
