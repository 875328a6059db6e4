#include "link/serial_port.h"

#include "link/byte_link.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace serial_port {

namespace {

// The device file of a port: the list knows its ports; a path that it does not list
// (a pseudo-terminal, a device named by its path) is its own file.
QString deviceFile(const QSerialPort& port, const QString& portName) {
    const QString listed = QSerialPortInfo(port).systemLocation();
#ifdef Q_OS_WIN
    (void)portName; // a COM port is known to the list or not at all
    return listed;
#else
    if (!listed.isEmpty() || portName.isEmpty())
        return listed;
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
#endif
}

} // namespace

// What the user reads; the system's own error texts name calls, not causes.
QString reason(QSerialPort::SerialPortError error, bool accessible, const QString& group) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("устройство не найдено");
    case QSerialPort::PermissionError: {
        if (accessible)
            return QStringLiteral("порт занят другой программой");
        const QString lead = QStringLiteral("нет прав доступа к устройству");
#ifdef Q_OS_WIN
        (void)group;
        return lead;
#else
        // A device of the system's own group (or of none) is joined through the group
        // that serial ports have on most systems.
        const QString join =
            group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
        return lead +
               QStringLiteral(": добавьте пользователя в группу %1 и войдите в систему заново")
                   .arg(join);
#endif
    }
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

QString open(ByteLink& link, const QString& portName, int baud) {
    link.detach();
    auto* port = new QSerialPort;
    port->setPortName(portName);
    const bool ok =
        port->open(QIODevice::ReadWrite) && port->setBaudRate(baud) &&
        port->setDataBits(QSerialPort::Data8) && port->setParity(QSerialPort::NoParity) &&
        port->setStopBits(QSerialPort::OneStop) && port->clear(QSerialPort::AllDirections);
    if (!ok) {
        const QFileInfo device(deviceFile(*port, portName));
        const QString text =
            reason(port->error(), device.isReadable() && device.isWritable(), device.group());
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
