#include "app/parameters_page.h"

#include "app/text_validators.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives the table entry of one setting. The length limits for typing come from it, so they are not
// repeated as numbers in this file.
const settings_table::Setting& setting(std::string_view key) {
    return settings_table::find(key);
}

// Typing into the key table: only what a key field of the image can carry.
class KeyCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class chooses the editor, and only a line edit gets the length limit. An editor of
    // another type, or none at all, fails the cast and is returned as it came.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            limitImageText(e, setting("Keys").length);
        return w;
    }
};

// The words the window writes at the control of a setting, from the table.
QString caption(std::string_view key) {
    return settings_table::caption(setting(key), 0);
}

// The title and the object name are separate because the title may be empty, as it is for the
// control phones.
QGroupBox* group(const QString& title, const QString& name, QWidget* parent) {
    return ui::named(new QGroupBox(title, parent), name);
}

// Widest text a field must show, with room for the frame.
int fieldWidth(QWidget* w, const QString& sample) {
    // Measured in the widget's own font at the moment of the call, in pixels: a sample 40 pixels
    // wide gives 56. A later change of font does not adjust a width already set.
    return w->fontMetrics().horizontalAdvance(sample) + 16;
}

} // namespace

// Order matters in two places: the station box has to exist before the callback made in
// buildSendOrder uses it, and refresh() comes after all controls and callbacks are registered. The
// stretch at the end of each column keeps its boxes at the top, and the one at the end of the row
// keeps the columns together on the left.
ParametersPage::ParametersPage(SettingsModel& model, QWidget* parent) : ModelPage(model, parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    auto* columns = new QHBoxLayout(this);

    auto* c1 = new QVBoxLayout;
    c1->addWidget(buildIdentity());
    c1->addWidget(buildGeneral());
    c1->addWidget(buildArming());
    c1->addStretch();

    auto* c2 = new QVBoxLayout;
    c2->addWidget(buildControlPhones());
    c2->addWidget(buildStationPhones());
    c2->addStretch();
    // Kept for fitWidth, which may move the key table into this column.
    phonesColumn_ = c2;

    auto* c3 = new QVBoxLayout;
    c3->addWidget(buildGprs());
    c3->addWidget(buildSendOrder());
    c3->addStretch();

    auto* c4 = new QVBoxLayout;
    keyTableBox_ = buildKeyTable();
    c4->addWidget(keyTableBox_);
    c4->addStretch();

    columns->addLayout(c1);
    columns->addLayout(c2);
    columns->addLayout(c3);
    columns->addLayout(c4);
    columns->addStretch();
    refresh();
}

// The move goes one way. With a size hint of 1200, a width of 1000 moves the key table, and a
// later width of 1400 leaves it under the phones.
void ParametersPage::fitWidth(int width) {
    // indexOf is 0 or more once the table has moved, so repeated calls do nothing. The column ends
    // in a stretch, hence the position count() - 1: with two boxes and the stretch, the table goes
    // in at 2, above the stretch. Qt takes the widget out of its former layout on insertion.
    if (sizeHint().width() <= width || phonesColumn_->indexOf(keyTableBox_) >= 0)
        return;
    // Too narrow for four columns: the key table goes under the phones, where the page
    // scrolls down rather than across.
    phonesColumn_->insertWidget(phonesColumn_->count() - 1, keyTableBox_);
}

