#include "link/serial_port.h"

#include "link/panel_link.h"

#include <QSerialPort>

namespace serial_port {

QString openPanelPort(PanelLink& link, const QString& portName) {
    link.detach();
    auto* port = new QSerialPort;
    port->setPortName(portName);
    const bool ok =
        port->open(QIODevice::ReadWrite) && port->setBaudRate(QSerialPort::Baud9600) &&
        port->setDataBits(QSerialPort::Data8) && port->setParity(QSerialPort::NoParity) &&
        port->setStopBits(QSerialPort::OneStop) && port->clear(QSerialPort::AllDirections);
    if (!ok) {
        const QString reason = port->errorString();
        delete port;
        return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    }
    link.attach(port, portName);
    // A device that goes away (an adapter pulled out, the peer of a pseudo-terminal
    // gone) reports a resource error; reads and writes that fail count the same.
    QObject::connect(port, &QSerialPort::errorOccurred, &link,
                     [&link, port](QSerialPort::SerialPortError e) {
                         if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                             e == QSerialPort::WriteError)
                             link.fail(port->errorString());
                     });
    return QString();
}

} // namespace serial_port
