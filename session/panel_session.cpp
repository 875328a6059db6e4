#include "session/panel_session.h"

#include "common/effects.h"
#include "common/later.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "session/settings_write.h"

// Suspends the poll until its clock strikes; false once the session has closed.
struct PanelSession::Turn {
    PanelSession& s;
    bool await_ready() const noexcept { return s.closed_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { s.turnWaiter_ = h; }
    bool await_resume() const noexcept { return !s.closed_; }
};

PanelSession::PanelSession(SettingsModel& model, Effects& effects, PanelControls& controls,
                           QObject* parent)
    : PanelSession(model, effects, std::make_unique<PanelPort>(), &controls, parent) {}

PanelSession::PanelSession(SettingsModel& model, Effects& effects, PanelPort& port, QObject* parent)
    : QObject(parent), model_(model), effects_(effects), port_(port) {
    start();
}

PanelSession::PanelSession(SettingsModel& model, Effects& effects, std::unique_ptr<PanelPort> port,
                           PanelControls* controls, QObject* parent)
    : QObject(parent), model_(model), effects_(effects), controls_(controls),
      ownPort_(std::move(port)), port_(*ownPort_) {
    start();
}

void PanelSession::setControls(PanelControls* controls) {
    controls_ = controls ? controls : &noControls_;
}

void PanelSession::start() {
    setPollClock(&ownClock_);
    connect(&port_, &PanelPort::lost, this, [this](const QString& line) {
        portLost();
        effects_.info(line);
    });
    pollLoop();
}

PanelSession::~PanelSession() {
    close();
}

QString PanelSession::replaceEditsQuestion(Replacing by) {
    const QString edits = QStringLiteral("Установки в окне изменены и нигде не сохранены. ");
    switch (by) {
    case Replacing::Greeting:
        return QStringLiteral("Прибор прислал приветствие. ") + edits +
               QStringLiteral("Считать установки из прибора и заменить их?");
    case Replacing::Read:
        return edits + QStringLiteral("Считать установки из прибора и заменить их?");
    case Replacing::File:
        return edits + QStringLiteral("Загрузить установки из файла прибора и заменить их?");
    }
    return QString();
}

Later<bool> PanelSession::mayReplaceEdits(Effects& effects, bool unsavedEdits, Replacing by) {
    if (!unsavedEdits)
        return Later<bool>([](const Later<bool>::Done& done) { done(true); });
    return effects.ask(replaceEditsQuestion(by));
}

void PanelSession::setGprs(RemoteSessions* sessions) {
    gprs_ = sessions;
    if (sessions)
        showWait(sessions->countdown());
}

void PanelSession::showWait(Countdown& wait) {
    if (waits_.contains(&wait))
        return;
    waits_ << &wait;
    connect(&wait, &Countdown::shown, this, [this](const QString& line, int elapsed, int limit) {
        effects_.info(line);
        progress(elapsed, limit);
    });
    connect(&wait, &Countdown::runningChanged, this, [this, ended = &wait](bool running) {
        // A wait that got what it awaited leaves its bar full, any other an empty one.
        if (!running)
            progress(ended->completed() ? 1 : 0, ended->completed() ? 1 : 0);
        bool any = false;
        for (const QPointer<Countdown>& w : std::as_const(waits_))
            any = any || (w && w->running());
        controls_->offerCancel(any);
    });
}

void PanelSession::cancelWaits() {
    // A copy: a cancel may end an exchange that shows another wait.
    const QList<QPointer<Countdown>> waits = waits_;
    for (const QPointer<Countdown>& w : waits) {
        if (w)
            w->cancel();
    }
}

void PanelSession::setPollClock(QTimer* clock) {
    if (clock_ && clock_ != clock) {
        clock_->stop();
        disconnect(clock_, &QTimer::timeout, this, &PanelSession::wake);
    }
    clock_ = clock;
    clock_->setInterval(kPollIntervalMs);
    connect(clock_, &QTimer::timeout, this, &PanelSession::wake, Qt::UniqueConnection);
}

QCoro::Task<> PanelSession::pollLoop() {
    // The awaitable is a named local: not every compiler keeps a temporary of a loop's
    // condition alive across the suspension.
    Turn turn{*this};
    for (;;) {
        if (!co_await turn)
            co_return;
        co_await pollOnce();
    }
}

void PanelSession::wake() {
    if (turnWaiter_)
        std::exchange(turnWaiter_, {}).resume();
}

void PanelSession::pause() {
    if (clock_)
        clock_->stop();
}

void PanelSession::resume() {
    // Once the session closes the poll never starts again; without a port there is
    // nothing to poll.
    if (clock_ && !port_.closing() && port_.isOpen())
        clock_->start();
}

void PanelSession::show(const Outcome& outcome) {
    present(outcome, effects_);
    if (outcome.portLost())
        portLost();
}

void PanelSession::portLost() {
    pause();
    controls_->setFromDeviceEnabled(false);
}

void PanelSession::readDone(const PanelReadOutcome& read) {
    present(read, effects_);
    if (!read.done()) {
        progress(0, 0);
    } else {
        controls_->setFromDeviceEnabled(true);
        if (read.decoded) {
            controls_->markKept();
            controls_->settingsRead();
        }
    }
    if (read.portLost())
        portLost();
}

QCoro::Task<> PanelSession::choosePort(QString entry) {
    pause();
    if (port_.closing())
        co_return;
    // The newest choice wins: a greeting wait is given up for it, a transfer or a poll
    // finishes first (each byte of them has its deadline).
    PortGate::Entry pass = co_await port_.enter(PanelPort::Greeting);
    if (!pass.entered())
        co_return;
    pause();
    const QString name = port_list::portName(entry);
    if (name.isEmpty()) {
        controls_->setFromDeviceEnabled(false);
        show(port_.closePort());
        co_return;
    }
    bool opened = false;
    // A port that did not open says why, as the command line does.
    const std::function<void(const Outcome&)> said = [this, &opened](const Outcome& o) {
        present(o, effects_, Outcome::Lines::WithReason);
        opened = o.done();
        if (opened)
            progress(0, 0);
    };
    const Outcome greeted = co_await port_.connect(name, -1, said);
    if (!greeted.done()) {
        if (opened) // a port that did not open has said so
            show(greeted);
        co_return;
    }
    // The greeting is answered either way; No keeps the window as it is. The question
    // is a named local: a temporary in a co_await expression is not kept reliably by
    // every compiler.
    Later<bool> replace = mayReplaceEdits(effects_, controls_->unsavedEdits(), Replacing::Greeting);
    if (road_ == Road::Gprs || !co_await replace) {
        resume();
        co_return;
    }
    pass.pass.switchTo(PanelPort::Read);
    const PanelReadOutcome read = co_await port_.readSettings(model_, progressTo());
    readDone(read);
    if (read.done())
        resume();
}

QCoro::Task<PortGate::Entry> PanelSession::enterForTransfer(PanelPort::Activity activity) {
    PortGate::Entry pass = co_await port_.enter(activity);
    if (pass.result == PortGate::Result::Refused)
        effects_.info(PanelPort::busyText());
    if (pass.entered())
        pause(); // a poll that ran meanwhile has resumed itself
    co_return pass;
}

QCoro::Task<> PanelSession::read() {
    // Asked before anything moves: the poll goes on meanwhile, and No leaves the port,
    // the panel and the modem untouched. A box left open holds no port.
    Later<bool> replace = mayReplaceEdits(effects_, controls_->unsavedEdits(), Replacing::Read);
    if (!co_await replace || closed_)
        co_return;
    pause();
    if (road_ == Road::Gprs) {
        co_await overGprs(call(), GprsKind::Read);
        resume();
        co_return;
    }
    const PortGate::Entry pass = co_await enterForTransfer(PanelPort::Read);
    if (!pass.entered())
        co_return; // the exchange that holds the port resumes the poll
    const PanelReadOutcome read = co_await port_.readSettings(model_, progressTo());
    resume();
    readDone(read);
}

QCoro::Task<> PanelSession::write() {
    pause();
    if (road_ == Road::Gprs) {
        co_await overGprs(call(), GprsKind::Write);
        resume();
        co_return;
    }
    const PortGate::Entry pass = co_await enterForTransfer(PanelPort::Write);
    if (pass.entered())
        co_await writeByCable();
}

QCoro::Task<> PanelSession::writeByCable() {
    settings_write::Road road;
    road.context = {false, portOpen()};
    road.panel = &port_;
    road.progress = progressTo();
    road.saved = [this](const QString&) { controls_->markKept(); };
    const std::function<void(const Outcome&)> show = [this](const Outcome& o) {
        present(o, effects_);
    };
    const settings_write::Written written =
        co_await settings_write::write(model_, effects_, std::move(road), show);
    if (written.sent && written.done())
        controls_->setFromDeviceEnabled(true);
    else if (written.sent)
        progress(0, 0);
    // Keys and radio codes are learned again whatever became of the write: refused by
    // a check or a question, failed, or done.
    resume();
    if (written.portLost())
        portLost();
}

QCoro::Task<RemoteOutcome> PanelSession::updateFirmware(QString hexFile) {
    // The poll of the cable rests for the length of the update.
    const bool wasPolling = polling();
    pause();
    RemoteSessions::Call c = call();
    c.hexFile = hexFile;
    c.confirmUpdate = true;
    const RemoteOutcome o = co_await overGprs(c, GprsKind::Update);
    if (wasPolling && o.kind != RemoteOutcome::Kind::Stopped)
        resume();
    co_return o;
}

RemoteSessions::Call PanelSession::call() const {
    RemoteSessions::Call c;
    c.address = controls_->programmerAddress().trimmed();
    c.panelPortOpen = port_.isOpen();
    return c;
}

QCoro::Task<RemoteOutcome> PanelSession::overGprs(RemoteSessions::Call call, GprsKind kind) {
    RemoteOutcome o;
    if (!gprs_ || gprsBusy_)
        co_return o;
    gprsBusy_ = true;
    Q_EMIT gprsRunning(true);
    const QPointer<PanelSession> self(this);
    RemoteSessions& sessions = *gprs_;
    switch (kind) {
    case GprsKind::Read:
        o = co_await sessions.read(call);
        break;
    case GprsKind::Write:
        o = co_await sessions.write(call);
        break;
    case GprsKind::Update:
        o = co_await sessions.updateFirmware(call);
        break;
    }
    if (!self || o.kind == RemoteOutcome::Kind::Stopped)
        co_return o;
    gprsBusy_ = false;
    Q_EMIT gprsRunning(false);
    co_return o;
}

QCoro::Task<> PanelSession::pollOnce() {
    if (!portOpen() || busy())
        co_return;
    pause();
    parity_ ^= 1;
    const PortGate::Entry pass = co_await port_.enter(PanelPort::Poll);
    if (!pass.entered())
        co_return;
    const PanelPollOutcome polled = co_await port_.poll(
        parity_ == 1, model_, effects_,
        {[this] { return controls_->masterKey(); }, [this] { return controls_->focus(); }});
    present(polled, effects_);
    if (polled.masterKeyEntered)
        controls_->setMasterKey(false);
    if (polled.again)
        resume();
    if (polled.portLost())
        portLost();
}

void PanelSession::close() {
    closed_ = true;
    pause();
    port_.close();
    wake(); // the poll ends
}
