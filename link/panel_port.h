// The panel on the cable as the engine serves it to the window and to the command
// line: the port (a byte link with the cable protocol on it), the gate that lets one
// exchange run at a time, and the operations (open, greet, read, write, poll), each
// returning an outcome with the texts the user reads. The fronts only show them.
#pragma once

#include "link/device_port.h"
#include "link/panel_cable.h"
#include "link/panel_transfer.h"
#include "model/learning.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class SettingsModel;
class Effects;

struct PanelReadOutcome : Outcome {
    QByteArray image;
    bool decoded = false; // the image went into the settings (else the box says why)
};

struct PanelPollOutcome : Outcome {
    panel_transfer::PollResult::Answer answer = panel_transfer::PollResult::NoAnswer;
    bool masterKeyEntered = false; // "Ввести мастер-ключ" is to be unticked
    bool again = false;            // the poll goes on (no answer at all stops it)
};

class PanelPort : public DevicePort {
    Q_OBJECT
public:
    // The exchanges on the port, by the names the gate knows them.
    enum Activity : PortGate::Kind { None = PortGate::kNone, Greeting, Read, Write, Poll };
    using Progress = panel_transfer::Progress;
    // What learning asks of the window when a code has come.
    struct LearningTarget {
        std::function<bool()> masterKey;        // "Ввести мастер-ключ" is ticked
        std::function<learning::Focus()> focus; // the control with the focus
    };

    explicit PanelPort(QObject* parent = nullptr);
    // Ends every exchange (Closed) before the port goes.
    ~PanelPort() override;

    PanelCable& cable() { return cable_; }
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
    Outcome open(const QString& portName);
    // Closes the port ("[Не выбран]").
    Outcome closePort();
    // Throws away the bytes waiting, waits for the greeting (waitSeconds < 0: without
    // limit) and answers it.
    QCoro::Task<Outcome> greet(int waitSeconds = -1);
    // Opens portName and answers the panel's greeting: the outcome of the open when it
    // failed, else that of the greeting. opened hears of the port open before the wait.
    QCoro::Task<Outcome> connect(QString portName, int waitSeconds = -1,
                                 std::function<void(const Outcome&)> opened = {});
    // Reads the image. With a model, its revision gives the length expected, the
    // revision received goes into it, and success names the panel it showed.
    QCoro::Task<PanelReadOutcome> read(SettingsModel* model, Progress progress = {});
    // Reads the image into model: a good read is decoded, and a refusal is the box.
    QCoro::Task<PanelReadOutcome> readSettings(SettingsModel& model, Progress progress = {});
    QCoro::Task<Outcome> write(QByteArray image, Progress progress = {});
    // One poll: a radio code (radio) or a key, entered into model.
    QCoro::Task<PanelPollOutcome> poll(bool radio, SettingsModel& model, Effects& effects,
                                       LearningTarget target);
    // Lets msec pass after a write, so the panel takes its settings in.
    QCoro::Task<Outcome> settle(int msec);

private:
    // An exchange that ended on a failed device closes the port and says so after the
    // status line of a failure.
    void closeIfFailed(Outcome& outcome);

    PanelCable cable_;
};
