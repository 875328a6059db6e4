// The panel's status on the page "Управление": the text labels, the version, the
// lamps with their animation (Timer2, every 200 ms) and the raw text in "TextSMS".
#pragma once

#include "sms/status_lamps.h"

#include <QObject>
#include <QString>

class ControlPage;
class Effects;
class LampWidget;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimer;
class QWidget;

class StatusView : public QObject {
    Q_OBJECT
public:
    // page holds the status controls; timer2 drives the lamps.
    StatusView(ControlPage& page, QTimer* timer2, Effects& effects);

    // The idle look before a command: Timer2 stopped, "SaveStatus" disabled, every
    // lamp grey, the siren hidden. The labels keep what the last status put there.
    void resetStatusDisplay();

    // Shows text as the panel's status: it becomes the status text and fills
    // "TextSMS", then the labels and lamps show it (with the check of the panel's
    // number against "ObjNum2"). A text that is not a status record gets its message
    // and changes nothing; false then.
    bool showStatusText(const QString& text);

    const QString& statusText() const { return statusText_; }
    const status::StatusLamps& lamps() const { return lamps_; }

    // One animation step, as Timer2 takes it.
    void timer2Timer();

private:
    void showStatus(const status::StatusRecord& r);
    void paintLamps();

    ControlPage& page_;
    QTimer* timer2_;
    Effects& effects_;
    status::StatusLamps lamps_;
    QString statusText_;
    LampWidget* light_;
    LampWidget* green_;
    LampWidget* zones_[16];
    QWidget* siren_;
    QPlainTextEdit* textSms_;
    QSpinBox* objNum_;
};
