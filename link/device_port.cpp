/*
 * Takes a named port through opening, exchanges and loss, on one ByteLink behind one gate.
 * openPort() replaces the device through opener_, and enterGate() admits an exchange. A failed
 * device is closed by closeIfFailed() after an exchange, or by the handler of ByteLink::lost
 * between exchanges. Both build lostText() before they detach, since detach() clears the name and
 * the failure it quotes.
 */
#include "link/device_port.h"

#include "link/serial_port.h"

DevicePort::DevicePort(PortGate::Policy admit, int baud, QString device, QObject* parent)
    : QObject(parent), gate_(std::move(admit)),
      opener_([baud](ByteLink& link, const QString& name) {
          return serial_port::open(link, name, baud);
      }),
      device_(std::move(device)) {
    // A device that fails between exchanges is closed at once; during an exchange the
    // exchange ends first and tells it with its own text.
    connect(&link_, &ByteLink::lost, this, [this] {
        if (gate_.busy() || !link_.failed())
            return;
        const QString line = lostText();
        link_.detach();
        Q_EMIT lost(line);
    });
}

DevicePort::~DevicePort() {
    close();
}

QString DevicePort::busyLine(const QString& device) {
    return QStringLiteral("Идет обмен с %1: команда отклонена, повторите ее после его "
                          "окончания")
        .arg(device);
}

QString DevicePort::lostText() const {
    return QStringLiteral("%1 %2 закрыт: связь с устройством потеряна (%3)")
        .arg(device_, link_.name(), link_.failure());
}

bool DevicePort::closeIfFailed(Outcome& outcome, const QString& lead) {
    if (!link_.failed())
        return false;
    outcome.closed = lead + lostText();
    link_.detach();
    return true;
}

QCoro::Task<PortGate::Entry> DevicePort::enterGate(PortGate::Kind kind, bool cancelRunning) {
    if (cancelRunning)
        link_.cancel();
    PortGate::Entry entry = co_await gate_.enter(kind);
    // The cancel stays set while this coroutine waits at the gate, so further waits of the running
    // exchange end too. It is lifted only on entry; otherwise the new exchange's own waits would
    // end with Cancelled.
    if (entry.entered())
        link_.clearCancel();
    co_return entry;
}

Outcome DevicePort::openPort(const QString& portName, const QString& failedLead) {
    link_.detach();
    Outcome o;
    if (closing())
        return o;
    const QString reason = opener_(link_, portName);
    if (!reason.isEmpty()) {
        o.result = Outcome::Result::Failed;
        o.info = failedLead + portName;
        o.reason = reason;
        return o;
    }
    // What the device sent before the port was opened never counts.
    link_.discard();
    o.result = Outcome::Result::Done;
    o.info = QStringLiteral("Порт ") + portName + QStringLiteral(" успешно открыт");
    return o;
}

void DevicePort::close() {
    // The gate goes first: a coroutine resumed by link_.close() may ask for the port again at
    // once.
    gate_.shut();
    link_.close();
    link_.detach();
}