QWidget* ParametersPage::buildIdentity() {
    auto* g = group(QStringLiteral("Прибор"), QStringLiteral("IdentityBox"), this);
    auto* l = new QGridLayout(g);
    QSpinBox* objNum = bindings_.spin("ObjNum", g);
    QSpinBox* startCode = bindings_.spin("StartCode", g);
    QLineEdit* objName = bindings_.edit("ObjName", g);
    QLineEdit* country = bindings_.edit("Country", g);
    country->setFixedWidth(fieldWidth(country, QStringLiteral("+380")));
    country->setAccessibleName(caption("Country"));
    QLineEdit* simCard = bindings_.edit("SimCard", g);
    simCard->setMinimumWidth(fieldWidth(simCard, QStringLiteral("9999999999")));
    QLabel* version = bindings_.label("Version", g);
    QLabel* when = bindings_.label("When", g, caption("When"));
    for (QLabel* d : {version, when}) {
        d->setFrameShape(QFrame::Panel);
        d->setFrameShadow(QFrame::Sunken);
        d->setAlignment(Qt::AlignCenter);
    }
    // Named: a firmware file with a wrong line checksum says so in its caption.
    QLabel* objLabel = ui::labelFor(objNum, caption("ObjNum"), g);
    objLabel->setObjectName(QStringLiteral("Label1"));
    objectLabel_ = objLabel;
    l->addWidget(objLabel, 0, 0);
    l->addWidget(objNum, 0, 1);
    l->addWidget(ui::labelFor(startCode, caption("StartCode"), g), 0, 2);
    l->addWidget(startCode, 0, 3);
    l->addWidget(ui::labelFor(objName, caption("ObjName"), g), 1, 0);
    l->addWidget(objName, 1, 1, 1, 3);
    l->addWidget(ui::labelFor(simCard, caption("SimCard"), g), 2, 0);
    auto* sim = new QHBoxLayout;
    sim->addWidget(country);
    sim->addWidget(simCard, 1);
    l->addLayout(sim, 2, 1, 1, 3);
    l->addWidget(version, 3, 0, 1, 2);
    l->addWidget(when, 3, 2, 1, 2);
    return g;
}

QWidget* ParametersPage::buildGeneral() {
    auto* g = group(QStringLiteral("Общие"), QStringLiteral("GeneralBox"), this);
    auto* l = new QGridLayout(g);
    QSpinBox* autotestH = bindings_.spin("Autotest_H", g);
    QSpinBox* autotestM = bindings_.spin("Autotest_M", g);
    QSpinBox* duration = bindings_.spin("Duration", g);

    l->addWidget(ui::labelFor(autotestH, caption("Autotest_H"), g), 0, 0);
    auto* at = new QHBoxLayout;
    at->addWidget(autotestH);
    at->addWidget(ui::label(QStringLiteral("Ч"), g));
    autotestM->setAccessibleName(caption("Autotest_M"));
    at->addWidget(autotestM);
    at->addWidget(ui::label(QStringLiteral("М"), g));
    at->addStretch();
    l->addLayout(at, 0, 1);
    l->addWidget(ui::labelFor(duration, caption("Duration"), g), 1, 0);
    auto* sir = new QHBoxLayout;
    sir->addWidget(duration);
    sir->addWidget(ui::label(QStringLiteral("мин"), g));
    sir->addStretch();
    l->addLayout(sir, 1, 1);
    l->addWidget(bindings_.check("Jamming", g), 2, 0, 1, 2);

    // The ignore-minutes spin button: up and down halves beside the value.
    auto* ignore = new QWidget(g);
    ignore->setObjectName(QStringLiteral("IgnoreCtrl"));
    auto* il = new QHBoxLayout(ignore);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(2);
    auto* down = new QToolButton(ignore);
    down->setObjectName(QStringLiteral("IgnoreCtrlDown"));
    down->setArrowType(Qt::DownArrow);
    auto* up = new QToolButton(ignore);
    up->setObjectName(QStringLiteral("IgnoreCtrlUp"));
    up->setArrowType(Qt::UpArrow);
    QLabel* time = ui::label(QStringLiteral("0"), g, QStringLiteral("IgnoreTime"));
    time->setFrameShape(QFrame::Panel);
    time->setFrameShadow(QFrame::Sunken);
    time->setAlignment(Qt::AlignCenter);
    time->setMinimumWidth(fieldWidth(time, QStringLiteral("255")));
    QLabel* unit = ui::label(QStringLiteral("минут"), g, QStringLiteral("Label23"));
    il->addWidget(time);
    il->addWidget(up);
    il->addWidget(down);
    il->addWidget(unit);
    il->addStretch();
    auto* ignoreCaption = ui::label(caption("IgnoreMinutes"), g);
    l->addWidget(ignoreCaption, 3, 0, 1, 2);
    l->addWidget(ignore, 4, 0, 1, 2);
    up->setAccessibleName(ignoreCaption->text() + QStringLiteral(": больше"));
    down->setAccessibleName(ignoreCaption->text() + QStringLiteral(": меньше"));
    connect(up, &QToolButton::clicked, &model_, &SettingsModel::ignoreUp);
    connect(down, &QToolButton::clicked, &model_, &SettingsModel::ignoreDown);
    bindings_.follow({"IgnoreMinutes"}, [time, unit](const Settings& s) {
        ui::showText(time, QString::number(s.ignoreMinutes));
        ui::showText(unit, SettingsModel::ignoreLabel(s.ignoreMinutes));
    });
    return g;
}

