// The window bound to its programmer: the controls of the cable's port, the modem's port,
// the exchange server and remote mode, each connected to the programmer's operations by
// one of the bindings made here together, in the order that their shared controls need.
// None owns a port, a server or a session; the one that needs another is handed it.
#pragma once

#include <QObject>

class ExchangeServerBinding;
class MainWindow;
class ModemPortBinding;
class PanelLinkBinding;
class Programmer;
class RemoteSessionBinding;

class WindowBinding : public QObject {
    Q_OBJECT
public:
    // Goes with the window's bindings, before the programmer (MainWindow::bindingParent()).
    WindowBinding(MainWindow& window, Programmer& programmer);

    PanelLinkBinding& panel() { return *panel_; }
    ModemPortBinding& modem() { return *modem_; }
    ExchangeServerBinding& exchange() { return *exchange_; }
    RemoteSessionBinding& remote() { return *remote_; }

private:
    PanelLinkBinding* panel_;
    ModemPortBinding* modem_;
    ExchangeServerBinding* exchange_;
    RemoteSessionBinding* remote_;
};
