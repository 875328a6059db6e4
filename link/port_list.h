// The serial ports of the computer as the port lists show them.
#pragma once

#include <QString>
#include <QStringList>

namespace port_list {

// The entry that stands for no port.
QString noPortEntry(); // "[Не выбран]"

// "[Не выбран]" first, then one entry per serial port: its name, a blank, its description;
// then every device path listed in the environment variable TIRVAL_PORTS (separated by
// ":"), such as the pseudo-terminal of a virtual panel, which no port list shows. An
// item "PATH=DESCRIPTION" is shown as "DESCRIPTION (PATH)".
QStringList entries();

// The port name of an entry ("ttyUSB0 USB Serial" gives "ttyUSB0"; a device path stands
// whole, a described one gives its path); empty for "[Не выбран]".
QString portName(const QString& entry);

} // namespace port_list
