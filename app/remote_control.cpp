#include "app/remote_control.h"

#include "app/control_page.h"
#include "app/modem_port_binding.h"
#include "app/panel_link_binding.h"
#include "app/status_view.h"
#include "common/effects.h"
#include "session/command_exchange.h"
#include "sms/remote_command.h"
#include "sms/status_file.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The buttons that send a command, and the panel that holds the others.
const char* const kCommandControls[] = {"ArmDisarm", "SwitchOn", "SwitchOff", "StatusRequest",
                                        "AdmPanel"};

} // namespace

RemoteControl::RemoteControl(const Window& window, ControlPage* page)
    : QObject(page), page_(page), effects_(window.effects), programFolder_(window.programFolder),
      listDevices_(window.listDevices) {
    setObjectName(QStringLiteral("RemoteControl"));
    view_ = new StatusView(page, window.timer2, window.effects);
    objNum_ = page->findChild<QSpinBox*>(QStringLiteral("ObjNum2"));
    startCode_ = page->findChild<QSpinBox*>(QStringLiteral("StartCode2"));
    sim_ = page->findChild<QLineEdit*>(QStringLiteral("SimCard2"));
    country_ = page->findChild<QLineEdit*>(QStringLiteral("Country2"));
    chooseFile = [this, page](const QString& folder, const QString& filter, Chosen chosen) {
        auto* dialog = new QFileDialog(page, QStringLiteral("Загрузить статус"), folder, filter);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
        dialog->open();
    };

    auto* zone = page->findChild<QSpinBox*>(QStringLiteral("Z_Bypass"));
    connect(zone, &QSpinBox::valueChanged, this, &RemoteControl::zBypassChange);
    zBypassChange(zone->value());
    connect(button(QStringLiteral("SaveStatus")), &QPushButton::clicked, this,
            &RemoteControl::saveStatusClick);
    connect(button(QStringLiteral("LoadStatus")), &QPushButton::clicked, this,
            &RemoteControl::loadStatusClick);
    connectCommandButtons();
}

void RemoteControl::close() {
    // A command waiting for its answer ends while the page is here.
    closed_ = true;
    endCommands();
}

RemoteControl::~RemoteControl() {
    ending_ = true;
    endCommands();
}

void RemoteControl::connectCommandButtons() {
    const struct {
        const char* button;
        const QString& command;
    } fixed[] = {
        {"StatusRequest", remote_command::kStatusRequest},
        {"SwitchOn", remote_command::kSwitchOn},
        {"SwitchOff", remote_command::kSwitchOff},
        {"ArmDisarm", remote_command::kArmDisarm},
        {"LockDevice", remote_command::kLockDevice},
        {"UnlockDevice", remote_command::kUnlockDevice},
        {"DisableProg", remote_command::kDisableProg},
        {"EnableProg", remote_command::kEnableProg},
        {"ResetDevice", remote_command::kResetDevice},
    };
    for (const auto& f : fixed) {
        const QString command = f.command;
        connect(button(QString::fromLatin1(f.button)), &QPushButton::clicked, this,
                [this, command] { sendRemoteCommand(command); });
    }
    auto* zone = page_->findChild<QSpinBox*>(QStringLiteral("Z_Bypass"));
    connect(button(QStringLiteral("Bypass")), &QPushButton::clicked, this,
            [this, zone] { sendRemoteCommand(remote_command::bypass(zone->value())); });
    connect(button(QStringLiteral("DisableBypass")), &QPushButton::clicked, this,
            [this, zone] { sendRemoteCommand(remote_command::disableBypass(zone->value())); });
}

ModemPort& RemoteControl::modemPort() {
    QWidget* window = page_->window();
    auto* binding = window->findChild<ModemPortBinding*>(QString(), Qt::FindDirectChildrenOnly);
    return binding ? binding->modem() : noModem_;
}

void RemoteControl::showStatusWait() {
    QWidget* window = page_->window();
    auto* panel = window->findChild<PanelLinkBinding*>(QString(), Qt::FindDirectChildrenOnly);
    if (panel)
        panel->session().showWait(statusWait_);
}

