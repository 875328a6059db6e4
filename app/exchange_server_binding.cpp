#include "app/exchange_server_binding.h"

#include "app/exchange_settings_dialog.h"
#include "app/lamp_widget.h"
#include "app/main_window.h"
#include "common/effects.h"
#include "remote/exchange_server.h"
#include "session/programmer.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QToolButton>

namespace {

// The box layout below root that holds w, or null.
QBoxLayout* layoutHolding(QLayout* root, QWidget* w) {
    if (!root)
        return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(root); box && box->indexOf(w) >= 0)
        return box;
    // layout() is null for a widget or a spacer, which ends that branch at the first check.
    // Layouts inside child widgets are not searched.
    for (int i = 0; i < root->count(); ++i) {
        if (QBoxLayout* found = layoutHolding(root->itemAt(i)->layout(), w))
            return found;
    }
    return nullptr;
}

} // namespace

ExchangeServerBinding::ExchangeServerBinding(MainWindow& window, Programmer& programmer,
                                             bool ownSwitch)
    : QObject(window.bindingParent()), window_(window), server_(programmer.server()),
      remote_(window.remote()), shape_(window.shape1()) {

    // The settings button sits beside the indicator and shows with remote mode, so a
    // refused port can be changed at once.
    settings_ = new QToolButton;
    settings_->setObjectName(QStringLiteral("ServerSettings"));
    settings_->setText(QStringLiteral("Сервер..."));
    settings_->setToolTip(QStringLiteral("Имя, пароль и порт сервера обмена"));
    settings_->hide();
    if (QBoxLayout* row = layoutHolding(shape_->parentWidget()->layout(), shape_))
        row->insertWidget(row->indexOf(shape_) + 1, settings_);
    else
        settings_->setParent(shape_->parentWidget());
    connect(settings_, &QToolButton::clicked, this, &ExchangeServerBinding::openSettings);

    connect(&server_, &ExchangeServer::indicatorChanged, this, [this](exchange::Indicator i) {
        shape_->setColor(QColor::fromRgb(exchange::indicatorRgb(i)));
    });
    if (ownSwitch)
        connect(remote_, &QCheckBox::toggled, this, &ExchangeServerBinding::remoteClick);
    connect(&window, &MainWindow::closing, this, [this] { server_.deactivate(); });
}

bool ExchangeServerBinding::remoteClick(bool on) {
    settings_->setVisible(on);
    if (!on) {
        server_.deactivate();
        shape_->hide();
        return false;
    }
    const QString refusal = server_.activate();
    if (!refusal.isEmpty()) {
        window_.effects().error(refusal);
        window_.effects().info(server_.refusalAdvice());
        return false;
    }
    shape_->show();
    return true;
}

void ExchangeServerBinding::openSettings() {
    auto* dialog = new ExchangeSettingsDialog(window_.programFolder(), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ExchangeSettingsDialog::saved, this, [this] {
        // The new login holds for the next connection; a new port needs a new listener.
        const exchange::ServerSettings s = exchange::loadServerSettings(window_.programFolder());
        server_.setServerSettings(s);
        if (server_.isActive() && server_.port() != s.port) {
            server_.deactivate();
            remoteClick(true);
        } else if (remote_->isChecked() && !server_.isActive()) {
            remoteClick(true);
        }
    });
    dialog->open();
}
