// Binds the exchange server to the window: "Дистанционно" starts and stops it (a
// refused port is named in an error box), the indicator "Shape1" shows its
// connections, and the button "ServerSettings" opens the dialog of its login and port.
// The server is the programmer's (session/programmer.h).
#pragma once

#include "remote/exchange_server.h"

#include <QObject>

class MainWindow;
class Programmer;
class LampWidget;
class QCheckBox;
class QToolButton;

class ExchangeServerBinding : public QObject {
    Q_OBJECT
public:
    // ownSwitch: "Дистанционно" starts and stops the server by itself; without it, the
    // owner of remote mode calls remoteClick() in its order.
    ExchangeServerBinding(MainWindow& window, Programmer& programmer, bool ownSwitch = true);

    ExchangeServer& server() { return server_; }
    // The server's part of a click on "Дистанционно": on, it starts (true) or its
    // refusal is shown (false); off, it stops. "Shape1" is shown while it serves.
    bool remoteClick(bool on);
    // The dialog of the user name, password and port (not modal to the program).
    void openSettings();

private:
    MainWindow& window_;
    ExchangeServer& server_;
    QCheckBox* remote_;
    LampWidget* shape_;
    QToolButton* settings_;
};
