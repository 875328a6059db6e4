// Effects of the window: the status line and real message boxes.
#pragma once

#include "common/effects.h"

#include <functional>
#include <memory>

class QWidget;
class TonePlayer;

class DialogEffects : public Effects {
public:
    // statusLine shows one line in "Info".
    DialogEffects(QWidget* parent, std::function<void(const QString&)> statusLine);
    ~DialogEffects() override;
    void info(const QString& text) override;
    void error(const QString& text) override;
    bool ask(const QString& text) override;
    void inform(const QString& text) override;
    void beep(int frequencyHz, int durationMs) override;

private:
    QWidget* parent_;
    std::function<void(const QString&)> statusLine_;
    std::unique_ptr<TonePlayer> tones_; // made at the first beep
};
