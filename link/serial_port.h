// Opening a serial port (or a pseudo-terminal, or any device path) onto a byte link,
// and the reasons a user reads when it cannot be opened or fails in use.
#pragma once

#include <QSerialPort>
#include <QString>

class ByteLink;

namespace serial_port {

// Opens portName (a name from the port list such as "ttyUSB0", or a device path) at
// baud, 8 data bits, no parity, 1 stop bit, both buffers cleared, and attaches it to
// link, whose waits then end with Failed if the device goes away. Returns an empty
// text on success, else the reason the port could not be opened, in words a user
// understands.
QString open(ByteLink& link, const QString& portName, int baud);

// The reason a user reads for error, as QSerialPort reports it: when a port did not
// open, or when its device failed in use. A port that another program holds is refused
// as a permission error too (its lock): when this user may read and write the device
// (accessible), it is busy. Without that right the user is told which group to join:
// group, the device's own, where one other than the system's is named.
QString reason(QSerialPort::SerialPortError error, bool accessible = false,
               const QString& group = QString());

} // namespace serial_port
