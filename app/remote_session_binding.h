// Remote mode in the window: "Дистанционно" shows its controls in their order and starts
// the exchange server, "Из прибора" and "Запись" take the road over GPRS while it is
// ticked, "Файл прошивки" lists the HEX files and "Обновить прошивку" updates a panel's
// firmware. The sessions and the panel session are the programmer's (session/programmer.h);
// the panel session takes the sessions' road while remote mode is on: this binding hands
// them to it and shows how an update ended. While a session waits for its panel,
// the commands that would start another one are disabled.
#pragma once

#include "session/panel_session.h"
#include "session/remote_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class ExchangeServerBinding;
class MainWindow;
class Programmer;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class RemoteSessionBinding : public QObject {
    Q_OBJECT
public:
    // exchange: the server's part of "Дистанционно", switched in this binding's order.
    RemoteSessionBinding(MainWindow& window, Programmer& programmer,
                         ExchangeServerBinding& exchange);
    // A session that still waits ends before the controls go.
    ~RemoteSessionBinding() override;

    ExchangeServerBinding& exchange() { return exchange_; }
    RemoteSessions& sessions() { return sessions_; }

    // The handler of "Дистанционно".
    void remoteClick(bool on);
    // Refills "Firmware" from the folder Firmware ("[Нет]" first, selected).
    void fillFirmwareList();
    // "Обновить прошивку"; runs until the update ends.
    QCoro::Task<> nextGenClick();

    static QString noFileItem() { return QStringLiteral("[Нет]"); }

private:
    // Disables the session commands while a session runs; enables each as its own
    // rule says afterwards.
    void setSessionRunning(bool running);
    // The panel session goes first when the window goes.
    bool sessionRunning() const { return panel_ && panel_->gprsBusy(); }
    bool panelPortOpen() const { return panel_ && panel_->portOpen(); }
    void firmwareChange();

    MainWindow& window_;
    QPointer<PanelSession> panel_;
    ExchangeServerBinding& exchange_;
    RemoteSessions& sessions_;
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
