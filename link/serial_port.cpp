#include "link/serial_port.h"

#include "link/byte_link.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace serial_port {
namespace {

// What the user reads; the system's own error texts name calls, not causes.
QString reason(QSerialPort::SerialPortError e) {
    switch (e) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("устройство не найдено");
    case QSerialPort::PermissionError:
        return QStringLiteral("нет прав доступа к устройству");
    case QSerialPort::OpenError:
        return QStringLiteral("устройство уже открыто");
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError: // what a pulled-out adapter or a gone peer gives
        return QStringLiteral("устройство отключено");
    case QSerialPort::WriteError:
        return QStringLiteral("ошибка записи в устройство");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("устройство не поддерживает нужные настройки линии");
    default:
        return QStringLiteral("устройство не отвечает");
    }
}

} // namespace

QString open(ByteLink& link, const QString& portName, int baud) {
    link.detach();
    auto* port = new QSerialPort;
    port->setPortName(portName);
    const bool ok =
        port->open(QIODevice::ReadWrite) && port->setBaudRate(baud) &&
        port->setDataBits(QSerialPort::Data8) && port->setParity(QSerialPort::NoParity) &&
        port->setStopBits(QSerialPort::OneStop) && port->clear(QSerialPort::AllDirections);
    if (!ok) {
        // A port another program holds is refused as a permission error too (its lock);
        // a device we may read and write is then simply busy.
        const QFileInfo device(QSerialPortInfo(*port).systemLocation());
        const QString text = port->error() == QSerialPort::PermissionError && device.isReadable() &&
                                     device.isWritable()
                                 ? QStringLiteral("порт занят другой программой")
                                 : reason(port->error());
        delete port;
        return text;
    }
    link.attach(port, portName);
    // A device that goes away (an adapter pulled out, the peer of a pseudo-terminal
    // gone) reports a resource error; reads and writes that fail count the same.
    QObject::connect(port, &QSerialPort::errorOccurred, &link,
                     [&link](QSerialPort::SerialPortError e) {
                         if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                             e == QSerialPort::WriteError)
                             link.fail(reason(e));
                     });
    return QString();
}

} // namespace serial_port
