#include "app/dialog_effects.h"

#include "app/tone_player.h"

#include <QApplication>
#include <QMessageBox>

DialogEffects::DialogEffects(QWidget* parent, std::function<void(const QString&)> statusLine)
    : parent_(parent), statusLine_(std::move(statusLine)) {}

DialogEffects::~DialogEffects() = default;

void DialogEffects::info(const QString& text) {
    if (statusLine_)
        statusLine_(text);
}

void DialogEffects::error(const QString& text) {
    QMessageBox::critical(parent_, QApplication::applicationDisplayName(), text);
}

bool DialogEffects::ask(const QString& text) {
    // The window's questions carry the information icon, not the question mark.
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}

void DialogEffects::inform(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationDisplayName(), text);
}

void DialogEffects::beep(int frequencyHz, int durationMs) {
    if (!tones_)
        tones_ = std::make_unique<TonePlayer>();
    tones_->play(frequencyHz, durationMs);
}
