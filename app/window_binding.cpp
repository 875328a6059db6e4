#include "app/window_binding.h"

#include "app/exchange_server_binding.h"
#include "app/main_window.h"
#include "app/modem_port_binding.h"
#include "app/panel_link_binding.h"
#include "app/remote_session_binding.h"

WindowBinding::WindowBinding(MainWindow& window, Programmer& programmer)
    : QObject(window.bindingParent()), panel_(new PanelLinkBinding(window, programmer)),
      modem_(new ModemPortBinding(window, programmer)),
      // "Дистанционно" switches the server in remote mode's order, not by itself.
      exchange_(new ExchangeServerBinding(window, programmer, false)),
      remote_(new RemoteSessionBinding(window, programmer, *exchange_)) {}