void RemoteControl::endCommands() {
    if (commands_ > 0 && waitingOn_)
        waitingOn_->close();
}

QCoro::Task<> RemoteControl::sendRemoteCommand(QString command) {
    if (closed_)
        co_return;
    view_->resetStatusDisplay();
    ModemPort& modem = modemPort();
    // The modem's list shows only in remote mode: the line says where it is.
    if (!modem.isOpen())
        effects_.info(noModemPortText());
    ++commands_;
    waitingOn_ = &modem;
    // The command may outlive the page (the window goes while it waits); after each
    // wait it looks whether the page is still there before it touches it. Everything
    // handed to the wait is a named local: temporaries in a co_await expression are
    // not destroyed reliably by every compiler.
    const QPointer<RemoteControl> self(this);
    const std::function<void()> waiting = [self] {
        if (self && !self->ending_)
            self->lockCommandButtons();
    };
    const QString sim = sim_->text();
    const QString country = country_->text();
    Effects& effects = effects_;
    showStatusWait();
    const int seconds = ModemPort::kReceiveSeconds;
    Countdown* shown = &statusWait_;
    const command_exchange::CommandOutcome o = co_await command_exchange::sendRemoteCommand(
        modem, command, sim, country, effects, waiting, seconds, shown);
    if (!self || self->ending_)
        co_return;
    --commands_;
    showOutcome(o);
    unlockCommandButtons();
}

QString RemoteControl::noModemPortText() {
    return QStringLiteral("Не выбран порт модема: отметьте «Дистанционно» и выберите порт в "
                          "списке «Порт модема»");
}

void RemoteControl::showOutcome(const command_exchange::CommandOutcome& o) {
    Effects& effects = effects_;
    // A status that came has no box and no closed port to tell.
    present(o, effects);
    if (o.done()) {
        button(QStringLiteral("SaveStatus"))->setEnabled(true);
        view_->showStatusText(o.statusText);
    }
    for (const command_exchange::Tone& t : o.tones)
        effects.beep(t.hz, t.ms);
}

QPushButton* RemoteControl::button(const QString& name) const {
    return page_->findChild<QPushButton*>(name);
}

void RemoteControl::zBypassChange(int z) {
    const remote_command::BypassCaptions c = remote_command::bypassCaptions(z);
    button(QStringLiteral("Bypass"))->setText(c.bypass);
    QPushButton* disable = button(QStringLiteral("DisableBypass"));
    // Hidden at 0, where it keeps its last caption.
    if (!c.disableBypass.isEmpty())
        disable->setText(c.disableBypass);
    disable->setVisible(z != 0);
}

void RemoteControl::lockCommandButtons() {
    for (const char* name : kCommandControls)
        page_->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(false);
}

void RemoteControl::unlockCommandButtons() {
    for (const char* name : kCommandControls)
        page_->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(true);
}

void RemoteControl::saveStatusClick() {
    const status_file::Saved s =
        status_file::save(programFolder_, objNum_->value(), startCode_->value(),
                          view_->statusText(), QDateTime::currentDateTime());
    if (!s.ok()) {
        effects_.error(s.error);
        return;
    }
    effects_.info(QStringLiteral("Статус сохранен в файле %1").arg(s.name));
}

void RemoteControl::loadStatusClick() {
    // The device database is listed again first; its own message when it has no folder.
    if (listDevices_)
        listDevices_();
    // The dialog offers the files of the object the page names, from the folder that
    // "Сохранить" writes to.
    const QString pattern = status_file::dialogPattern(objNum_->value(), startCode_->value());
    const QString folder = status_file::folder(programFolder_);
    chooseFile(QFileInfo(folder).isDir() ? folder : programFolder_,
               QStringLiteral("Файлы состояния (%1)").arg(pattern),
               [this](const QString& path) { loadStatus(path); });
}

void RemoteControl::loadStatus(const QString& path) {
    if (path.isEmpty())
        return;
    const status_file::Loaded loaded = status_file::load(path);
    if (!loaded.ok()) {
        effects_.error(loaded.error);
        return;
    }
    view_->showStatusText(loaded.text);
}
