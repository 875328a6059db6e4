#include "app/panel_link_binding.h"

#include "app/main_window.h"
#include "common/effects.h"
#include "image/checks.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "model/unsaved_edits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

PanelHandlers::PanelHandlers(SettingsModel& model, Effects& effects, PanelControls& controls,
                             QObject* parent)
    : QObject(parent), model_(model), effects_(effects), controls_(controls) {
    setPollTimer(&ownTimer_);
    connect(&port_, &PanelPort::lost, this, &PanelHandlers::portClosed);
}

PanelHandlers::~PanelHandlers() {
    close();
}

void PanelHandlers::startPoll() {
    // Once the window closes the poll never starts again; without a port there is
    // nothing to poll.
    if (timer1_ && !port_.closing() && port_.isOpen())
        timer1_->start();
}

QString PanelHandlers::replaceEditsQuestion() {
    return QStringLiteral("Прибор прислал приветствие. Установки в окне изменены и нигде не "
                          "сохранены. Считать установки из прибора и заменить их?");
}

void PanelHandlers::readDone(const PanelReadOutcome& read) {
    show(read);
    if (!read.done()) {
        progress(0, 0);
        return;
    }
    controls_.setFromDeviceEnabled(true);
    const QString refusal = image::decodeInto(model_, read.image);
    if (!refusal.isEmpty())
        effects_.error(refusal);
    else
        controls_.markKept();
}

void PanelHandlers::stopPoll() {
    if (timer1_)
        timer1_->stop();
}

void PanelHandlers::show(const PanelOutcome& outcome) {
    if (!outcome.info.isEmpty())
        effects_.info(outcome.info);
    if (!outcome.error.isEmpty())
        effects_.error(outcome.error);
}

void PanelHandlers::portClosed(const QString& line) {
    if (line.isEmpty())
        return;
    stopPoll();
    controls_.setFromDeviceEnabled(false);
    effects_.info(line);
}

QCoro::Task<> PanelHandlers::portChange(QString entry) {
    stopPoll();
    if (port_.closing())
        co_return;
    // The newest choice wins: a greeting wait is given up for it, a transfer or a poll
    // finishes first (each byte of them has its deadline).
    PortGate::Entry pass = co_await port_.enter(PanelPort::Greeting);
    if (!pass.entered())
        co_return;
    stopPoll();
    const QString name = port_list::portName(entry);
    if (name.isEmpty()) {
        controls_.setFromDeviceEnabled(false);
        show(port_.closePort());
        co_return;
    }
    const PanelOutcome opened = port_.open(name);
    show(opened);
    if (!opened.done())
        co_return;
    progress(0, 0);
    const PanelOutcome greeted = co_await port_.greet();
    if (!greeted.done()) {
        show(greeted);
        portClosed(greeted.closed);
        co_return;
    }
    if (controls_.remote()) {
        startPoll();
        co_return;
    }
    // The greeting is answered either way; No keeps the window as it is.
    if (controls_.unsavedEdits() && !co_await effects_.ask(replaceEditsQuestion())) {
        startPoll();
        co_return;
    }
    pass.pass.switchTo(PanelPort::Read);
    const PanelReadOutcome read = co_await port_.read(&model_, progressTo());
    readDone(read);
    if (read.done())
        startPoll();
    portClosed(read.closed);
}

QCoro::Task<> PanelHandlers::fromDeviceClick() {
    stopPoll();
    if (controls_.remote()) {
        if (RemoteRoad* road = port_.remoteRoad())
            show(co_await road->read());
        startPoll();
        co_return;
    }
    const PortGate::Entry pass = co_await port_.enter(PanelPort::Read);
    if (pass.result == PortGate::Result::Refused)
        effects_.info(PanelPort::busyText());
    if (!pass.entered())
        co_return;
    stopPoll();
    const PanelReadOutcome read = co_await port_.read(&model_, progressTo());
    readDone(read);
    startPoll();
    portClosed(read.closed);
}

QCoro::Task<> PanelHandlers::writeDataClick() {
    stopPoll();
    if (controls_.remote()) {
        if (RemoteRoad* road = port_.remoteRoad())
            show(co_await road->write());
        startPoll();
        co_return;
    }
    const PortGate::Entry pass = co_await port_.enter(PanelPort::Write);
    if (pass.result == PortGate::Result::Refused)
        effects_.info(PanelPort::busyText());
    if (!pass.entered())
        co_return; // the exchange that holds the port starts the polls again
    stopPoll();
    const QString closed = co_await writeHeld();
    // Keys and radio codes are learned again whatever became of the write: refused by
    // a check or a question, failed, or done.
    startPoll();
    portClosed(closed);
}

