// "Порт модема" (Port_M) bound to the modem port: choosing a real port opens it and
// says so in the status line; "[Не выбран]" leaves an open port open. The later
// remote features reach the modem through modem().
#pragma once

#include "gsm/modem_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class Effects;
class MainWindow;
class QComboBox;

class ModemPortBinding : public QObject {
    Q_OBJECT
public:
    explicit ModemPortBinding(MainWindow& window);
    // The modem's exchanges end while the window is still here.
    ~ModemPortBinding() override { modem_.close(); }

    ModemPort& modem() { return modem_; }
    // A new entry chosen in "Порт модема"; runs until the port is open (or not).
    QCoro::Task<> portMChange(QString entry);

private:
    Effects& effects_;
    QComboBox* portM_ = nullptr;
    ModemPort modem_;
};
