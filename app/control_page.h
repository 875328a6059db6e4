// The page "Управление": the panel addressed by SMS, the device folder look-ups, the
// command buttons and the display of the panel's status.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class LampWidget;

class ControlPage : public QWidget {
    Q_OBJECT
public:
    explicit ControlPage(QWidget* parent);

    QLineEdit* baseDir() const { return baseDir_; }
    QPlainTextEdit* textSms() const { return textSms_; }

private:
    QWidget* buildAddress();
    QWidget* buildCommands();
    QWidget* buildStatus();

    QLineEdit* baseDir_;
    QPlainTextEdit* textSms_;
};
