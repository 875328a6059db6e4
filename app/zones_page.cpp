#include "app/zones_page.h"

#include "events/event_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>

namespace {

// The longest of the built-in event texts sizes every event list (measuring all
// 256 of them would cost start-up time).
QString longestEvent() {
    // Length is counted in characters, not pixels; among equals the first one stays.
    QString longest;
    for (const QString& t : events::eventTable()) {
        if (t.size() > longest.size())
            longest = t;
    }
    return longest;
}

QLabel* header(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The heading of a setting's column, from the table.
QLabel* columnHeader(std::string_view key, QWidget* parent) {
    return header(settings_table::heading(settings_table::find(key)), parent);
}

QString heading(std::string_view key) {
    return settings_table::heading(settings_table::find(key));
}

// The widest item of a choice list, as the settings table gives them.
QString widestItem(std::string_view key, int position) {
    return settings_table::find(key).nameAt(position);
}

} // namespace

// events_ is one model shared by all the "Alarm" and "Restore" lists, so a changed text reaches
// every one of them.
ZonesPage::ZonesPage(SettingsModel& model, QWidget* parent)
    : ModelPage(model, parent), events_(new QStringListModel(this)) {
    setObjectName(QStringLiteral("TabSheet2"));
    // Replacing the texts resets every list's choice: the texts come first, the choices
    // follow.
    bindings_.follow(
        {},
        [this](const Settings& s) {
            // Setting even the same texts would reset the choices, so equal lists are left alone.
            if (events_->stringList() != s.eventTexts)
                events_->setStringList(s.eventTexts);
        },
        true);
    columns_ = new QHBoxLayout(this);
    columns_->addWidget(buildZoneTable(), 0, Qt::AlignTop | Qt::AlignLeft);
    columns_->addSpacing(12);
    columns_->addWidget(buildFobTable(), 0, Qt::AlignTop | Qt::AlignLeft);
    columns_->addStretch();
    refresh();
}

// Works one way only: a size hint of 900 against a width of 800 puts the fobs below the zones, and
// a larger width later does not bring them back beside them.
void ZonesPage::fitWidth(int width) {
    if (sizeHint().width() > width)
        columns_->setDirection(QBoxLayout::TopToBottom);
}

QWidget* ZonesPage::buildZoneTable() {
    auto* inputs = new QFrame(this);
    inputs->setObjectName(QStringLiteral("Inputs"));
    inputs->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(inputs);
    g->setVerticalSpacing(3);
    enum { kNum, kSource, kAlarm, kRestore, kType, kSiren, kRelay, kLamp };
    g->addWidget(columnHeader("Wire", inputs), 0, kSource, 2, 1);
    g->addWidget(columnHeader("Alarm", inputs), 0, kAlarm, 2, 1);
    g->addWidget(columnHeader("Restore", inputs), 0, kRestore, 2, 1);
    g->addWidget(columnHeader("Zone", inputs), 0, kType, 2, 1);
    g->addWidget(columnHeader("Siren", inputs), 0, kSiren, 2, 1);
    g->addWidget(header(QStringLiteral("Ключ ПЦН"), inputs), 0, kRelay, 1, 2);
    g->addWidget(columnHeader("Relay", inputs), 1, kRelay);
    g->addWidget(columnHeader("Lamp", inputs), 1, kLamp);
    const int radioHeaderRow = 2 + Settings::kWires;
    g->addWidget(columnHeader("Code", inputs), radioHeaderRow, kSource);
    g->addWidget(columnHeader("Alarm", inputs), radioHeaderRow, kAlarm);
    g->addWidget(columnHeader("Zone", inputs), radioHeaderRow, kType);

    const QString wireSample = widestItem("Wire", 2);
    const QString zoneSample = widestItem("Zone", 0);
    const QString eventSample = longestEvent();
    std::array<QCheckBox*, Settings::kZones> relays{};
    for (int i = 0; i < Settings::kZones; ++i) {
        const QString n = QString::number(i + 1);
        const int row = i < Settings::kWires ? 2 + i : 3 + i;
        g->addWidget(new QLabel(n, inputs), row, kNum, Qt::AlignRight);
        const auto put = [&](QWidget* w, int column, Qt::Alignment align = {}) {
            g->addWidget(w, row, column, align);
        };
        if (i < Settings::kWires) {
            put(bindings_.choice("Wire", wireSample, inputs, i), kSource);
            put(bindings_.choice("Restore", eventSample, inputs, i, events_), kRestore);
        } else {
            const int k = i - Settings::kWires;
            code_[k] = bindings_.readOnlyEdit("Code", inputs, k);
            code_[k]->installEventFilter(this);
            put(code_[k], kSource);
        }
        put(bindings_.choice("Alarm", eventSample, inputs, i, events_), kAlarm);
        put(bindings_.choice("Zone", zoneSample, inputs, i), kType);
        put(bindings_.check("Siren", inputs, i), kSiren, Qt::AlignCenter);
        relays[i] = bindings_.check("Relay", inputs, i);
        put(relays[i], kRelay, Qt::AlignCenter);
        // Board mode and the zone relays exclude each other: the model decides.
        put(bindings_.check("Lamp", inputs, i), kLamp, Qt::AlignCenter);
    }
    bindings_.follow({"BoardMode"}, [relays](const Settings& s) {
        for (QCheckBox* r : relays)
            r->setEnabled(!s.relayDisabled);
    });
    return inputs;
}

QWidget* ZonesPage::buildFobTable() {
    auto* w = new QWidget(this);
    auto* l = new QGridLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    fobs_ = ui::grid(QStringLiteral("Radiobuttons"), Settings::kFobs + 1, 4, w);
    const QStringList head{QStringLiteral(" №"), heading("Fobs"), heading("FobPanic"),
                           heading("FobRelay")};
    for (int c = 0; c < 4; ++c)
        fobs_->setItem(0, c, ui::fixedCell(head[c]));
    for (int r = 1; r <= Settings::kFobs; ++r) {
        fobs_->setItem(r, 0, ui::fixedCell(QStringLiteral(" %1").arg(r, 2, 10, QLatin1Char('0'))));
        for (int c = 1; c < 4; ++c)
            ui::showCell(fobs_, r, c, QString());
    }
    bindings_.column("Fobs", fobs_, 1, 1);
    bindings_.column("FobPanic", fobs_, 2, 1);
    bindings_.column("FobRelay", fobs_, 3, 1);
    const int narrow = fobs_->fontMetrics().horizontalAdvance(heading("FobPanic")) + 12;
    fobs_->setColumnWidth(0, narrow);
    fobs_->setColumnWidth(1, ui::hexColumnWidth(fobs_, 6));
    fobs_->setColumnWidth(2, narrow);
    fobs_->setColumnWidth(3, narrow);
    int width = 2 * fobs_->frameWidth();
    for (int c = 0; c < 4; ++c)
        width += fobs_->columnWidth(c);
    fobs_->setFixedWidth(width);
    fobs_->viewport()->installEventFilter(this);
    connect(fobs_, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { radiobuttonsSelectCell(column, row); });

    auto* del = new QPushButton(QStringLiteral("Удалить"), w);
    del->setObjectName(QStringLiteral("DeleteRadio"));
    auto* delAll = new QPushButton(QStringLiteral("Удалить все"), w);
    delAll->setObjectName(QStringLiteral("DeleteAllRadio"));
    l->addWidget(new QLabel(QStringLiteral("Брелоки"), w), 0, 0, 1, 2);
    l->addWidget(fobs_, 1, 0, 1, 2);
    l->addWidget(del, 2, 0);
    l->addWidget(delAll, 2, 1);
    connect(del, &QPushButton::clicked, this,
            [this] { model_.deleteFob(fobs_->currentRow() - 1); });
    connect(delAll, &QPushButton::clicked, &model_, &SettingsModel::clearFobs);
    return w;
}

bool ZonesPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int k = 0; k < Settings::kRadioCodes; ++k) {
            // The state of Alt goes to the model with the index; other keys pass by.
            if (watched == code_[k] && key->key() == Qt::Key_Delete)
                model_.clearCode(k, key->modifiers() & Qt::AltModifier);
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == fobs_->viewport()) {
        // A click on the cell that is already selected selects it again: its mark
        // toggles as on any other selection.
        const QModelIndex at =
            fobs_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The filter runs before the table handles the press, so currentIndex() is still the old
        // cell. Equality means that currentCellChanged will not come and the mark must be toggled
        // here. A press on another cell is left to that signal, so one click does not toggle
        // twice.
        if (at.isValid() && at == fobs_->currentIndex())
            radiobuttonsSelectCell(at.column(), at.row());
    }
    // The event is not consumed: the table still needs the press to move its selection.
    return false;
}

void ZonesPage::radiobuttonsSelectCell(int column, int row) {
    // Selections made while the page itself is updating must not change the model, and the number
    // and code columns carry no mark.
    if (updating() || column < 2 || column > 3)
        return;
    // Column 2 in row 5 toggles the panic mark of index 4, column 3 its relay mark.
    model_.toggleFobMark(row - 1, column == 2 ? SettingsModel::FobMark::Panic
                                              : SettingsModel::FobMark::Relay);
}
