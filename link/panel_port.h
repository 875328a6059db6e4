// The panel on the cable as the engine serves it to the window and to the command
// line: the port (a byte link with the cable protocol on it), the gate that lets one
// exchange run at a time, and the operations (open, greet, read, write, poll), each
// returning an outcome with the texts the user reads. The fronts only show them.
#pragma once

#include "link/byte_link.h"
#include "link/learning.h"
#include "link/panel_cable.h"
#include "link/panel_transfer.h"
#include "link/port_gate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class SettingsModel;
class Effects;

// How an operation ended and what it tells.
struct PanelOutcome {
    enum class Result {
        Done,
        Failed,
        Ended, // closed, cancelled, or refused by the gate: see info
    };
    Result result = Result::Ended;
    QString info;   // the status line; empty leaves it as it is
    QString error;  // an error box shown after the status line; empty for none
    QString reason; // why the port did not open, for a front that has room for it
    // The device failed: the port is closed, and this line tells so (after info).
    QString closed;

    bool done() const { return result == Result::Done; }
    // info followed by the reason, where there is one.
    QString fullText() const {
        return reason.isEmpty() ? info : info + QStringLiteral(": ") + reason;
    }
};

struct PanelReadOutcome : PanelOutcome {
    QByteArray image;
};

struct PanelPollOutcome : PanelOutcome {
    panel_transfer::PollResult::Answer answer = panel_transfer::PollResult::NoAnswer;
    bool masterKeyEntered = false; // "Ввести мастер-ключ" is to be unticked
    bool again = false;            // the poll goes on (no answer at all stops it)
};

// The road to the panel over GPRS that "Из прибора" and "Запись" take while
// "Дистанционно" is ticked. The remote sessions provide it.
class RemoteRoad {
public:
    virtual ~RemoteRoad() = default;
    virtual QCoro::Task<PanelOutcome> read() = 0;
    virtual QCoro::Task<PanelOutcome> write() = 0;
};

class PanelPort : public QObject {
    Q_OBJECT
public:
    // The exchanges on the port, by the names the gate knows them.
    enum Activity : PortGate::Kind { None = PortGate::kNone, Greeting, Read, Write, Poll };
    // Opens a port by name onto the link; returns an empty text or the reason.
    using Opener = std::function<QString(ByteLink& link, const QString& portName)>;
    using Progress = panel_transfer::Progress;
    // What learning asks of the window when a code has come.
    struct LearningTarget {
        std::function<bool()> masterKey;        // "Ввести мастер-ключ" is ticked
        std::function<learning::Focus()> focus; // the control with the focus
    };

    explicit PanelPort(QObject* parent = nullptr);
    // Ends every exchange (Closed) before the port goes.
    ~PanelPort() override;

    // Serial ports by default; tests and other fronts may open anything else.
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void setRemoteRoad(RemoteRoad* road) { remote_ = road; }
    RemoteRoad* remoteRoad() const { return remote_; }

    ByteLink& link() { return link_; }
    PanelCable& cable() { return cable_; }
    PortGate& gate() { return gate_; }
    bool isOpen() const { return link_.isOpen(); }
    const QString& portName() const { return link_.name(); }
    bool busy() const { return gate_.busy(); }
    Activity activity() const { return static_cast<Activity>(gate_.running()); }

    // Asks the gate for the port. A read or a write asked for during a poll waits for
    // it; during a greeting wait or a transfer it is refused (busyText()). A new port
    // choice waits for the running exchange, gives up a greeting wait at once, and
    // the newest choice wins. A poll never waits.
    QCoro::Task<PortGate::Entry> enter(Activity activity);
    // The line shown when a transfer is asked for while another one runs.
    static QString busyText();
    // The line shown when a write starts.
    static QString writingText();
    // The line shown when the panel greets again during the polls.
    static QString greetedAgainText();

    // Each operation expects the caller to hold the port (enter()).
    // Closes the port that is open and opens portName.
    PanelOutcome open(const QString& portName);
    // Closes the port ("[Не выбран]").
    PanelOutcome closePort();
    // Throws away the bytes waiting, waits for the greeting (waitSeconds < 0: without
    // limit) and answers it.
    QCoro::Task<PanelOutcome> greet(int waitSeconds = -1);
    // Reads the image. With a model, its revision gives the length expected, the
    // revision received goes into it, and success names the panel it showed.
    QCoro::Task<PanelReadOutcome> read(SettingsModel* model, Progress progress = {});
    QCoro::Task<PanelOutcome> write(QByteArray image, Progress progress = {});
    // One poll: a radio code (radio) or a key, entered into model.
    QCoro::Task<PanelPollOutcome> poll(bool radio, SettingsModel& model, Effects& effects,
                                       LearningTarget target);
    // Lets msec pass after a write, so the panel takes its settings in.
    QCoro::Task<PanelOutcome> settle(int msec);

    // The program is closing: every wait ends at once, the port is closed, and no
    // exchange starts any more.
    void close();
    bool closing() const { return link_.closing(); }

Q_SIGNALS:
    // The device failed while no exchange ran: the port is closed; line tells so.
    void lost(const QString& line);

private:
    // An exchange that ended on a failed device closes the port and says so after lead.
    void closeIfFailed(PanelOutcome& outcome);
    QString lostText() const;

    ByteLink link_;
    PanelCable cable_;
    PortGate gate_;
    Opener opener_;
    RemoteRoad* remote_ = nullptr;
};
