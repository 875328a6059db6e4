// Opening the panel port: a serial port (or a pseudo-terminal, or a device path) at
// 9600 baud, 8 data bits, no parity, 1 stop bit, both buffers cleared.
#pragma once

#include <QString>

class PanelLink;

namespace serial_port {

// Opens portName (a name from the port list such as "ttyUSB0", or a device path) and
// attaches it to link, whose waits then end with Failed if the device goes away.
// Returns an empty text on success, else the reason the port could not be opened.
QString openPanelPort(PanelLink& link, const QString& portName);

} // namespace serial_port
