// What every device port of the programmer shares (the panel's cable, the GSM modem):
// a byte link, the gate that lets one exchange run at a time, the opener of a port by
// name, and the closing of a port whose device failed, with the line that tells so.
#pragma once

#include "common/outcome.h"
#include "link/byte_link.h"
#include "link/port_gate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class DevicePort : public QObject {
    Q_OBJECT
public:
    // Opens a port by name onto the link; returns an empty text or the reason.
    using Opener = std::function<QString(ByteLink& link, const QString& portName)>;

    // Ends every exchange (Closed) before the port goes.
    ~DevicePort() override;

    // Serial ports at the device's speed by default; tests and other fronts may open
    // anything else.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    ByteLink& link() { return link_; }
    PortGate& gate() { return gate_; }
    bool isOpen() const { return link_.isOpen(); }
    const QString& portName() const { return link_.name(); }
    bool busy() const { return gate_.busy(); }

    // The program is closing: every wait ends at once, the port is closed, and no
    // exchange starts any more.
    void close();
    bool closing() const { return link_.closing(); }

Q_SIGNALS:
    // The device failed while no exchange ran: the port is closed; line tells so.
    void lost(const QString& line);

protected:
    // device names the port in the line of a lost device ("Порт", "Порт модема").
    DevicePort(PortGate::Policy admit, int baud, QString device, QObject* parent);

    // Asks the gate for the port; cancelRunning first gives up the wait that runs.
    QCoro::Task<PortGate::Entry> enterGate(PortGate::Kind kind, bool cancelRunning);
    // Closes the port that is open and opens portName, throwing away what waits on it:
    // Done with "Порт … успешно открыт", Failed with failedLead, the name and the reason,
    // or Ended when the program is closing.
    Outcome openPort(const QString& portName, const QString& failedLead);
    // An exchange that ended on a failed device closes the port, and the outcome's
    // closed line tells so after lead; true when it did.
    bool closeIfFailed(Outcome& outcome, const QString& lead = QString());
    // The line shown when an exchange is asked for while another one runs.
    static QString busyLine(const QString& device);

    ByteLink link_;
    PortGate gate_;

private:
    QString lostText() const;

    Opener opener_;
    QString device_;
};
