// The panel session: what the programmer does with a panel, in the engine. The port
// chosen (its greeting answered and its settings read), a read, a write by the cable or
// over GPRS, a firmware update, and the poll that learns keys and radio codes between
// them. The poll is one coroutine that the session pauses for each exchange and resumes
// after it; no front starts or stops it. The front only connects its controls to the
// session and answers what it asks through PanelControls.
#pragma once

#include "common/outcome.h"
#include "link/panel_port.h"
#include "model/learning.h"
#include "session/remote_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <coroutine>
#include <memory>

class SettingsModel;
class Effects;
template <class T> class Later;

// What the session asks of its front besides the settings model and the effects.
class PanelControls {
public:
    virtual ~PanelControls() = default;
    virtual void setProgress(int value, int maximum) {
        (void)value;
        (void)maximum;
    }
    virtual void setFromDeviceEnabled(bool on) { (void)on; }
    virtual bool masterKey() const { return false; } // "Ввести мастер-ключ"
    virtual void setMasterKey(bool on) { (void)on; }
    virtual learning::Focus focus() const { return {}; }
    // Edits that were neither read from a panel, written, nor loaded from a file.
    virtual bool unsavedEdits() const { return false; }
    // The settings now stand where they were read from or written to.
    virtual void markKept() {}
    // A panel's settings were read into the model.
    virtual void settingsRead() {}
    // The programmer's address that a panel reached over GPRS connects to.
    virtual QString programmerAddress() const { return QString(); }
    // A wait that the user may end runs (on), or none does any more: the front offers
    // its cancel while one runs, and the cancel calls PanelSession::cancelWaits().
    virtual void offerCancel(bool on) { (void)on; }
};

class PanelSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 500;
    // The road that a read and a write take: the cable, or GPRS ("Дистанционно").
    enum class Road { Cable, Gprs };

    // A session on a port of its own.
    PanelSession(SettingsModel& model, Effects& effects, PanelControls& controls,
                 QObject* parent = nullptr);
    // A session on the port of its owner (the programmer), which outlives it; it asks
    // nothing of a front until one gives its controls (setControls()).
    PanelSession(SettingsModel& model, Effects& effects, PanelPort& port,
                 QObject* parent = nullptr);
    // Ends every exchange before the session goes.
    ~PanelSession() override;

    // The front whose controls the session answers through; null: none (a front that
    // goes takes its controls back).
    void setControls(PanelControls* controls);

    void setRoad(Road road) { road_ = road; }
    Road road() const { return road_; }
    // The sessions over GPRS; without them that road leads nowhere. Their waits are
    // shown as showWait() shows one.
    void setGprs(RemoteSessions* sessions);
    // A long wait of the engine shown in the session's front (the remote sessions', a
    // command's answer): its line in the status line, its share in the progress, its
    // cancel offered while it runs.
    void showWait(Countdown& wait);
    // The user ends every wait shown that runs.
    void cancelWaits();
    // Polls on the front's own timer (the window's Timer1) instead of the session's.
    void setPollClock(QTimer* clock);

    // Each operation runs until its exchange ends; a front drops the task, tests may
    // wait for it.
    // A new entry chosen in the list of ports.
    QCoro::Task<> choosePort(QString entry);
    QCoro::Task<> read();
    QCoro::Task<> write();
    // The firmware of hexFile, then the settings, over GPRS; the poll of the cable
    // rests meanwhile.
    QCoro::Task<RemoteOutcome> updateFirmware(QString hexFile);
    // One turn of the poll now, as if its time had come.
    QCoro::Task<> pollOnce();

    // What would replace the settings in the model: the read that follows a panel's
    // greeting, a read of the panel (by the cable or over GPRS), the panel's device file.
    enum class Replacing { Greeting, Read, File };
    // The question before settings from elsewhere replace edits that exist nowhere else.
    static QString replaceEditsQuestion(Replacing by = Replacing::Greeting);
    // Whether settings from elsewhere may replace the model's: yes at once without
    // unsaved edits, else the user's answer to replaceEditsQuestion(), awaited.
    // Awaited as a named local (common/later.h): no coroutine of its own.
    static Later<bool> mayReplaceEdits(Effects& effects, bool unsavedEdits, Replacing by);
    // The front closes: every wait ends, the port is closed, nothing more is sent.
    void close();

    PanelPort& port() { return port_; }
    bool portOpen() const { return port_.isOpen(); }
    bool busy() const { return port_.busy(); }
    bool polling() const { return clock_ && clock_->isActive(); }
    bool gprsBusy() const { return gprsBusy_; }
    int pollParity() const { return parity_; }

Q_SIGNALS:
    // A session over GPRS starts or ends (the commands that would start another one
    // wait for it). One that the close stopped never ends.
    void gprsRunning(bool running);

private:
    struct Turn;
    PanelSession(SettingsModel& model, Effects& effects, std::unique_ptr<PanelPort> port,
                 PanelControls* controls, QObject* parent);
    void start();
    // The poll: waits for each turn and takes it, until the session closes.
    QCoro::Task<> pollLoop();
    void wake();
    void pause();
    void resume();
    // Asks for the port for a transfer; a refusal is said.
    QCoro::Task<PortGate::Entry> enterForTransfer(PanelPort::Activity activity);
    // A read that failed or ended leaves no progress shown; a good one was decoded.
    void readDone(const PanelReadOutcome& read);
    QCoro::Task<> writeByCable();
    // Runs a session over GPRS, one at a time.
    enum class GprsKind { Read, Write, Update };
    QCoro::Task<RemoteOutcome> overGprs(RemoteSessions::Call call, GprsKind kind);
    RemoteSessions::Call call() const;
    // The port closed because its device failed: the poll stops, "Из прибора" too.
    void portLost();
    void show(const Outcome& outcome);
    void progress(int value, int maximum) { controls_->setProgress(value, maximum); }
    PanelPort::Progress progressTo() {
        return [this](int value, int maximum) { progress(value, maximum); };
    }

    SettingsModel& model_;
    Effects& effects_;
    PanelControls noControls_;
    PanelControls* controls_ = &noControls_;
    std::unique_ptr<PanelPort> ownPort_;
    PanelPort& port_;
    Road road_ = Road::Cable;
    QPointer<RemoteSessions> gprs_;
    bool gprsBusy_ = false;
    QTimer ownClock_;
    // The front's Timer1 may go before the session does.
    QPointer<QTimer> clock_;
    std::coroutine_handle<> turnWaiter_;
    bool closed_ = false;
    int parity_ = 0;
    QList<QPointer<Countdown>> waits_;
};
