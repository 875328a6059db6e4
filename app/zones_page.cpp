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

const QString kMark = QStringLiteral(" *");

// The longest of the built-in event texts sizes every event list (measuring all
// 256 of them would cost start-up time).
QString longestEvent() {
    QString longest;
    for (const QString& t : events::eventTable()) {
        if (t.size() > longest.size())
            longest = t;
    }
    return longest;
}

QCheckBox* box(const QString& name, QWidget* parent) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    return c;
}

QLabel* header(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The items of a choice list, as the settings table gives them.
QStringList items(std::string_view key) {
    const settings_table::Setting& row = settings_table::find(key);
    QStringList out;
    for (int i = 0; i < int(row.names.size()); ++i)
        out << row.nameAt(i);
    return out;
}

void showChoice(QComboBox* c, int index) {
    if (c->currentIndex() != index)
        c->setCurrentIndex(index);
}

} // namespace

ZonesPage::ZonesPage(SettingsModel& model, QWidget* parent)
    : ModelPage(model, parent), events_(new QStringListModel(this)) {
    setObjectName(QStringLiteral("TabSheet2"));
    auto* l = new QHBoxLayout(this);
    l->addWidget(buildZoneTable(), 0, Qt::AlignTop);
    l->addSpacing(12);
    l->addWidget(buildFobTable(), 0, Qt::AlignTop);
    l->addStretch();
    refresh();
}

QWidget* ZonesPage::buildZoneTable() {
    auto* inputs = new QFrame(this);
    inputs->setObjectName(QStringLiteral("Inputs"));
    inputs->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(inputs);
    g->setVerticalSpacing(3);
    enum { kNum, kSource, kAlarm, kRestore, kType, kSiren, kRelay, kLamp };
    g->addWidget(header(QStringLiteral("Шлейф"), inputs), 0, kSource, 2, 1);
    g->addWidget(header(QStringLiteral("Срабатывание"), inputs), 0, kAlarm, 2, 1);
    g->addWidget(header(QStringLiteral("Восстановление"), inputs), 0, kRestore, 2, 1);
    g->addWidget(header(QStringLiteral("Тип зоны"), inputs), 0, kType, 2, 1);
    g->addWidget(header(QStringLiteral("Сирена"), inputs), 0, kSiren, 2, 1);
    g->addWidget(header(QStringLiteral("Ключ ПЦН"), inputs), 0, kRelay, 1, 2);
    g->addWidget(header(QStringLiteral("Реле"), inputs), 1, kRelay);
    g->addWidget(header(QStringLiteral("Лампа"), inputs), 1, kLamp);
    const int radioHeaderRow = 2 + Settings::kWires;
    g->addWidget(header(QStringLiteral("Радиоизвещатели"), inputs), radioHeaderRow, kSource);
    g->addWidget(header(QStringLiteral("Срабатывание"), inputs), radioHeaderRow, kAlarm);
    g->addWidget(header(QStringLiteral("Тип зоны"), inputs), radioHeaderRow, kType);

    const QStringList wireTypes = items("Wire");
    const QStringList zoneTypes = items("Zone");
    const QString eventSample = longestEvent();
    for (int i = 0; i < Settings::kZones; ++i) {
        const QString n = QString::number(i + 1);
        const int row = i < Settings::kWires ? 2 + i : 3 + i;
        g->addWidget(new QLabel(n, inputs), row, kNum, Qt::AlignRight);
        if (i < Settings::kWires) {
            wire_[i] = new ChoiceBox(QStringLiteral("Wire") + n, wireTypes[2], inputs);
            wire_[i]->addItems(wireTypes);
            g->addWidget(wire_[i], row, kSource);
            connect(wire_[i], &QComboBox::currentIndexChanged, this,
                    [this, i](int v) { edit([&](Settings& s) { s.wire[i] = v; }); });
            restore_[i] = new ChoiceBox(QStringLiteral("Restore") + n, eventSample, inputs);
            restore_[i]->setModel(events_);
            g->addWidget(restore_[i], row, kRestore);
            connect(restore_[i], &QComboBox::currentIndexChanged, this,
                    [this, i](int v) { edit([&](Settings& s) { s.restore[i] = v; }); });
        } else {
            const int k = i - Settings::kWires;
            auto* code = new QLineEdit(inputs);
            code->setObjectName(QStringLiteral("Code") + QString::number(k + 1));
            code->setReadOnly(true);
            code->installEventFilter(this);
            code_[k] = code;
            g->addWidget(code, row, kSource);
        }
        alarm_[i] = new ChoiceBox(QStringLiteral("Alarm") + n, eventSample, inputs);
        alarm_[i]->setModel(events_);
        g->addWidget(alarm_[i], row, kAlarm);
        connect(alarm_[i], &QComboBox::currentIndexChanged, this,
                [this, i](int v) { edit([&](Settings& s) { s.alarm[i] = v; }); });
        zone_[i] = new ChoiceBox(QStringLiteral("Zone") + n, zoneTypes[0], inputs);
        zone_[i]->addItems(zoneTypes);
        g->addWidget(zone_[i], row, kType);
        connect(zone_[i], &QComboBox::currentIndexChanged, this,
                [this, i](int v) { edit([&](Settings& s) { s.zone[i] = v; }); });
        siren_[i] = box(QStringLiteral("Siren") + n, inputs);
        g->addWidget(siren_[i], row, kSiren, Qt::AlignCenter);
        connect(siren_[i], &QCheckBox::toggled, this,
                [this, i](bool on) { edit([&](Settings& s) { s.siren[i] = on; }); });
        relay_[i] = box(QStringLiteral("Relay") + n, inputs);
        g->addWidget(relay_[i], row, kRelay, Qt::AlignCenter);
        connect(relay_[i], &QCheckBox::toggled, this,
                [this, i](bool on) { edit([&](Settings& s) { s.relay[i] = on; }); });
        lamp_[i] = box(QStringLiteral("Lamp") + n, inputs);
        g->addWidget(lamp_[i], row, kLamp, Qt::AlignCenter);
        // Named as the user reads them: the column's heading and the zone's number.
        const auto nameAfter = [&n](QWidget* w, const char* heading) {
            w->setAccessibleName(QString::fromUtf8(heading) + QLatin1Char(' ') + n);
        };
        if (i < Settings::kWires) {
            nameAfter(wire_[i], "Шлейф");
            nameAfter(restore_[i], "Восстановление");
        } else {
            nameAfter(code_[i - Settings::kWires], "Радиоизвещатели");
        }
        nameAfter(alarm_[i], "Срабатывание");
        nameAfter(zone_[i], "Тип зоны");
        nameAfter(siren_[i], "Сирена");
        nameAfter(relay_[i], "Реле");
        nameAfter(lamp_[i], "Лампа");
        // Board mode and the zone relays exclude each other: the model decides.
        connect(lamp_[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!updating())
                model_.setLamp(i, on);
        });
    }
    return inputs;
}

