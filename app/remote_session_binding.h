// Remote mode in the window: "Дистанционно" shows its controls in their order and starts
// the exchange server, "Из прибора" and "Запись" take the road over GPRS while it is
// ticked, "Файл прошивки" lists the HEX files and "Обновить прошивку" updates a panel's
// firmware. The sessions are the engine's (remote/remote_session.h); this binding only
// starts them with the window's address and shows how they ended. While a session waits
// for its panel, the commands that would start another one are disabled.
#pragma once

#include "app/exchange_server_binding.h"
#include "link/panel_port.h"
#include "remote/remote_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class MainWindow;
class ModemPortBinding;
class PanelLinkBinding;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class RemoteSessionBinding : public QObject, public RemoteRoad {
    Q_OBJECT
public:
    RemoteSessionBinding(MainWindow& window, ModemPortBinding& modem, PanelLinkBinding& panel);
    // A session that still waits ends before the controls go.
    ~RemoteSessionBinding() override;

    ExchangeServerBinding& exchange() { return *exchange_; }
    RemoteSessions& sessions() { return sessions_; }

    // The handler of "Дистанционно".
    void remoteClick(bool on);
    // Refills "Firmware" from the folder Firmware ("[Нет]" first, selected).
    void fillFirmwareList();
    // "Обновить прошивку"; runs until the update ends.
    QCoro::Task<> nextGenClick();

    // The road of "Из прибора" and "Запись" while remote mode is on.
    QCoro::Task<PanelOutcome> read() override;
    QCoro::Task<PanelOutcome> write() override;

    static QString noFileItem() { return QStringLiteral("[Нет]"); }

private:
    RemoteSessions::Call call() const;
    // Disables the session commands while a session runs; enables each as its own
    // rule says afterwards.
    void setSessionRunning(bool running);
    void firmwareChange();

    MainWindow& window_;
    PanelLinkBinding& panel_;
    ExchangeServerBinding* exchange_;
    RemoteSessions sessions_;
    bool running_ = false;
    QPointer<QCheckBox> remote_;
    QPointer<QComboBox> ipRemote_;
    QPointer<QComboBox> firmware_;
    QPointer<QPushButton> nextGen_;
    QPointer<QPushButton> fromDevice_;
    QPointer<QPushButton> writeData_;
    QPointer<QLabel> objectLabel_;
    QList<QPointer<QWidget>> addressControls_;  // IP_Remote, Label29, Port_M, Label28
    QList<QPointer<QWidget>> firmwareControls_; // NextGen, Firmware, Label60
};
