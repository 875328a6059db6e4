// The page "Управление": the panel addressed by SMS, the device folder look-ups, the
// command buttons and the display of the panel's status.
#pragma once

#include <QHash>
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
    // "Пакетное программирование…", and the line that says why the page's commands
    // rest while a batch runs.
    QPushButton* batchButton() const { return batchButton_; }
    QLabel* batchNote() const { return batchNote_; }
    QWidget* commandsBox() const { return commandsBox_; }
    QPlainTextEdit* textSms() const { return textSms_; }

    // The panel addressed ("Прибор") and the look-ups of the device folder.
    struct Address {
        QSpinBox* objNum;    // ObjNum2
        QSpinBox* startCode; // StartCode2
        QLineEdit* country;  // Country2
        QLineEdit* sim;      // SimCard2
        QComboBox* objName;  // ObjName2
        QPushButton* findSim;
        QPushButton* findSim2;
        QPushButton* findObjectBySim;
        QPushButton* changeBaseDir;
    };
    // The command buttons ("Команды"); the administrator's stand in one frame.
    struct Commands {
        QPushButton* statusRequest;
        QPushButton* armDisarm;
        QPushButton* switchOn;
        QPushButton* switchOff;
        QWidget* admPanel;
        QPushButton* lockDevice;
        QPushButton* unlockDevice;
        QPushButton* disableProg;
        QPushButton* enableProg;
        QPushButton* resetDevice;
        QSpinBox* zone; // Z_Bypass
        QPushButton* bypass;
        QPushButton* disableBypass;
    };
    // The panel's status ("Состояние прибора").
    struct Status {
        LampWidget* green;
        LampWidget* light;
        LampWidget* zones[16]; // Bulb1..Bulb16
        QWidget* siren;
        QLabel* version; // Version2
        QPushButton* saveStatus;
        QPushButton* loadStatus;
    };
    const Address& address() const { return address_; }
    const Commands& commands() const { return commands_; }
    const Status& status() const { return status_; }
    // The status text numbered n (Label65 ... Label74), null for another number.
    QLabel* statusText(int n) const { return statusTexts_.value(n); }

private:
    QWidget* buildAddress();
    QWidget* buildCommands();
    QWidget* buildStatus();

    QGridLayout* statusGrid_ = nullptr;
    QLayout* statusTextColumn_ = nullptr;
    QLayout* zoneLamps_ = nullptr;

    QLineEdit* baseDir_;
    QPushButton* batchButton_;
    QLabel* batchNote_;
    QWidget* commandsBox_ = nullptr;
    QPlainTextEdit* textSms_;
    Address address_{};
    Commands commands_{};
    Status status_{};
    QHash<int, QLabel*> statusTexts_;
};