QCoro::Task<QString> PanelHandlers::writeHeld() {
    if (!co_await checks::checkBeforeWriting(model_, {false, portOpen()}, effects_))
        co_return QString();
    model_.data().when = image::todayDateText();
    model_.notifyChanged();
    const Settings& s = model_.settings();
    const image::EncodeResult encoded = image::encode(s, s.when);
    // The file is named for the panel the image was made for, even if the user edits
    // the window while the write runs.
    const QString filePath = device_file::path(model_.programFolder(), s.startCode, s.objNum);
    if (!encoded.ok()) {
        effects_.error(encoded.error);
        co_return QString();
    }
    // What the file will keep, as it stands now, is what counts as kept.
    const UnsavedEdits written(model_);
    QString closed;
    if (portOpen()) {
        effects_.info(PanelPort::writingText());
        const PanelOutcome done = co_await port_.write(encoded.image, progressTo());
        show(done);
        if (done.done())
            controls_.setFromDeviceEnabled(true);
        else
            progress(0, 0);
        closed = done.closed;
        if (closed.isEmpty())
            closed = (co_await port_.settle(2000)).closed;
    }
    // The device file keeps what was meant for the panel, whether the write went
    // through, failed or did not take place.
    const QString error = device_file::write(filePath, encoded.image);
    if (!error.isEmpty())
        effects_.error(error);
    else if (!written.any())
        controls_.markKept(); // not if the user edited while the write ran
    co_return closed;
}

void PanelHandlers::setPollTimer(QTimer* timer) {
    if (timer1_ && timer1_ != timer) {
        timer1_->stop();
        disconnect(timer1_, &QTimer::timeout, this, &PanelHandlers::tick);
    }
    timer1_ = timer;
    timer1_->setInterval(kPollIntervalMs);
    connect(timer1_, &QTimer::timeout, this, &PanelHandlers::tick, Qt::UniqueConnection);
}

QCoro::Task<> PanelHandlers::pollTick() {
    if (!portOpen() || busy())
        co_return;
    stopPoll();
    parity_ ^= 1;
    const PortGate::Entry pass = co_await port_.enter(PanelPort::Poll);
    if (!pass.entered())
        co_return;
    const PanelPollOutcome polled = co_await port_.poll(
        parity_ == 1, model_, effects_,
        {[this] { return controls_.masterKey(); }, [this] { return controls_.focus(); }});
    show(polled);
    if (polled.masterKeyEntered)
        controls_.setMasterKey(false);
    if (polled.again)
        startPoll();
    portClosed(polled.closed);
}

void PanelHandlers::close() {
    stopPoll();
    port_.close();
}

PanelLinkBinding::PanelLinkBinding(MainWindow& window)
    : QObject(&window), window_(window), handlers_(window.model(), window.effects(), *this) {
    port_ = window.findChild<QComboBox*>(QStringLiteral("Port"));
    fromDevice_ = window.findChild<QPushButton*>(QStringLiteral("FromDevice"));
    remote_ = window.findChild<QCheckBox*>(QStringLiteral("Remote"));
    masterKey_ = window.findChild<QCheckBox*>(QStringLiteral("MasterKey"));
    if (QTimer* timer1 = window.timer1())
        handlers_.setPollTimer(timer1);

    // The user's choice only: refilling the list (Ctrl+P) leaves an open port open.
    if (port_)
        connect(port_, &QComboBox::activated, this,
                [this](int index) { handlers_.portChange(port_->itemText(index)); });
    if (auto* write = window.findChild<QPushButton*>(QStringLiteral("WriteData")))
        connect(write, &QPushButton::clicked, this, [this] { handlers_.writeDataClick(); });
    if (fromDevice_)
        connect(fromDevice_, &QPushButton::clicked, this, [this] { handlers_.fromDeviceClick(); });
    connect(&window, &MainWindow::closing, this, [this] { handlers_.close(); });
}

void PanelLinkBinding::setProgress(int value, int maximum) {
    QProgressBar* gauge = window_.gauge();
    if (!gauge)
        return;
    if (maximum > 0)
        gauge->setMaximum(maximum);
    gauge->setValue(qMin(value, gauge->maximum()));
}

void PanelLinkBinding::setFromDeviceEnabled(bool on) {
    if (fromDevice_)
        fromDevice_->setEnabled(on);
}

bool PanelLinkBinding::remote() const {
    return remote_ && remote_->isChecked();
}

bool PanelLinkBinding::masterKey() const {
    return masterKey_ && masterKey_->isChecked();
}

void PanelLinkBinding::setMasterKey(bool on) {
    if (masterKey_)
        masterKey_->setChecked(on);
}

bool PanelLinkBinding::unsavedEdits() const {
    return window_.unsavedEdits().any();
}

void PanelLinkBinding::markKept() {
    window_.unsavedEdits().markKept();
}

learning::Focus PanelLinkBinding::focus() const {
    // The focus may sit in a cell editor or a viewport: the control is the nearest
    // ancestor with one of the names that learning knows.
    static const QRegularExpression code(QStringLiteral("^Code([1-9])$"));
    for (QWidget* w = QApplication::focusWidget(); w && w != &window_; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            if (name == QLatin1String("Radiobuttons"))
                return {learning::Focus::FobTable, table->currentRow()};
            if (name == QLatin1String("iButtons"))
                return {learning::Focus::KeyTable, table->currentRow()};
        }
        const QRegularExpressionMatch m = code.match(name);
        if (m.hasMatch())
            return {learning::Focus::Code, m.captured(1).toInt()};
    }
    return {};
}
