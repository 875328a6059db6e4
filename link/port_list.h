// The serial ports of the computer as the port lists show them.
#pragma once

#include <QString>
#include <QStringList>

namespace port_list {

// The entry that stands for no port.
QString noPortEntry(); // "[Не выбран]"

// "[Не выбран]" first, then one entry per serial port: its name, a blank, its description.
QStringList entries();

// The port name of an entry ("ttyUSB0 USB Serial" gives "ttyUSB0"); empty for "[Не выбран]".
QString portName(const QString& entry);

} // namespace port_list
