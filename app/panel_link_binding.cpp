/*
 * Joins the window's controls to the panel session in both directions. The constructor finds the
 * controls by name, so they must exist by then; one that is missing is skipped. Clicks and choices
 * become calls on the session, while the other methods let the session, which holds this object,
 * show progress, switch buttons and ask for the address, the master key, unsaved edits and the
 * focus.
 */
#include "app/panel_link_binding.h"

#include "app/differences_view.h"
#include "app/main_window.h"
#include "image/device_file.h"
#include "model/settings_model.h"
#include "model/unsaved_edits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

// The session receives this object before the control pointers are looked up, so it must not ask
// for them while it is being constructed.
PanelLinkBinding::PanelLinkBinding(MainWindow& window)
    : QObject(&window), window_(window), session_(window.model(), window.effects(), *this) {
    port_ = window.findChild<QComboBox*>(QStringLiteral("Port"));
    fromDevice_ = window.findChild<QPushButton*>(QStringLiteral("FromDevice"));
    masterKey_ = window.findChild<QCheckBox*>(QStringLiteral("MasterKey"));
    if (QTimer* timer1 = window.timer1())
        session_.setPollClock(timer1);

    // The user's choice only: refilling the list (Ctrl+P) leaves an open port open.
    if (port_)
        connect(port_, &QComboBox::activated, this,
                [this](int index) { session_.choosePort(port_->itemText(index)); });
    if (auto* write = window.findChild<QPushButton*>(QStringLiteral("WriteData")))
        connect(write, &QPushButton::clicked, this, [this] { session_.write(); });
    if (fromDevice_)
        connect(fromDevice_, &QPushButton::clicked, this, [this] { session_.read(); });
    if (auto* remote = window.findChild<QCheckBox*>(QStringLiteral("Remote"))) {
        connect(remote, &QCheckBox::toggled, this, [this](bool on) {
            session_.setRoad(on ? PanelSession::Road::Gprs : PanelSession::Road::Cable);
        });
        // The signal tells only of later changes, so the state the box has now is passed on once
        // here.
        session_.setRoad(remote->isChecked() ? PanelSession::Road::Gprs
                                             : PanelSession::Road::Cable);
    }
    cancelWait_ = window.findChild<QPushButton*>(QStringLiteral("CancelWait"));
    if (cancelWait_)
        connect(cancelWait_, &QPushButton::clicked, this, [this] { session_.cancelWaits(); });
    connect(&window, &MainWindow::closing, this, [this] { session_.close(); });
}

void PanelLinkBinding::offerCancel(bool on) {
    if (cancelWait_)
        cancelWait_->setVisible(on);
}

void PanelLinkBinding::setProgress(int value, int maximum) {
    QProgressBar* gauge = window_.gauge();
    if (!gauge)
        return;
    // The maximum goes first because it caps the value: with an old maximum of 50, a call with 80
    // and 100 shows 80, where the other order would show 50. A maximum of zero or less keeps the
    // previous one.
    if (maximum > 0)
        gauge->setMaximum(maximum);
    // A progress bar ignores a value above its maximum, so the value is capped to show a full bar
    // instead.
    gauge->setValue(qMin(value, gauge->maximum()));
}

void PanelLinkBinding::setFromDeviceEnabled(bool on) {
    if (fromDevice_)
        fromDevice_->setEnabled(on);
}

QString PanelLinkBinding::programmerAddress() const {
    auto* address = window_.findChild<QComboBox*>(QStringLiteral("IP_Remote"));
    return address ? address->currentText() : QString();
}

bool PanelLinkBinding::masterKey() const {
    // Without the check box the answer is no.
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

void PanelLinkBinding::settingsRead() {
    const SettingsModel& model = window_.model();
    // The start code and object number that select the device file come from the model, so it must
    // already hold the settings to compare.
    const Settings& s = model.settings();
    window_.differences().compare(device_file::path(model.programFolder(), s.startCode, s.objNum),
                                  s, model.programFolder());
}

learning::Focus PanelLinkBinding::focus() const {
    // The focus may sit in a cell editor or a viewport: the control is the nearest
    // ancestor with one of the names that learning knows.
    static const QRegularExpression code(QStringLiteral("^Code([1-9])$"));
    // The climb stops at the window, or at once when nothing has the focus; either way the result
    // is an empty Focus.
    for (QWidget* w = QApplication::focusWidget(); w && w != &window_; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            // Rows count from 0, and currentRow gives -1 when the table has no current cell. A
            // table with another name is passed over and the climb goes on.
            if (name == QLatin1String("Radiobuttons"))
                return {learning::Focus::FobTable, table->currentRow()};
            if (name == QLatin1String("iButtons"))
                return {learning::Focus::KeyTable, table->currentRow()};
        }
        // The code number is the digit in the name and counts from 1: "Code3" gives 3, while
        // "Code10" does not match.
        const QRegularExpressionMatch m = code.match(name);
        if (m.hasMatch())
            return {learning::Focus::Code, m.captured(1).toInt()};
    }
    return {};
}
