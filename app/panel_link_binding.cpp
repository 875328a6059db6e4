#include "app/panel_link_binding.h"

#include "app/differences_view.h"
#include "app/main_window.h"
#include "image/device_file.h"
#include "model/settings_model.h"
#include "model/unsaved_edits.h"
#include "session/programmer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

PanelLinkBinding::PanelLinkBinding(MainWindow& window, Programmer& programmer)
    : QObject(window.bindingParent()), window_(window), session_(programmer.panelSession()),
      port_(window.port()), fromDevice_(window.fromDevice()), masterKey_(window.masterKey()),
      cancelWait_(window.cancelWait()) {
    session_.setControls(this);
    session_.setPollClock(window.timer1());

    // The user's choice only: refilling the list (Ctrl+P) leaves an open port open.
    connect(port_, &QComboBox::activated, this,
            [this](int index) { session_.choosePort(port_->itemText(index)); });
    connect(window.writeData(), &QPushButton::clicked, this, [this] { session_.write(); });
    connect(fromDevice_, &QPushButton::clicked, this, [this] { session_.read(); });
    QCheckBox* remote = window.remote();
    connect(remote, &QCheckBox::toggled, this, [this](bool on) {
        session_.setRoad(on ? PanelSession::Road::Gprs : PanelSession::Road::Cable);
    });
    session_.setRoad(remote->isChecked() ? PanelSession::Road::Gprs : PanelSession::Road::Cable);
    connect(cancelWait_, &QPushButton::clicked, this, [this] { session_.cancelWaits(); });
    connect(&window, &MainWindow::closing, this, [this] { session_.close(); });
}

PanelLinkBinding::~PanelLinkBinding() {
    session_.close();
    session_.setControls(nullptr);
}

void PanelLinkBinding::offerCancel(bool on) {
    if (cancelWait_)
        cancelWait_->setVisible(on);
}

void PanelLinkBinding::setProgress(int value, int maximum) {
    QProgressBar* gauge = window_.gauge();
    if (maximum > 0)
        gauge->setMaximum(maximum);
    gauge->setValue(qMin(value, gauge->maximum()));
}

void PanelLinkBinding::setFromDeviceEnabled(bool on) {
    fromDevice_->setEnabled(on);
}

QString PanelLinkBinding::programmerAddress() const {
    return window_.ipRemote()->currentText();
}

bool PanelLinkBinding::masterKey() const {
    return masterKey_->isChecked();
}

void PanelLinkBinding::setMasterKey(bool on) {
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