QWidget* ParametersPage::buildArming() {
    auto* g = group(caption("Arming"), QStringLiteral("ArmingBox"), this);
    auto* l = new QGridLayout(g);
    auto* group = new QButtonGroup(g);
    for (int k = 0; k < int(setting("Arming").names.size()); ++k) {
        QRadioButton* kind = bindings_.radio("Arming", k, g);
        group->addButton(kind);
        // Two columns: the kind of key on the left, delays and options on the right.
        l->addWidget(kind, k, 0);
    }
    QSpinBox* armDelay = bindings_.spin("ArmDelay", g);
    QSpinBox* disarmDelay = bindings_.spin("DisarmDelay", g);
    l->addWidget(ui::labelFor(armDelay, caption("ArmDelay"), g), 0, 1);
    l->addWidget(armDelay, 0, 2);
    l->addWidget(ui::labelFor(disarmDelay, caption("DisarmDelay"), g), 1, 1);
    l->addWidget(disarmDelay, 1, 2);
    l->addWidget(bindings_.check("Silent", g), 2, 1, 1, 2);
    l->addWidget(bindings_.check("PendingArm", g), 3, 1, 1, 2);
    l->setColumnStretch(3, 1);
    return g;
}

QWidget* ParametersPage::buildControlPhones() {
    auto* g = group(QString(), QStringLiteral("CtrlPhonesBox"), this);
    auto* l = new QGridLayout(g);
    l->addWidget(ui::label(settings_table::heading(setting("Admin")) + QStringLiteral("  ") +
                               settings_table::heading(setting("CtrlNum")),
                           g),
                 0, 0, 1, 2);
    for (int i = 0; i < Settings::kCtrlNums; ++i) {
        const QString n = QString::number(i + 1);
        if (i < Settings::kAdmins) {
            l->addWidget(bindings_.check("Admin", g, i, n), i + 1, 0);
        } else {
            l->addWidget(ui::label(n, g), i + 1, 0);
        }
        QLineEdit* phone = bindings_.edit("CtrlNum", g, i);
        phone->setMinimumWidth(fieldWidth(phone, QStringLiteral("99999999999")));
        l->addWidget(phone, i + 1, 1);
    }
    return g;
}

QWidget* ParametersPage::buildGprs() {
    auto* g = group(QStringLiteral("GPRS"), QStringLiteral("GprsBox"), this);
    auto* l = new QGridLayout(g);
    l->addWidget(ui::label(settings_table::heading(setting("IP_Addr")), g), 0, 1);
    l->addWidget(ui::label(settings_table::heading(setting("IP_Port")), g), 0, 2);
    for (int i = 0; i < Settings::kServers; ++i) {
        const QString n = QString::number(i + 1);
        QLineEdit* address = bindings_.edit("IP_Addr", g, i);
        address->setMinimumWidth(fieldWidth(address, QStringLiteral("255.255.255.255")));
        QSpinBox* port = bindings_.spin("IP_Port", g, i);
        l->addWidget(ui::label(n, g), i + 1, 0);
        l->addWidget(address, i + 1, 1);
        l->addWidget(port, i + 1, 2);
    }
    apn_ = bindings_.textChoice("APN",
                                {QStringLiteral("internet"), QStringLiteral("internet.mts.ru"),
                                 QStringLiteral("internet.beeline.ru"),
                                 QStringLiteral("internet.megafon.ru"),
                                 QStringLiteral("internet.tele2.ru")},
                                g);
    l->addWidget(ui::labelFor(apn_, caption("APN"), g), Settings::kServers + 1, 0);
    l->addWidget(apn_, Settings::kServers + 1, 1, 1, 2);
    l->addWidget(bindings_.check("Forever", g), Settings::kServers + 2, 0, 1, 3);
    return g;
}