QWidget* ZonesPage::buildFobTable() {
    auto* w = new QWidget(this);
    auto* l = new QGridLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    fobs_ = ui::grid(QStringLiteral("Radiobuttons"), Settings::kFobs + 1, 4, w);
    const QStringList head{QStringLiteral(" №"), QStringLiteral("Код"), QStringLiteral("ТрКн"),
                           QStringLiteral("Реле")};
    for (int c = 0; c < 4; ++c)
        fobs_->setItem(0, c, ui::fixedCell(head[c]));
    for (int r = 1; r <= Settings::kFobs; ++r) {
        fobs_->setItem(r, 0, ui::fixedCell(QStringLiteral(" %1").arg(r, 2, 10, QLatin1Char('0'))));
        for (int c = 1; c < 4; ++c)
            ui::showCell(fobs_, r, c, QString());
    }
    const int narrow = fobs_->fontMetrics().horizontalAdvance(QStringLiteral("ТрКн")) + 12;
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
    connect(del, &QPushButton::clicked, this, &ZonesPage::deleteRadioClick);
    connect(delAll, &QPushButton::clicked, this, &ZonesPage::deleteAllRadioClick);
    return w;
}

bool ZonesPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int k = 0; k < Settings::kRadioCodes; ++k) {
            if (watched == code_[k] && key->key() == Qt::Key_Delete)
                model_.clearCode(k, key->modifiers() & Qt::AltModifier);
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == fobs_->viewport()) {
        // A click on the cell that is already selected selects it again: its mark
        // toggles as on any other selection.
        const QModelIndex at =
            fobs_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (at.isValid() && at == fobs_->currentIndex())
            radiobuttonsSelectCell(at.column(), at.row());
    }
    return false;
}

void ZonesPage::radiobuttonsSelectCell(int column, int row) {
    if (updating() || row < 1 || row > Settings::kFobs || column < 2 || column > 3)
        return;
    Fob& f = model_.data().fobs[row - 1];
    if (column == 2) {
        f.panic = !f.panic;
        if (f.panic)
            f.relay = false;
    } else if (f.relay) {
        f.relay = false;
    } else if (model_.relayMarkAllowed()) {
        f.relay = true;
        f.panic = false;
    }
    model_.notifyChanged();
}

void ZonesPage::deleteRadioClick() {
    const int r = fobs_->currentRow();
    if (r < 1 || r > Settings::kFobs)
        return;
    auto& fobs = model_.data().fobs;
    for (int i = r - 1; i < Settings::kFobs - 1; ++i)
        fobs[i] = fobs[i + 1];
    fobs[Settings::kFobs - 1] = Fob{};
    model_.notifyChanged();
}

void ZonesPage::deleteAllRadioClick() {
    model_.data().fobs.fill(Fob{});
    model_.notifyChanged();
}

void ZonesPage::show(const Settings& s) {
    // Replacing the texts resets every list's choice; the choices follow below.
    const bool texts = eventTextsChanged() && events_->stringList() != s.eventTexts;
    if (texts)
        events_->setStringList(s.eventTexts);
    for (int i = 0; i < Settings::kWires; ++i) {
        if (changed("Wire"))
            showChoice(wire_[i], s.wire[i]);
        if (texts || changed("Restore"))
            showChoice(restore_[i], s.restore[i]);
    }
    if (changed("Code"))
        for (int k = 0; k < Settings::kRadioCodes; ++k)
            ui::showText(code_[k], s.code[k]);
    for (int i = 0; i < Settings::kZones; ++i) {
        if (texts || changed("Alarm"))
            showChoice(alarm_[i], s.alarm[i]);
        if (changed("Zone"))
            showChoice(zone_[i], s.zone[i]);
        if (changed("Siren"))
            ui::showChecked(siren_[i], s.siren[i]);
        if (changed("Relay"))
            ui::showChecked(relay_[i], s.relay[i]);
        if (changed("BoardMode"))
            relay_[i]->setEnabled(!s.relayDisabled);
        if (changed("Lamp"))
            ui::showChecked(lamp_[i], s.lamp[i]);
    }
    if (changed("Fobs") || changed("FobPanic") || changed("FobRelay")) {
        for (int r = 1; r <= Settings::kFobs; ++r) {
            const Fob& f = s.fobs[r - 1];
            ui::showCell(fobs_, r, 1, f.code);
            ui::showCell(fobs_, r, 2, f.panic ? kMark : QString());
            ui::showCell(fobs_, r, 3, f.relay ? kMark : QString());
        }
    }
}
