#include "link/port_list.h"

#include <QSerialPortInfo>

namespace port_list {

QString noPortEntry() {
    return QStringLiteral("[Не выбран]");
}

namespace {

struct Extra {
    QString path;
    QString entry; // as the list shows it
};

// The items of TIRVAL_PORTS: "PATH" shown as it stands, "PATH=DESCRIPTION" shown as
// "DESCRIPTION (PATH)".
QList<Extra> extras() {
    QList<Extra> out;
    const QString extra = qEnvironmentVariable("TIRVAL_PORTS");
    for (const QString& item : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = item.section(QLatin1Char('='), 0, 0).trimmed();
        const QString description = item.section(QLatin1Char('='), 1).trimmed();
        out.append({path, description.isEmpty() ? path : description + " (" + path + ')'});
    }
    return out;
}

} // namespace

QStringList entries() {
    QStringList out{noPortEntry()};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out << (info.portName() + QLatin1Char(' ') + info.description()).trimmed();
    for (const Extra& e : extras())
        out << e.entry;
    return out;
}

QString portName(const QString& entry) {
    if (entry == noPortEntry())
        return QString();
    for (const Extra& e : extras())
        if (e.entry == entry)
            return e.path;
    if (entry.startsWith(QLatin1Char('/'))) // a device path, blanks and all
        return entry;
    return entry.section(QLatin1Char(' '), 0, 0);
}

} // namespace port_list
