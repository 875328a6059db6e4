#include "app/remote_session_binding.h"

#include "app/differences_view.h"
#include "app/exchange_server_binding.h"
#include "app/main_window.h"
#include "common/effects.h"
#include "exchange/firmware_image.h"
#include "session/programmer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

RemoteSessionBinding::RemoteSessionBinding(MainWindow& window, Programmer& programmer,
                                           ExchangeServerBinding& exchange)
    : QObject(window.bindingParent()), window_(window), panel_(&programmer.panelSession()),
      exchange_(exchange), sessions_(programmer.remote()), remote_(window.remote()),
      ipRemote_(window.ipRemote()), firmware_(window.firmware()), nextGen_(window.nextGen()),
      fromDevice_(window.fromDevice()), writeData_(window.writeData()),
      objectLabel_(window.objectLabel()) {
    addressControls_ = {window.ipRemote(), window.ipRemoteLabel(), window.portM(),
                        window.portMLabel()};
    firmwareControls_ = {window.nextGen(), window.firmware(), window.firmwareLabel()};

    nextGen_->setEnabled(false);
    connect(nextGen_, &QPushButton::clicked, this, [this] { nextGenClick(); });
    connect(firmware_, &QComboBox::currentTextChanged, this, &RemoteSessionBinding::firmwareChange);
    connect(remote_, &QCheckBox::toggled, this, &RemoteSessionBinding::remoteClick);
    panel_->setGprs(&sessions_);
    connect(panel_, &PanelSession::gprsRunning, this, &RemoteSessionBinding::setSessionRunning);
    // What the device file keeps counts as kept; edits made while the panel is awaited
    // do not.
    connect(&sessions_, &RemoteSessions::deviceFileSaved, this,
            [this] { window_.unsavedEdits().markKept(); });
    // A remote read replaced the panel's device file: the window shows what that file
    // now keeps, and what the panel sent against the file it replaced.
    connect(&sessions_.serverSession(), &ServerSession::uploadInstalled, this,
            [this](const QString&, const QString& replaced) {
                window_.unsavedEdits().markKept();
                if (!replaced.isEmpty())
                    window_.differences().compare(replaced, window_.model().settings(),
                                                  window_.programFolder());
            });
    connect(&window, &MainWindow::closing, this, [this] { sessions_.stop(); });
}

RemoteSessionBinding::~RemoteSessionBinding() {
    // Members are destroyed only after this body, so a waiting session ends while sessions_ and
    // the pointers are still usable.
    sessions_.stop();
}

void RemoteSessionBinding::remoteClick(bool on) {
    for (QWidget* w : addressControls_) {
        if (w)
            w->setVisible(on);
    }
    // A port that the server cannot take is told (the box, and the cause and remedy in
    // "Info"); remote mode shows whole all the same, its lamp off, so that nothing is
    // half-shown and another port can be chosen at once.
    exchange_.remoteClick(on);
    for (QWidget* w : firmwareControls_) {
        if (w)
            w->setVisible(on);
    }
    if (on) {
        if (fromDevice_ && !sessionRunning())
            fromDevice_->setEnabled(true);
        fillFirmwareList();
    } else if (fromDevice_ && !sessionRunning()) {
        fromDevice_->setEnabled(panelPortOpen());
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
    // The list is already cleared, so an empty folder leaves the combo without even noFileItem().
    // That is why setSessionRunning and nextGenClick test for an empty text.
    if (names.isEmpty()) {
        window_.effects().error(firmware::emptyFolderText());
        return;
    }
    firmware_->addItem(noFileItem());
    firmware_->addItems(names);
    firmware_->setCurrentIndex(0);
}

// A choice made during a session changes nothing at once: setSessionRunning reads the current text
// when the session ends.
void RemoteSessionBinding::firmwareChange() {
    if (nextGen_ && firmware_ && !sessionRunning())
        nextGen_->setEnabled(firmware_->currentText() != noFileItem());
}

void RemoteSessionBinding::setSessionRunning(bool running) {
    if (writeData_)
        writeData_->setEnabled(!running);
    // With no session running, either the tick or an open port is enough; unticked with the port
    // closed gives false.
    if (fromDevice_)
        fromDevice_->setEnabled(!running && ((remote_ && remote_->isChecked()) || panelPortOpen()));
    if (nextGen_)
        nextGen_->setEnabled(!running && firmware_ && !firmware_->currentText().isEmpty() &&
                             firmware_->currentText() != noFileItem());
}

QCoro::Task<> RemoteSessionBinding::nextGenClick() {
    if (sessionRunning())
        co_return;
    QString hexFile;
    if (firmware_ && !firmware_->currentText().isEmpty())
        hexFile = QDir(window_.programFolder())
                      .filePath(QStringLiteral("Firmware/") + firmware_->currentText());
    if (objectLabel_)
        objectLabel_->setText(QStringLiteral("Объект"));
    const QPointer<RemoteSessionBinding> self(this);
    if (!panel_)
        co_return;
    const RemoteOutcome o = co_await panel_->updateFirmware(hexFile);
    if (!self || o.kind == RemoteOutcome::Kind::Stopped)
        co_return;
    if (!o.detail.isEmpty() && objectLabel_)
        objectLabel_->setText(o.detail);
}
