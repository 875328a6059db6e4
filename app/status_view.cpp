#include "app/status_view.h"

#include "app/control_page.h"
#include "app/lamp_widget.h"
#include "common/effects.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// The OR sets full opacity: 0x00FF00 becomes 0xFF00FF00.
QColor colour(status::LampColour c) {
    return QColor::fromRgb(QRgb(0xFF000000u | status::rgb(c)));
}

// Red leaves the switch by break, so a value outside the enumerators ends as red too.
QColor voltageColour(status::VoltageColour c) {
    switch (c) {
    case status::VoltageColour::Green:
        return colour(status::LampColour::Green);
    case status::VoltageColour::Fuchsia:
        return colour(status::LampColour::Fuchsia);
    case status::VoltageColour::Red:
        break;
    }
    return colour(status::LampColour::Red);
}

} // namespace

StatusView::StatusView(ControlPage& page, QTimer* timer2, Effects& effects)
    : QObject(&page), page_(page), timer2_(timer2), effects_(effects) {
    light_ = page.status().light;
    green_ = page.status().green;
    for (int z = 0; z < 16; ++z)
        zones_[z] = page.status().zones[z];
    siren_ = page.status().siren;
    textSms_ = page.textSms();
    objNum_ = page.address().objNum;
    connect(timer2_, &QTimer::timeout, this, &StatusView::timer2Timer);
}

void StatusView::resetStatusDisplay() {
    timer2_->stop();
    page_.status().saveStatus->setEnabled(false);
    lamps_.reset();
    paintLamps();
}

bool StatusView::showStatusText(const QString& text) {
    const status::Parsed parsed = status::parseStatusText(text);
    if (!parsed.ok()) {
        effects_.error(parsed.error);
        return false;
    }
    // Stored before showStatus, which may end in a message, so statusText() already gives the new
    // text by then.
    statusText_ = text;
    textSms_->setPlainText(text);
    showStatus(parsed.record);
    return true;
}

void StatusView::showStatus(const status::StatusRecord& r) {
    const status::StatusTexts t = status::describe(r, objNum_->value());
    auto label = [this](int n) { return page_.statusText(n); };
    label(65)->setText(t.armed);
    label(66)->setText(t.by);
    if (t.showBy)
        label(66)->show();
    label(68)->setText(t.relay);
    QLabel* voltage = label(70);
    voltage->setText(t.voltage);
    QPalette p = voltage->palette();
    p.setColor(QPalette::WindowText, voltageColour(t.voltageColour));
    voltage->setPalette(p);
    label(71)->setText(t.gsmLevel);
    label(72)->setText(t.uptime);
    label(74)->setVisible(t.locked);
    label(73)->setText(t.programming);
    label(69)->setText(t.caseState);
    page_.status().version->setText(t.version);
    lamps_.start(r);
    timer2_->start();
    // The whole status is on the page before a box about it asks for the user.
    if (!t.mismatch.isEmpty())
        effects_.error(t.mismatch);
}

void StatusView::timer2Timer() {
    lamps_.step();
    paintLamps();
}

void StatusView::paintLamps() {
    // A lamp repaints only when its colour changes.
    const status::LampState& s = lamps_.state();
    light_->setColor(colour(s.light));
    green_->setColor(colour(s.green));
    for (int z = 0; z < 16; ++z)
        zones_[z]->setColor(colour(s.zones[z]));
    siren_->setFixedSize(s.sirenSize, s.sirenSize);
    siren_->setVisible(s.sirenVisible);
}