void ParametersPage::setApnTypable(bool typable) {
    // Without a change of state nothing is rebuilt, so a repeated call leaves the text and the
    // cursor alone.
    if (apn_->isEditable() == typable)
        return;
    // The text stays what the settings hold, typed or chosen; switching the box is
    // only a matter of looks and must not reach the settings.
    const QSignalBlocker block(apn_);
    // Taken from the model rather than from the box, because switching the mode can change what
    // the box displays.
    const QString text = model_.settings().apn;
    apn_->setEditable(typable);
    if (typable) {
        // Removes the entries that the other branch appended. Going from the end keeps the
        // remaining indexes valid while items disappear.
        for (int i = apn_->count() - 1; i >= 5; --i)
            apn_->removeItem(i);
        // Qt makes a new line edit each time a box becomes editable, so the limit has to be set
        // again.
        limitImageText(apn_, setting("APN").length);
        apn_->setEditText(text);
    } else {
        // A box that cannot be typed into displays only items of its list. A text outside the five
        // choices, an empty one included, gives -1 and is appended: it becomes item 5, is
        // selected, and is removed again on the way back.
        int at = apn_->findText(text);
        if (at < 0) {
            apn_->addItem(text);
            at = apn_->count() - 1;
        }
        apn_->setCurrentIndex(at);
    }
}

QWidget* ParametersPage::buildStationPhones() {
    stationBox_ =
        group(settings_table::heading(setting("DTMFNum")), QStringLiteral("GroupBox3"), this);
    auto* l = new QGridLayout(stationBox_);
    // Numbers 3 to 6 are shown with "Текст на все номера" and keep their contents while
    // hidden.
    std::vector<QWidget*> more;
    for (int i = 0; i < Settings::kDtmfNums; ++i) {
        const QString n = QString::number(i + 1);
        QLabel* label = ui::label(n, stationBox_, QStringLiteral("DTMFLabel") + n);
        QLineEdit* phone = bindings_.edit("DTMFNum", stationBox_, i);
        l->addWidget(label, i, 0);
        l->addWidget(phone, i, 1);
        if (i >= 2)
            more.insert(more.end(), {label, phone});
    }
    l->addWidget(bindings_.check("TextEvent", stationBox_), Settings::kDtmfNums, 0, 1, 2);
    bindings_.follow({"TextEvent"}, [more](const Settings& s) {
        for (QWidget* w : more)
            w->setHidden(!s.textEvent);
    });
    return stationBox_;
}

