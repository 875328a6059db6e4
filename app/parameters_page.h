// The page "Параметры": object identity, general and arming settings, control
// phones, GPRS servers, station SMS numbers, the send order and the key table.
#pragma once

#include "app/model_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class QToolButton;

class QVBoxLayout;

class ParametersPage : public ModelPage {
    Q_OBJECT
public:
    ParametersPage(SettingsModel& model, QWidget* parent);

    // The APN box cannot be typed into while the window is printed.
    void setApnTypable(bool typable);
    // The page gets width pixels: where its four columns need more, the key table moves
    // under the phones.
    void fitWidth(int width);

    QCheckBox* masterKey() const { return masterKey_; } // "Ввести мастер-ключ"
    // The caption of the object number, where a firmware file's wrong checksum shows.
    QLabel* objectLabel() const { return objectLabel_; }

private:
    QVBoxLayout* phonesColumn_ = nullptr;
    QWidget* keyTableBox_ = nullptr;

    QWidget* buildIdentity();
    QWidget* buildGeneral();
    QWidget* buildArming();
    QWidget* buildControlPhones();
    QWidget* buildGprs();
    QWidget* buildStationPhones();
    QWidget* buildSendOrder();
    QWidget* buildKeyTable();
    void itemUpClick();

    QComboBox* apn_;
    QGroupBox* stationBox_;
    QTableWidget* sendOrder_;
    QToolButton* itemUp_;
    QTableWidget* keys_;
    QCheckBox* masterKey_ = nullptr;
    QLabel* objectLabel_ = nullptr;
};
