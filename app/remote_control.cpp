#include "app/remote_control.h"

#include "app/control_page.h"
#include "app/status_view.h"
#include "common/effects.h"
#include "session/command_exchange.h"
#include "session/panel_session.h"
#include "session/programmer.h"
#include "sms/remote_command.h"
#include "sms/status_file.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

RemoteControl::RemoteControl(const Window& window, ControlPage* page)
    : QObject(window.owner), page_(page), effects_(window.effects), programmer_(window.programmer),
      programFolder_(window.programFolder), listDevices_(window.listDevices) {
    setObjectName(QStringLiteral("RemoteControl"));
    view_ = new StatusView(*page, window.timer2, window.effects);
    chooseFile = [this, page](const QString& folder, const QString& filter, Chosen chosen) {
        auto* dialog = new QFileDialog(page, QStringLiteral("Загрузить статус"), folder, filter);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
        dialog->open();
    };

    QSpinBox* zone = page->commands().zone;
    connect(zone, &QSpinBox::valueChanged, this, &RemoteControl::zBypassChange);
    zBypassChange(zone->value());
    connect(page->status().saveStatus, &QPushButton::clicked, this,
            &RemoteControl::saveStatusClick);
    connect(page->status().loadStatus, &QPushButton::clicked, this,
            &RemoteControl::loadStatusClick);
    connectCommandButtons();
}

// Unlike the destructor this leaves ending_ false: the page still exists, so the command that ends
// here may show its outcome and unlock the buttons.
void RemoteControl::close() {
    // A command waiting for its answer ends while the page is here.
    closed_ = true;
    endCommands();
}

// ending_ has to be set before the modem closes, because the command may resume during that call.
// A QPointer to this object is not yet null inside the destructor body, so the flag is what stops
// the coroutine.
RemoteControl::~RemoteControl() {
    ending_ = true;
    endCommands();
}

void RemoteControl::connectCommandButtons() {
    const ControlPage::Commands& c = page_->commands();
    const struct {
        QPushButton* button;
        const QString& command;
    } fixed[] = {
        {c.statusRequest, remote_command::kStatusRequest},
        {c.switchOn, remote_command::kSwitchOn},
        {c.switchOff, remote_command::kSwitchOff},
        {c.armDisarm, remote_command::kArmDisarm},
        {c.lockDevice, remote_command::kLockDevice},
        {c.unlockDevice, remote_command::kUnlockDevice},
        {c.disableProg, remote_command::kDisableProg},
        {c.enableProg, remote_command::kEnableProg},
        {c.resetDevice, remote_command::kResetDevice},
    };
    for (const auto& f : fixed) {
        const QString command = f.command;
        connect(f.button, &QPushButton::clicked, this,
                [this, command] { sendRemoteCommand(command); });
    }
    QSpinBox* zone = c.zone;
    connect(c.bypass, &QPushButton::clicked, this,
            [this, zone] { sendRemoteCommand(remote_command::bypass(zone->value())); });
    connect(c.disableBypass, &QPushButton::clicked, this,
            [this, zone] { sendRemoteCommand(remote_command::disableBypass(zone->value())); });
}

void RemoteControl::showStatusWait() {
    programmer_.panelSession().showWait(statusWait_);
}

// waitingOn_ keeps its modem after a command has ended, so the counter is needed to leave an idle
// port open. The pointer is null if the modem was destroyed first.
void RemoteControl::endCommands() {
    if (commands_ > 0 && waitingOn_)
        waitingOn_->close();
}

QCoro::Task<> RemoteControl::sendRemoteCommand(QString command) {
    if (closed_)
        co_return;
    view_->resetStatusDisplay();
    ModemPort& modem = programmer_.modem();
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
    const QString sim = page_->address().sim->text();
    const QString country = page_->address().country->text();
    Programmer& programmer = programmer_;
    showStatusWait();
    const int seconds = ModemPort::kReceiveSeconds;
    Countdown* shown = &statusWait_;
    const command_exchange::CommandOutcome o =
        co_await programmer.sendCommand(command, sim, country, seconds, shown, waiting);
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
        page_->status().saveStatus->setEnabled(true);
        view_->showStatusText(o.statusText);
    }
    for (const command_exchange::Tone& t : o.tones)
        effects.beep(t.hz, t.ms);
}

void RemoteControl::zBypassChange(int z) {
    const remote_command::BypassCaptions c = remote_command::bypassCaptions(z);
    page_->commands().bypass->setText(c.bypass);
    QPushButton* disable = page_->commands().disableBypass;
    // Hidden at 0, where it keeps its last caption.
    if (!c.disableBypass.isEmpty())
        disable->setText(c.disableBypass);
    disable->setVisible(z != 0);
}

namespace {

// The buttons that send a command, and the frame that holds the others.
void enableCommandButtons(const ControlPage::Commands& c, bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{c.armDisarm, c.switchOn, c.switchOff,
                                                      c.statusRequest, c.admPanel})
        w->setEnabled(on);
}

} // namespace

void RemoteControl::lockCommandButtons() {
    enableCommandButtons(page_->commands(), false);
}

void RemoteControl::unlockCommandButtons() {
    enableCommandButtons(page_->commands(), true);
}

void RemoteControl::saveStatusClick() {
    const status_file::Saved s = status_file::save(
        programFolder_, page_->address().objNum->value(), page_->address().startCode->value(),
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
    const QString pattern = status_file::dialogPattern(page_->address().objNum->value(),
                                                       page_->address().startCode->value());
    const QString folder = status_file::folder(programFolder_);
    chooseFile(QFileInfo(folder).isDir() ? folder : programFolder_,
               QStringLiteral("Файлы состояния (%1)").arg(pattern),
               [this](const QString& path) { loadStatus(path); });
}

// On an error the display keeps the status it had.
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
