// Opening a serial port (or a pseudo-terminal, or any device path) onto a byte link,
// and the reasons a user reads when it cannot be opened or fails in use.
#pragma once

#include <QString>

class ByteLink;

namespace serial_port {

// Opens portName (a name from the port list such as "ttyUSB0", or a device path) at
// baud, 8 data bits, no parity, 1 stop bit, both buffers cleared, and attaches it to
// link, whose waits then end with Failed if the device goes away. Returns an empty
// text on success, else the reason the port could not be opened, in words a user
// understands.
QString open(ByteLink& link, const QString& portName, int baud);

} // namespace serial_port
