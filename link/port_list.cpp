#include "link/port_list.h"

#include <QSerialPortInfo>

namespace port_list {

QString noPortEntry() {
    return QStringLiteral("[Не выбран]");
}

QStringList entries() {
    QStringList out{noPortEntry()};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out << (info.portName() + QLatin1Char(' ') + info.description()).trimmed();
    const QString extra = qEnvironmentVariable("TIRVAL_PORTS");
    for (const QString& path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out << path.trimmed();
    return out;
}

QString portName(const QString& entry) {
    if (entry == noPortEntry())
        return QString();
    if (entry.startsWith(QLatin1Char('/'))) // a device path, blanks and all
        return entry;
    return entry.section(QLatin1Char(' '), 0, 0);
}

} // namespace port_list
