// The page "Управление": the panel addressed by SMS, the device folder look-ups, the
// command buttons and the display of the panel's status.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class LampWidget;

class ControlPage : public QWidget {
    Q_OBJECT
public:
    explicit ControlPage(QWidget* parent);
    // Too narrow for the status texts and the zone lamps side by side: the lamps go under
    // the texts, where the page scrolls down rather than across.
    void fitWidth(int width);

    QLineEdit* baseDir() const { return baseDir_; }
    QPlainTextEdit* textSms() const { return textSms_; }

private:
    QWidget* buildAddress();
    QWidget* buildCommands();
    QWidget* buildStatus();

    QGridLayout* statusGrid_ = nullptr;
    QLayout* statusTexts_ = nullptr;
    QLayout* zoneLamps_ = nullptr;

    QLineEdit* baseDir_;
    QPlainTextEdit* textSms_;
};
