// One programmer: the panel's port, the modem's port, the exchange server and the remote
// sessions on them, made and owned together for one settings model and one way of telling
// the user. A front makes one and calls its operations; it builds no port, server or session
// of its own. The server and the sessions come into being when first asked for, so that a
// command that never goes over GPRS starts no server thread.
#pragma once

#include "gsm/modem_port.h"
#include "link/panel_port.h"
#include "session/command_exchange.h"
#include "session/settings_write.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class Effects;
class ExchangeServer;
class PanelSession;
class RemoteSessions;
namespace batch {
class BatchRun;
}
class SettingsModel;

class Programmer {
public:
    Programmer(SettingsModel& model, Effects& effects);
    // Ends the panel session and every wait of the remote sessions, then closes the ports
    // and the server.
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    SettingsModel& model() { return model_; }
    Effects& effects() { return effects_; }
    PanelPort& panelPort() { return panel_; }
    ModemPort& modem() { return modem_; }
    ExchangeServer& server();
    RemoteSessions& remote();
    // The panel session on the panel's port (a window's poll, learning and roads); made
    // when first asked for. A front hands it its controls (PanelSession::setControls()).
    PanelSession& panelSession();
    // The batch of remote sessions, on the programmer's server and (where a batch names its
    // port) its modem; made when first asked for. While it runs, the single sessions'
    // server session installs nothing: each upload is the batch's.
    batch::BatchRun& batch();

    // The panel on port: its greeting answered (waiting up to waitSeconds, -1 without
    // limit), then its settings read.
    QCoro::Task<PanelReadOutcome> readPanel(QString port, int waitSeconds);
    // The settings of the model written to the panel on port, its greeting answered first;
    // no device file is kept (the settings came from a file of the caller's). show gets each
    // step's outcome as it ends.
    QCoro::Task<settings_write::Written> writePanel(QString port, int waitSeconds,
                                                    std::function<void(const Outcome&)> show);
    // A command by SMS to the panel of sim and its status answer, through the modem;
    // waiting is called once the command is sent and its answer awaited.
    QCoro::Task<command_exchange::CommandOutcome> sendCommand(QString command, QString sim,
                                                              QString country, int waitSeconds,
                                                              Countdown* countdown,
                                                              std::function<void()> waiting = {});

private:
    SettingsModel& model_;
    Effects& effects_;
    PanelPort panel_;
    ModemPort modem_;
    std::unique_ptr<ExchangeServer> server_;
    std::unique_ptr<RemoteSessions> remote_;
    std::unique_ptr<PanelSession> panelSession_;
    std::unique_ptr<batch::BatchRun> batch_;
};
