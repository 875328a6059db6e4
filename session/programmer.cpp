#include "session/programmer.h"

#include "remote/exchange_server.h"
#include "session/batch_run.h"
#include "session/panel_session.h"
#include "session/remote_session.h"

Programmer::Programmer(SettingsModel& model, Effects& effects) : model_(model), effects_(effects) {}

Programmer::~Programmer() {
    batch_.reset();
    panelSession_.reset();
    if (remote_)
        remote_->stop();
    remote_.reset();
    if (server_)
        server_->deactivate();
    modem_.close();
    panel_.close();
}

ExchangeServer& Programmer::server() {
    if (!server_)
        server_ = std::make_unique<ExchangeServer>(model_, effects_);
    return *server_;
}

RemoteSessions& Programmer::remote() {
    if (!remote_)
        remote_ = std::make_unique<RemoteSessions>(model_, effects_, server(), modem_);
    return *remote_;
}

batch::BatchRun& Programmer::batch() {
    if (!batch_) {
        batch_ = std::make_unique<batch::BatchRun>(server(), &modem_);
        QObject::connect(batch_.get(), &batch::BatchRun::runningChanged, [this](bool on) {
            if (on && remote_)
                remote_->serverSession().setKind(exchange::SessionKind::None);
        });
    }
    return *batch_;
}

PanelSession& Programmer::panelSession() {
    if (!panelSession_)
        panelSession_ = std::make_unique<PanelSession>(model_, effects_, panel_);
    return *panelSession_;
}

QCoro::Task<PanelReadOutcome> Programmer::readPanel(QString port, int waitSeconds) {
    const PortGate::Entry pass = co_await panel_.enter(PanelPort::Read);
    const Outcome greeted = co_await panel_.connect(port, waitSeconds);
    if (!greeted.done()) {
        PanelReadOutcome failed;
        static_cast<Outcome&>(failed) = greeted;
        co_return failed;
    }
    co_return co_await panel_.read(nullptr);
}

QCoro::Task<settings_write::Written>
Programmer::writePanel(QString port, int waitSeconds, std::function<void(const Outcome&)> show) {
    const PortGate::Entry pass = co_await panel_.enter(PanelPort::Write);
    settings_write::Road road;
    road.context.portOpen = true; // the checks ask as if a panel were on the cable
    road.panel = &panel_;
    road.portName = port;
    road.waitSeconds = waitSeconds;
    road.settleMs = 0;
    road.deviceFile = false;
    co_return co_await settings_write::write(model_, effects_, std::move(road), std::move(show));
}

QCoro::Task<command_exchange::CommandOutcome>
Programmer::sendCommand(QString command, QString sim, QString country, int waitSeconds,
                        Countdown* countdown, std::function<void()> waiting) {
    co_return co_await command_exchange::sendRemoteCommand(modem_, command, sim, country, effects_,
                                                           waiting, waitSeconds, countdown);
}
