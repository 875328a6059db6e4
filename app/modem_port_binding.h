// "Порт модема" (Port_M) bound to the modem port: choosing a real port opens it and
// says so in the status line; "[Не выбран]" leaves an open port open. The port is the
// programmer's (session/programmer.h).
#pragma once

#include "gsm/modem_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class Effects;
class MainWindow;
class Programmer;
class QComboBox;

class ModemPortBinding : public QObject {
    Q_OBJECT
public:
    ModemPortBinding(MainWindow& window, Programmer& programmer);

    ModemPort& modem() { return modem_; }
    // A new entry chosen in "Порт модема"; runs until the port is open (or not).
    QCoro::Task<> portMChange(QString entry);

private:
    Effects& effects_;
    QComboBox* portM_;
    ModemPort& modem_;
};