QWidget* ParametersPage::buildSendOrder() {
    auto* box = new QWidget(this);
    auto* l = new QGridLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    sendOrder_ = ui::grid(QStringLiteral("SendOrder"), Settings::kSendOrderRows, 2, box);
    bindings_.column("SendOrder", sendOrder_, 1);
    sendOrder_->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (int r = 0; r < Settings::kSendOrderRows; ++r)
        sendOrder_->setItem(r, 0, ui::fixedCell(QStringLiteral(" %1").arg(r + 1)));
    sendOrder_->setColumnWidth(0, fieldWidth(sendOrder_, QStringLiteral(" 9")));
    sendOrder_->setColumnWidth(1, fieldWidth(sendOrder_, QStringLiteral("GPRS88")));
    sendOrder_->setFixedWidth(sendOrder_->columnWidth(0) + sendOrder_->columnWidth(1) +
                              2 * sendOrder_->frameWidth());
    itemUp_ = new QToolButton(box);
    itemUp_->setObjectName(QStringLiteral("ItemUp"));
    itemUp_->setArrowType(Qt::UpArrow);
    itemUp_->setAccessibleName(caption("SendOrder") + QStringLiteral(": выше"));
    l->addWidget(ui::label(caption("SendOrder"), box), 0, 0, 1, 2);
    l->addWidget(sendOrder_, 1, 0);
    l->addWidget(itemUp_, 1, 1, Qt::AlignTop);
    l->setColumnStretch(2, 1);
    connect(itemUp_, &QToolButton::clicked, this, &ParametersPage::itemUpClick);
    // Under Surgard the panel sends no SMS: neither the station numbers nor the order.
    bindings_.follow({"Protocol"}, [this](const Settings& s) {
        const bool surgard = s.protocol == Protocol::Surgard;
        stationBox_->setEnabled(!surgard);
        sendOrder_->setEnabled(!surgard);
        itemUp_->setEnabled(!surgard);
    });
    return box;
}

// Selects the row that the model returns, so the next click goes on from there. Without a current
// cell currentRow() is -1 and nothing is moved.
void ParametersPage::itemUpClick() {
    const int row = sendOrder_->currentRow();
    if (row < 0)
        return;
    sendOrder_->setCurrentCell(model_.itemUp(row), 1);
}

QWidget* ParametersPage::buildKeyTable() {
    auto* box = new QWidget(this);
    auto* l = new QGridLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto* caption = ui::label(QStringLiteral("Электронные ключи"), box, QStringLiteral("Label35"));
    keys_ = ui::grid(QStringLiteral("iButtons"), Settings::kKeyRows, 2, box);
    keys_->setItemDelegateForColumn(1, new KeyCellDelegate(keys_));
    keys_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    for (int r = 0; r < Settings::kKeyRows; ++r) {
        keys_->setItem(
            r, 0,
            ui::fixedCell(r == Settings::kMasterRow
                              ? QStringLiteral("Мастер")
                              : QStringLiteral("  %1").arg(r + 1, 2, 10, QLatin1Char('0'))));
        auto* it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        keys_->setItem(r, 1, it);
    }
    keys_->setColumnWidth(0, std::max(48, fieldWidth(keys_, QStringLiteral("Мастер"))));
    keys_->setColumnWidth(1, ui::hexColumnWidth(keys_, 16));
    keys_->setFixedWidth(keys_->columnWidth(0) + keys_->columnWidth(1) + 2 * keys_->frameWidth());
    bindings_.column("Keys", keys_, 1);

    auto* deleteDallas = new QPushButton(QStringLiteral("Удалить"), box);
    deleteDallas->setObjectName(QStringLiteral("DeleteDallas"));
    auto* clearAll = new QPushButton(QStringLiteral("Удалить все"), box);
    clearAll->setObjectName(QStringLiteral("ClearAll"));
    auto* masterKey = ui::named(new QCheckBox(QStringLiteral("Ввести мастер-ключ"), box),
                                QStringLiteral("MasterKey"));
    masterKey_ = masterKey;
    l->addWidget(caption, 0, 0, 1, 2);
    l->addWidget(keys_, 1, 0, 1, 2);
    l->addWidget(deleteDallas, 2, 0);
    l->addWidget(clearAll, 2, 1);
    l->addWidget(masterKey, 3, 0, 1, 2);
    connect(clearAll, &QPushButton::clicked, &model_, &SettingsModel::clearKeys);
    connect(deleteDallas, &QPushButton::clicked, this,
            [this] { model_.deleteKey(keys_->currentRow()); });
    // The key table is there for electronic keys only, its contents kept meanwhile.
    bindings_.follow({"Arming"},
                     [controls = std::array<QWidget*, 5>{caption, keys_, deleteDallas, clearAll,
                                                         masterKey}](const Settings& s) {
                         for (QWidget* w : controls)
                             w->setHidden(s.arming != Arming::Dallas);
                     });
    return box;
}
