#include "app/remote_session_binding.h"

#include "app/main_window.h"
#include "app/modem_port_binding.h"
#include "app/panel_link_binding.h"
#include "common/effects.h"
#include "remote/firmware_image.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

RemoteSessionBinding::RemoteSessionBinding(MainWindow& window, ModemPortBinding& modem,
                                           PanelLinkBinding& panel)
    : QObject(&window), window_(window), panel_(panel),
      exchange_(new ExchangeServerBinding(window, false)),
      sessions_(window.model(), window.effects(), exchange_->server(), modem.modem()) {
    auto find = [&window](const char* name) {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    };
    remote_ = window.findChild<QCheckBox*>(QStringLiteral("Remote"));
    ipRemote_ = window.findChild<QComboBox*>(QStringLiteral("IP_Remote"));
    firmware_ = window.findChild<QComboBox*>(QStringLiteral("Firmware"));
    nextGen_ = window.findChild<QPushButton*>(QStringLiteral("NextGen"));
    fromDevice_ = window.findChild<QPushButton*>(QStringLiteral("FromDevice"));
    writeData_ = window.findChild<QPushButton*>(QStringLiteral("WriteData"));
    objectLabel_ = window.findChild<QLabel*>(QStringLiteral("Label1"));
    for (const char* name : {"IP_Remote", "Label29", "Port_M", "Label28"})
        addressControls_ << find(name);
    for (const char* name : {"NextGen", "Firmware", "Label60"})
        firmwareControls_ << find(name);

    if (nextGen_) {
        nextGen_->setEnabled(false);
        connect(nextGen_, &QPushButton::clicked, this, [this] { nextGenClick(); });
    }
    if (firmware_)
        connect(firmware_, &QComboBox::currentTextChanged, this,
                &RemoteSessionBinding::firmwareChange);
    if (remote_)
        connect(remote_, &QCheckBox::toggled, this, &RemoteSessionBinding::remoteClick);
    panel_.handlers().port().setRemoteRoad(this);
    // What the device file keeps counts as kept; edits made while the panel is awaited
    // do not.
    connect(&sessions_, &RemoteSessions::deviceFileSaved, this,
            [this] { window_.unsavedEdits().markKept(); });
    connect(&window, &MainWindow::closing, this, [this] { sessions_.stop(); });
}

RemoteSessionBinding::~RemoteSessionBinding() {
    sessions_.stop();
    panel_.handlers().port().setRemoteRoad(nullptr);
}

void RemoteSessionBinding::remoteClick(bool on) {
    for (QWidget* w : addressControls_) {
        if (w)
            w->setVisible(on);
    }
    // A port that the server cannot take stops remote mode's controls here.
    if (!exchange_->remoteClick(on) && on)
        return;
    for (QWidget* w : firmwareControls_) {
        if (w)
            w->setVisible(on);
    }
    if (on) {
        if (fromDevice_ && !running_)
            fromDevice_->setEnabled(true);
        fillFirmwareList();
    } else if (fromDevice_ && !running_) {
        fromDevice_->setEnabled(panel_.handlers().portOpen());
    }
}

void RemoteSessionBinding::fillFirmwareList() {
    if (!firmware_)
        return;
    // Filling selects "[Нет]" without the change handler: "Обновить прошивку" keeps
    // the state that the last choice gave it.
    const QSignalBlocker block(firmware_);
    firmware_->clear();
    const QStringList names =
        firmware::hexFiles(QDir(window_.programFolder()).filePath(QStringLiteral("Firmware")));
    if (names.isEmpty()) {
        window_.effects().error(firmware::emptyFolderText());
        return;
    }
    firmware_->addItem(noFileItem());
    firmware_->addItems(names);
    firmware_->setCurrentIndex(0);
}

void RemoteSessionBinding::firmwareChange() {
    if (nextGen_ && firmware_ && !running_)
        nextGen_->setEnabled(firmware_->currentText() != noFileItem());
}

RemoteSessions::Call RemoteSessionBinding::call() const {
    RemoteSessions::Call c;
    if (ipRemote_)
        c.address = ipRemote_->currentText().trimmed();
    c.panelPortOpen = panel_.handlers().portOpen();
    return c;
}

void RemoteSessionBinding::setSessionRunning(bool running) {
    running_ = running;
    if (writeData_)
        writeData_->setEnabled(!running);
    if (fromDevice_)
        fromDevice_->setEnabled(
            !running && ((remote_ && remote_->isChecked()) || panel_.handlers().portOpen()));
    if (nextGen_)
        nextGen_->setEnabled(!running && firmware_ && !firmware_->currentText().isEmpty() &&
                             firmware_->currentText() != noFileItem());
}

QCoro::Task<PanelOutcome> RemoteSessionBinding::read() {
    PanelOutcome shown; // the sessions show their own lines
    if (running_)
        co_return shown;
    setSessionRunning(true);
    const RemoteSessions::Call c = call();
    const RemoteOutcome o = co_await sessions_.read(c);
    if (o.result != RemoteOutcome::Result::Stopped)
        setSessionRunning(false);
    co_return shown;
}

QCoro::Task<PanelOutcome> RemoteSessionBinding::write() {
    PanelOutcome shown;
    if (running_)
        co_return shown;
    setSessionRunning(true);
    const RemoteSessions::Call c = call();
    const RemoteOutcome o = co_await sessions_.write(c);
    if (o.result != RemoteOutcome::Result::Stopped)
        setSessionRunning(false);
    co_return shown;
}

QCoro::Task<> RemoteSessionBinding::nextGenClick() {
    if (running_)
        co_return;
    RemoteSessions::Call c = call();
    if (firmware_ && !firmware_->currentText().isEmpty())
        c.hexFile = QDir(window_.programFolder())
                        .filePath(QStringLiteral("Firmware/") + firmware_->currentText());
    if (objectLabel_)
        objectLabel_->setText(QStringLiteral("Объект"));
    // The poll of the cable stops for the length of the update.
    QTimer* timer1 = window_.timer1();
    const bool polling = timer1 && timer1->isActive();
    if (timer1)
        timer1->stop();
    setSessionRunning(true);
    const RemoteOutcome o = co_await sessions_.updateFirmware(c);
    if (o.result == RemoteOutcome::Result::Stopped)
        co_return;
    setSessionRunning(false);
    if (o.result == RemoteOutcome::Result::ChecksumError && objectLabel_)
        objectLabel_->setText(o.detail);
    if (polling && timer1 && panel_.handlers().portOpen())
        timer1->start();
}
