// The page "Параметры": object identity, general and arming settings, control
// phones, GPRS servers, station SMS numbers, the send order and the key table.
#pragma once

#include "app/model_page.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QToolButton;

class ParametersPage : public ModelPage {
    Q_OBJECT
public:
    ParametersPage(SettingsModel& model, QWidget* parent);

    // The APN box cannot be typed into while the window is printed.
    void setApnTypable(bool typable);

protected:
    void show(const Settings& s) override;

private:
    QWidget* buildIdentity();
    QWidget* buildGeneral();
    QWidget* buildArming();
    QWidget* buildControlPhones();
    QWidget* buildGprs();
    QWidget* buildStationPhones();
    QWidget* buildSendOrder();
    QWidget* buildKeyTable();
    void bindText(QLineEdit* e, QString Settings::*field);

    void itemUpClick();
    void clearAllClick();
    void deleteDallasClick();

    QSpinBox* objNum_;
    QSpinBox* startCode_;
    QLineEdit* objName_;
    QLineEdit* country_;
    QLineEdit* simCard_;
    QLabel* version_;
    QLabel* when_;
    QSpinBox* autotestH_;
    QSpinBox* autotestM_;
    QSpinBox* duration_;
    QCheckBox* jamming_;
    QLabel* ignoreTime_;
    QLabel* ignoreUnit_;
    QRadioButton* dallas_;
    QRadioButton* contactNO_;
    QRadioButton* contactNC_;
    QSpinBox* armDelay_;
    QSpinBox* disarmDelay_;
    QCheckBox* silent_;
    QCheckBox* pendingArm_;
    std::array<QLineEdit*, Settings::kCtrlNums> ctrlNum_{};
    std::array<QCheckBox*, Settings::kAdmins> admin_{};
    std::array<QLineEdit*, Settings::kServers> ipAddr_{};
    std::array<QSpinBox*, Settings::kServers> ipPort_{};
    QComboBox* apn_;
    QCheckBox* forever_;
    QGroupBox* stationBox_;
    std::array<QLineEdit*, Settings::kDtmfNums> dtmfNum_{};
    std::array<QLabel*, Settings::kDtmfNums> dtmfLabel_{};
    QCheckBox* textEvent_;
    QTableWidget* sendOrder_;
    QToolButton* itemUp_;
    QTableWidget* keys_;
    QWidget* keyControls_[5]{};
    QCheckBox* masterKey_;
};
