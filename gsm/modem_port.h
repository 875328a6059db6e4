// The GSM modem as the engine serves it to the window and to the command line: its
// port (a byte link with the AT channel on it), the gate that lets one exchange run
// at a time, and the operations (open the port, wake the modem, send a message, read
// the first unread one), each returning an outcome with the texts the user reads.
#pragma once

#include "gsm/at_channel.h"
#include "link/device_port.h"

#include <QCoro/QCoroTask>
#include <QString>

// The first unread message, read and checked.
struct ModemReceiveOutcome : Outcome {
    QByteArray pdu; // the PDU line as listed; empty when none came
    QString sender; // its eleven sender digits
    QString text;   // its text, when it came from the expected number
};

class ModemPort : public DevicePort {
    Q_OBJECT
public:
    static constexpr int kBaud = 115200;
    // The waits of the exchanges, in milliseconds.
    static constexpr int kClearWaitMs = 3000; // "OK" to AT+CMGD=1,4
    static constexpr int kInitPauseMs = 100;  // after each "AT" of a wake-up attempt
    static constexpr int kInitWaitMs = 1000;  // "OK" to ATE0
    static constexpr int kInitAttempts = 5;
    static constexpr int kPromptWaitMs = 2000; // ">" after AT+CMGS
    static constexpr int kSentWaitMs = 45000;  // "OK" after the PDU
    static constexpr int kListWaitMs = 2000;   // "+CMGL:" after AT+CMGL=0, each poll
    static constexpr int kPduEndWaitMs = 2000; // CR at the end of the PDU line
    static constexpr int kReceiveSeconds = 90; // polls for the first unread message

    // The exchanges on the port, by the names the gate knows them.
    enum Activity : PortGate::Kind { None = PortGate::kNone, Opening, Exchange };

    explicit ModemPort(QObject* parent = nullptr);
    // Ends every exchange (Closed) before the port goes.
    ~ModemPort() override;

    // Every wait lasts scale times its time (the in-memory tests run them short).
    void setTimeScale(double scale) { scale_ = scale; }
    // How long a wait of nominal milliseconds lasts here.
    int scaledMs(int nominal) const { return ms(nominal); }
    // The user ends the exchange that waits: its wait ends at once (Cancelled), and so
    // does every later one until an exchange enters the port again.
    void cancelWait() { link_.cancel(); }

    AtChannel& channel() { return at_; }

    // Asks the gate for the port. A port choice ends the running exchange and waits
    // for it; any other request while an exchange runs is refused (busyText()).
    QCoro::Task<PortGate::Entry> enter(Activity activity = Exchange);
    static QString busyText();
    // A port chosen for the modem: holding the port as a port choice does (the running
    // exchange ends), opens it (see open()). Ended when a newer choice came first.
    QCoro::Task<Outcome> choose(QString portName, bool clearStore = true);

    // Each operation expects the caller to hold the port (enter()).
    // Closes the port that is open, opens portName, throws away what waits on it and
    // (clearStore) deletes the messages stored in the modem.
    QCoro::Task<Outcome> open(QString portName, bool clearStore = true);
    // Deletes the messages stored in the modem ("AT+CMGD=1,4"), waiting up to 3 s for
    // its "OK"; how the wait ended, which callers may ignore.
    QCoro::Task<ByteLink::Status> clearStore();
    // No port open: an error box (the command stops).
    Outcome portReady() const;
    // Wakes the modem and turns its echo off: true when it answered "OK" to ATE0 in
    // one of five attempts.
    QCoro::Task<bool> modemInit();
    // Sends text to the country code followed by number. A text that one message
    // cannot carry is refused before anything is sent.
    QCoro::Task<Outcome> sendSms(QString text, QString number, QString countryCode);
    // Polls for waitSeconds for the first unread message: its PDU line, or empty.
    QCoro::Task<QByteArray> readIncomingPdu(int waitSeconds = kReceiveSeconds);
    // Reads the first unread message and decodes it when it came from sim (ten
    // digits); otherwise the failure line of a status that did not come.
    QCoro::Task<ModemReceiveOutcome> receiveSms(QString sim, int waitSeconds = kReceiveSeconds);

private:
    struct Polled {
        QByteArray line;
        ByteLink::Status stop = ByteLink::Status::Timeout;
    };
    QCoro::Task<Polled> pollPdu(int waitSeconds);
    int ms(int nominal) const { return static_cast<int>(nominal * scale_); }
    // An exchange that ended on a failed device closes the port, says so, and fails.
    void closeIfFailed(Outcome& outcome);

    AtChannel at_;
    double scale_ = 1.0;
};
