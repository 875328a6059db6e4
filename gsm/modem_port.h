// The GSM modem as the engine serves it to the window and to the command line: its
// port (a byte link with the AT channel on it), the gate that lets one exchange run
// at a time, and the operations (open the port, wake the modem, send a message, read
// the first unread one), each returning an outcome with the texts the user reads.
#pragma once

#include "gsm/at_channel.h"
#include "link/byte_link.h"
#include "link/port_gate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// How an operation ended and what it tells.
struct ModemOutcome {
    enum class Result {
        Done,
        Failed,
        Ended, // closed, cancelled, or refused by the gate
    };
    Result result = Result::Ended;
    QString info;   // the status line; empty leaves it as it is
    QString error;  // an error box; empty for none
    QString reason; // why the port did not open, for a front that has room for it
    // The device failed: the port is closed, and this line tells so.
    QString closed;

    bool done() const { return result == Result::Done; }
    // info followed by the reason, where there is one.
    QString fullText() const {
        return reason.isEmpty() ? info : info + QStringLiteral(": ") + reason;
    }
};

// The first unread message, read and checked.
struct ModemReceiveOutcome : ModemOutcome {
    QByteArray pdu; // the PDU line as listed; empty when none came
    QString sender; // its eleven sender digits
    QString text;   // its text, when it came from the expected number
};

class ModemPort : public QObject {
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
    // Opens a port by name onto the link; returns an empty text or the reason.
    using Opener = std::function<QString(ByteLink& link, const QString& portName)>;

    explicit ModemPort(QObject* parent = nullptr);
    // Ends every exchange (Closed) before the port goes.
    ~ModemPort() override;

    // Serial ports by default; tests may open anything else.
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    // Every wait lasts scale times its time (the in-memory tests run them short).
    void setTimeScale(double scale) { scale_ = scale; }

    ByteLink& link() { return link_; }
    AtChannel& channel() { return at_; }
    bool isOpen() const { return link_.isOpen(); }
    const QString& portName() const { return link_.name(); }
    bool busy() const { return gate_.busy(); }

    // Asks the gate for the port. A port choice ends the running exchange and waits
    // for it; any other request while an exchange runs is refused (busyText()).
    QCoro::Task<PortGate::Entry> enter(Activity activity = Exchange);
    static QString busyText();

    // Each operation expects the caller to hold the port (enter()).
    // Closes the port that is open, opens portName, throws away what waits on it and
    // (clearStore) deletes the messages stored in the modem.
    QCoro::Task<ModemOutcome> open(QString portName, bool clearStore = true);
    // Deletes the messages stored in the modem ("AT+CMGD=1,4"), waiting up to 3 s for
    // its "OK"; how the wait ended, which callers may ignore.
    QCoro::Task<ByteLink::Status> clearStore();
    // No port open: an error box (the command stops).
    ModemOutcome portReady() const;
    // Wakes the modem and turns its echo off: true when it answered "OK" to ATE0 in
    // one of five attempts.
    QCoro::Task<bool> modemInit();
    // Sends text to the country code followed by number. A text that one message
    // cannot carry is refused before anything is sent.
    QCoro::Task<ModemOutcome> sendSms(QString text, QString number, QString countryCode);
    // Polls for waitSeconds for the first unread message: its PDU line, or empty.
    QCoro::Task<QByteArray> readIncomingPdu(int waitSeconds = kReceiveSeconds);
    // Reads the first unread message and decodes it when it came from sim (ten
    // digits); otherwise the failure line of a status that did not come.
    QCoro::Task<ModemReceiveOutcome> receiveSms(QString sim, int waitSeconds = kReceiveSeconds);

    // The program is closing: every wait ends at once and the port is closed.
    void close();
    bool closing() const { return link_.closing(); }

Q_SIGNALS:
    // The device failed while no exchange ran: the port is closed; line tells so.
    void lost(const QString& line);

private:
    struct Polled {
        QByteArray line;
        ByteLink::Status stop = ByteLink::Status::Timeout;
    };
    QCoro::Task<Polled> pollPdu(int waitSeconds);
    int ms(int nominal) const { return static_cast<int>(nominal * scale_); }
    // An exchange that ended on a failed device closes the port and says so.
    void closeIfFailed(ModemOutcome& outcome);
    QString lostText() const;

    ByteLink link_;
    AtChannel at_;
    PortGate gate_;
    Opener opener_;
    double scale_ = 1.0;
};
