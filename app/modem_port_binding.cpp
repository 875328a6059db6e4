#include "app/modem_port_binding.h"

#include "app/main_window.h"
#include "common/effects.h"
#include "link/port_list.h"
#include "session/programmer.h"

#include <QComboBox>

ModemPortBinding::ModemPortBinding(MainWindow& window, Programmer& programmer)
    : QObject(window.bindingParent()), effects_(window.effects()), portM_(window.portM()),
      modem_(programmer.modem()) {
    // The user's choice only: refilling the list (Ctrl+P) leaves an open port open.
    connect(portM_, &QComboBox::activated, this,
            [this](int index) { portMChange(portM_->itemText(index)); });
    connect(&window, &MainWindow::closing, this, [this] { modem_.close(); });
    connect(&modem_, &ModemPort::lost, this, [this](const QString& line) { effects_.info(line); });
}

QCoro::Task<> ModemPortBinding::portMChange(QString entry) {
    const QString name = port_list::portName(entry);
    if (name.isEmpty() || modem_.closing())
        co_return;
    const Outcome opened = co_await modem_.choose(name);
    // A port that did not open says why, as the command line does.
    present(opened, effects_, Outcome::Lines::WithReason);
}
