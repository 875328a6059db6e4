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

const settings_table::Setting& setting(std::string_view key) {
    return settings_table::find(key);
}

// Typing into the key table: only what a key field of the image can carry.
class KeyCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            limitImageText(e, setting("Keys").length);
        return w;
    }
};

QGroupBox* group(const QString& title, const QString& name, QWidget* parent) {
    return ui::named(new QGroupBox(title, parent), name);
}

QCheckBox* check(const QString& text, const QString& name, QWidget* parent) {
    return ui::named(new QCheckBox(text, parent), name);
}

// Widest text a field must show, with room for the frame.
int fieldWidth(QWidget* w, const QString& sample) {
    return w->fontMetrics().horizontalAdvance(sample) + 16;
}

} // namespace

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

    auto* c3 = new QVBoxLayout;
    c3->addWidget(buildGprs());
    c3->addWidget(buildSendOrder());
    c3->addStretch();

    auto* c4 = new QVBoxLayout;
    c4->addWidget(buildKeyTable());
    c4->addStretch();

    columns->addLayout(c1);
    columns->addLayout(c2);
    columns->addLayout(c3);
    columns->addLayout(c4);
    columns->addStretch();
    refresh();
}

void ParametersPage::bindText(QLineEdit* e, QString Settings::*field) {
    connect(e, &QLineEdit::textChanged, this,
            [this, field](const QString& t) { edit([&](Settings& s) { s.*field = t; }); });
}

QWidget* ParametersPage::buildIdentity() {
    auto* g = group(QStringLiteral("Прибор"), QStringLiteral("IdentityBox"), this);
    auto* l = new QGridLayout(g);
    objNum_ = ui::spin("ObjNum", g);
    startCode_ = ui::spin("StartCode", g);
    objName_ = ui::textEdit("ObjName", g);
    country_ = ui::textEdit("Country", g);
    country_->setFixedWidth(fieldWidth(country_, QStringLiteral("+380")));
    country_->setAccessibleName(QStringLiteral("Номер SIM-карты: код страны"));
    simCard_ = ui::textEdit("SimCard", g);
    simCard_->setMinimumWidth(fieldWidth(simCard_, QStringLiteral("9999999999")));
    version_ = ui::label(QString(), g, QStringLiteral("Version"));
    when_ = ui::label(QString(), g, QStringLiteral("When"));
    for (QLabel* d : {version_, when_}) {
        d->setFrameShape(QFrame::Panel);
        d->setFrameShadow(QFrame::Sunken);
        d->setAlignment(Qt::AlignCenter);
    }
    // Named: a firmware file with a wrong line checksum says so in its caption.
    QLabel* objLabel = ui::labelFor(objNum_, QStringLiteral("Объект"), g);
    objLabel->setObjectName(QStringLiteral("Label1"));
    l->addWidget(objLabel, 0, 0);
    l->addWidget(objNum_, 0, 1);
    l->addWidget(ui::labelFor(startCode_, QStringLiteral("Старт-код"), g), 0, 2);
    l->addWidget(startCode_, 0, 3);
    l->addWidget(ui::labelFor(objName_, QStringLiteral("Наим. объекта"), g), 1, 0);
    l->addWidget(objName_, 1, 1, 1, 3);
    l->addWidget(ui::labelFor(simCard_, QStringLiteral("Номер SIM-карты "), g), 2, 0);
    auto* sim = new QHBoxLayout;
    sim->addWidget(country_);
    sim->addWidget(simCard_, 1);
    l->addLayout(sim, 2, 1, 1, 3);
    l->addWidget(version_, 3, 0, 1, 2);
    l->addWidget(when_, 3, 2, 1, 2);

    connect(objNum_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.objNum = v; }); });
    connect(startCode_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.startCode = v; }); });
    bindText(objName_, &Settings::objName);
    bindText(country_, &Settings::country);
    bindText(simCard_, &Settings::simCard);
    return g;
}

QWidget* ParametersPage::buildGeneral() {
    auto* g = group(QStringLiteral("Общие"), QStringLiteral("GeneralBox"), this);
    auto* l = new QGridLayout(g);
    autotestH_ = ui::spin("Autotest_H", g);
    autotestM_ = ui::spin("Autotest_M", g);
    duration_ = ui::spin("Duration", g);
    jamming_ = check(QStringLiteral("Контроль глушения"), QStringLiteral("Jamming"), g);

    l->addWidget(ui::labelFor(autotestH_, QStringLiteral("Автотест"), g), 0, 0);
    auto* at = new QHBoxLayout;
    at->addWidget(autotestH_);
    at->addWidget(ui::label(QStringLiteral("Ч"), g));
    autotestM_->setAccessibleName(QStringLiteral("Автотест М"));
    at->addWidget(autotestM_);
    at->addWidget(ui::label(QStringLiteral("М"), g));
    at->addStretch();
    l->addLayout(at, 0, 1);
    l->addWidget(ui::labelFor(duration_, QStringLiteral("Сирена"), g), 1, 0);
    auto* sir = new QHBoxLayout;
    sir->addWidget(duration_);
    sir->addWidget(ui::label(QStringLiteral("мин"), g));
    sir->addStretch();
    l->addLayout(sir, 1, 1);
    l->addWidget(jamming_, 2, 0, 1, 2);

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
    ignoreTime_ = ui::label(QStringLiteral("0"), g, QStringLiteral("IgnoreTime"));
    ignoreTime_->setFrameShape(QFrame::Panel);
    ignoreTime_->setFrameShadow(QFrame::Sunken);
    ignoreTime_->setAlignment(Qt::AlignCenter);
    ignoreTime_->setMinimumWidth(fieldWidth(ignoreTime_, QStringLiteral("255")));
    ignoreUnit_ = ui::label(QStringLiteral("минут"), g, QStringLiteral("Label23"));
    il->addWidget(ignoreTime_);
    il->addWidget(up);
    il->addWidget(down);
    il->addWidget(ignoreUnit_);
    il->addStretch();
    auto* ignoreCaption = ui::label(QStringLiteral("Игнорировать повторные сработки"), g);
    l->addWidget(ignoreCaption, 3, 0, 1, 2);
    l->addWidget(ignore, 4, 0, 1, 2);
    up->setAccessibleName(ignoreCaption->text() + QStringLiteral(": больше"));
    down->setAccessibleName(ignoreCaption->text() + QStringLiteral(": меньше"));
    connect(up, &QToolButton::clicked, &model_, &SettingsModel::ignoreUp);
    connect(down, &QToolButton::clicked, &model_, &SettingsModel::ignoreDown);

    connect(autotestH_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.autotestH = v; }); });
    connect(autotestM_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.autotestM = v; }); });
    connect(duration_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.duration = v; }); });
    connect(jamming_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Settings& s) { s.jamming = on; }); });
    return g;
}

QWidget* ParametersPage::buildArming() {
    auto* g = group(QStringLiteral("Постановка / снятие"), QStringLiteral("ArmingBox"), this);
    auto* l = new QGridLayout(g);
    dallas_ = new QRadioButton(QStringLiteral("Электронный ключ"), g);
    dallas_->setObjectName(QStringLiteral("Dallas"));
    contactNO_ = new QRadioButton(QStringLiteral("Ключ-контакт Н.Р."), g);
    contactNO_->setObjectName(QStringLiteral("Contact_N_O"));
    contactNC_ = new QRadioButton(QStringLiteral("Ключ-контакт Н.З."), g);
    contactNC_->setObjectName(QStringLiteral("Contact_N_C"));
    auto* kinds = new QButtonGroup(g);
    kinds->addButton(dallas_, int(Arming::Dallas));
    kinds->addButton(contactNO_, int(Arming::ContactNO));
    kinds->addButton(contactNC_, int(Arming::ContactNC));
    armDelay_ = ui::spin("ArmDelay", g);
    disarmDelay_ = ui::spin("DisarmDelay", g);
    silent_ = check(QStringLiteral("Без сирены"), QStringLiteral("Silent"), g);
    pendingArm_ =
        check(QStringLiteral("Постановка после\nподтверждения"), QStringLiteral("PendingArm"), g);

    // Two columns: the kind of key on the left, delays and options on the right.
    l->addWidget(dallas_, 0, 0);
    l->addWidget(contactNO_, 1, 0);
    l->addWidget(contactNC_, 2, 0);
    l->addWidget(ui::labelFor(armDelay_, QStringLiteral("Задержка постановки"), g), 0, 1);
    l->addWidget(armDelay_, 0, 2);
    l->addWidget(ui::labelFor(disarmDelay_, QStringLiteral("Задержка снятия"), g), 1, 1);
    l->addWidget(disarmDelay_, 1, 2);
    l->addWidget(silent_, 2, 1, 1, 2);
    l->addWidget(pendingArm_, 3, 1, 1, 2);
    l->setColumnStretch(3, 1);
    connect(kinds, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            edit([&](Settings& s) { s.arming = Arming(id); });
    });
    connect(armDelay_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.armDelay = v; }); });
    connect(disarmDelay_, &QSpinBox::valueChanged, this,
            [this](int v) { edit([&](Settings& s) { s.disarmDelay = v; }); });
    connect(silent_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Settings& s) { s.silent = on; }); });
    connect(pendingArm_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Settings& s) { s.pendingArm = on; }); });
    return g;
}

QWidget* ParametersPage::buildControlPhones() {
    auto* g = group(QString(), QStringLiteral("CtrlPhonesBox"), this);
    auto* l = new QGridLayout(g);
    l->addWidget(ui::label(QStringLiteral("Админ  Тел. управления"), g), 0, 0, 1, 2);
    for (int i = 0; i < Settings::kCtrlNums; ++i) {
        const QString n = QString::number(i + 1);
        if (i < Settings::kAdmins) {
            admin_[i] = check(n, QStringLiteral("Admin") + n, g);
            l->addWidget(admin_[i], i + 1, 0);
            connect(admin_[i], &QCheckBox::toggled, this,
                    [this, i](bool on) { edit([&](Settings& s) { s.admin[i] = on; }); });
        } else {
            l->addWidget(ui::label(n, g), i + 1, 0);
        }
        ctrlNum_[i] = ui::textEdit("CtrlNum", g, i);
        ctrlNum_[i]->setMinimumWidth(fieldWidth(ctrlNum_[i], QStringLiteral("99999999999")));
        // Named as the user reads them: the column's heading and the row's number.
        ctrlNum_[i]->setAccessibleName(QStringLiteral("Тел. управления ") + n);
        if (i < Settings::kAdmins)
            admin_[i]->setAccessibleName(QStringLiteral("Админ ") + n);
        l->addWidget(ctrlNum_[i], i + 1, 1);
        connect(ctrlNum_[i], &QLineEdit::textChanged, this,
                [this, i](const QString& t) { edit([&](Settings& s) { s.ctrlNum[i] = t; }); });
    }
    return g;
}

QWidget* ParametersPage::buildGprs() {
    auto* g = group(QStringLiteral("GPRS"), QStringLiteral("GprsBox"), this);
    auto* l = new QGridLayout(g);
    l->addWidget(ui::label(QStringLiteral("IP адрес"), g), 0, 1);
    l->addWidget(ui::label(QStringLiteral("Порт"), g), 0, 2);
    for (int i = 0; i < Settings::kServers; ++i) {
        const QString n = QString::number(i + 1);
        ipAddr_[i] = ui::textEdit("IP_Addr", g, i);
        ipAddr_[i]->setMinimumWidth(fieldWidth(ipAddr_[i], QStringLiteral("255.255.255.255")));
        ipPort_[i] = ui::spin("IP_Port", g, i);
        ipAddr_[i]->setAccessibleName(QStringLiteral("IP адрес ") + n);
        ipPort_[i]->setAccessibleName(QStringLiteral("Порт ") + n);
        l->addWidget(ui::label(n, g), i + 1, 0);
        l->addWidget(ipAddr_[i], i + 1, 1);
        l->addWidget(ipPort_[i], i + 1, 2);
        connect(ipAddr_[i], &QLineEdit::textChanged, this,
                [this, i](const QString& t) { edit([&](Settings& s) { s.ipAddr[i] = t; }); });
        connect(ipPort_[i], &QSpinBox::valueChanged, this,
                [this, i](int v) { edit([&](Settings& s) { s.ipPort[i] = v; }); });
    }
    apn_ = new QComboBox(g);
    apn_->setObjectName(QStringLiteral("APN"));
    apn_->setToolTip(settings_table::hint(setting("APN"), Protocol::Informer));
    apn_->setEditable(true);
    apn_->setInsertPolicy(QComboBox::NoInsert);
    apn_->addItems({QStringLiteral("internet"), QStringLiteral("internet.mts.ru"),
                    QStringLiteral("internet.beeline.ru"), QStringLiteral("internet.megafon.ru"),
                    QStringLiteral("internet.tele2.ru")});
    limitImageText(apn_, setting("APN").length);
    forever_ = check(QStringLiteral("Постоянный коннект"), QStringLiteral("Forever"), g);
    l->addWidget(ui::labelFor(apn_, QStringLiteral("APN"), g), Settings::kServers + 1, 0);
    l->addWidget(apn_, Settings::kServers + 1, 1, 1, 2);
    l->addWidget(forever_, Settings::kServers + 2, 0, 1, 3);
    connect(apn_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { edit([&](Settings& s) { s.apn = t; }); });
    connect(forever_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Settings& s) { s.forever = on; }); });
    return g;
}

void ParametersPage::setApnTypable(bool typable) {
    if (apn_->isEditable() == typable)
        return;
    // The text stays what the settings hold, typed or chosen; switching the box is
    // only a matter of looks and must not reach the settings.
    const QSignalBlocker block(apn_);
    const QString text = model_.settings().apn;
    apn_->setEditable(typable);
    if (typable) {
        for (int i = apn_->count() - 1; i >= 5; --i)
            apn_->removeItem(i);
        limitImageText(apn_, setting("APN").length);
        apn_->setEditText(text);
    } else {
        int at = apn_->findText(text);
        if (at < 0) {
            apn_->addItem(text);
            at = apn_->count() - 1;
        }
        apn_->setCurrentIndex(at);
    }
}

QWidget* ParametersPage::buildStationPhones() {
    stationBox_ = group(QStringLiteral("Посылка SMS"), QStringLiteral("GroupBox3"), this);
    auto* l = new QGridLayout(stationBox_);
    for (int i = 0; i < Settings::kDtmfNums; ++i) {
        const QString n = QString::number(i + 1);
        dtmfLabel_[i] = ui::label(n, stationBox_, QStringLiteral("DTMFLabel") + n);
        dtmfNum_[i] = ui::textEdit("DTMFNum", stationBox_, i);
        dtmfNum_[i]->setAccessibleName(stationBox_->title() + QLatin1Char(' ') + n);
        l->addWidget(dtmfLabel_[i], i, 0);
        l->addWidget(dtmfNum_[i], i, 1);
        connect(dtmfNum_[i], &QLineEdit::textChanged, this,
                [this, i](const QString& t) { edit([&](Settings& s) { s.dtmfNum[i] = t; }); });
    }
    textEvent_ =
        check(QStringLiteral("Текст на все номера"), QStringLiteral("TextEvent"), stationBox_);
    l->addWidget(textEvent_, Settings::kDtmfNums, 0, 1, 2);
    connect(textEvent_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](Settings& s) { s.textEvent = on; }); });
    return stationBox_;
}

QWidget* ParametersPage::buildSendOrder() {
    auto* box = new QWidget(this);
    auto* l = new QGridLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    sendOrder_ = ui::grid(QStringLiteral("SendOrder"), Settings::kSendOrderRows, 2, box);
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
    itemUp_->setAccessibleName(QStringLiteral("Приоритет: выше"));
    l->addWidget(ui::label(QStringLiteral("Приоритет"), box), 0, 0, 1, 2);
    l->addWidget(sendOrder_, 1, 0);
    l->addWidget(itemUp_, 1, 1, Qt::AlignTop);
    l->setColumnStretch(2, 1);
    connect(itemUp_, &QToolButton::clicked, this, &ParametersPage::itemUpClick);
    return box;
}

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
    connect(keys_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (it->column() == 1)
            edit([&](Settings& s) { s.keys[it->row()] = it->text(); });
    });

    auto* deleteDallas = new QPushButton(QStringLiteral("Удалить"), box);
    deleteDallas->setObjectName(QStringLiteral("DeleteDallas"));
    auto* clearAll = new QPushButton(QStringLiteral("Удалить все"), box);
    clearAll->setObjectName(QStringLiteral("ClearAll"));
    masterKey_ = check(QStringLiteral("Ввести мастер-ключ"), QStringLiteral("MasterKey"), box);
    l->addWidget(caption, 0, 0, 1, 2);
    l->addWidget(keys_, 1, 0, 1, 2);
    l->addWidget(deleteDallas, 2, 0);
    l->addWidget(clearAll, 2, 1);
    l->addWidget(masterKey_, 3, 0, 1, 2);
    keyControls_[0] = caption;
    keyControls_[1] = keys_;
    keyControls_[2] = deleteDallas;
    keyControls_[3] = clearAll;
    keyControls_[4] = masterKey_;
    connect(clearAll, &QPushButton::clicked, this, &ParametersPage::clearAllClick);
    connect(deleteDallas, &QPushButton::clicked, this, &ParametersPage::deleteDallasClick);
    return box;
}

void ParametersPage::clearAllClick() {
    for (QString& k : model_.data().keys)
        k.clear();
    model_.notifyChanged();
}

void ParametersPage::deleteDallasClick() {
    const int r = keys_->currentRow();
    auto& keys = model_.data().keys;
    if (r == Settings::kMasterRow) {
        keys[r].clear();
    } else if (r >= 0 && r < Settings::kMasterRow) {
        for (int i = r; i < Settings::kMasterRow - 1; ++i)
            keys[i] = keys[i + 1];
        keys[Settings::kMasterRow - 1].clear();
    } else {
        return;
    }
    model_.notifyChanged();
}

void ParametersPage::show(const Settings& s) {
    const bool protocolChanged = changed("Protocol");
    if (changed("ObjNum") || protocolChanged)
        ui::showNumber(objNum_, setting("ObjNum"), s.protocol, s.objNum);
    if (changed("StartCode"))
        ui::showNumber(startCode_, setting("StartCode"), s.protocol, s.startCode);
    if (changed("ObjName"))
        ui::showText(objName_, s.objName);
    if (changed("Country"))
        ui::showText(country_, s.country);
    if (changed("SimCard"))
        ui::showText(simCard_, s.simCard);
    if (changed("Version"))
        ui::showText(version_, s.version);
    if (changed("When"))
        ui::showText(when_, s.when.isEmpty() ? QStringLiteral("Дата записи") : s.when);

    if (changed("Autotest_H"))
        ui::showNumber(autotestH_, setting("Autotest_H"), s.protocol, s.autotestH);
    if (changed("Autotest_M"))
        ui::showNumber(autotestM_, setting("Autotest_M"), s.protocol, s.autotestM);
    if (changed("Duration"))
        ui::showNumber(duration_, setting("Duration"), s.protocol, s.duration);
    if (changed("Jamming"))
        ui::showChecked(jamming_, s.jamming);
    if (changed("IgnoreMinutes")) {
        ui::showText(ignoreTime_, QString::number(s.ignoreMinutes));
        ui::showText(ignoreUnit_, SettingsModel::ignoreLabel(s.ignoreMinutes));
    }

    if (changed("Arming")) {
        ui::showChecked(s.arming == Arming::Dallas      ? dallas_
                        : s.arming == Arming::ContactNO ? contactNO_
                                                        : contactNC_,
                        true);
        for (QWidget* w : keyControls_)
            w->setHidden(s.arming != Arming::Dallas);
    }
    if (changed("ArmDelay"))
        ui::showNumber(armDelay_, setting("ArmDelay"), s.protocol, s.armDelay);
    if (changed("DisarmDelay"))
        ui::showNumber(disarmDelay_, setting("DisarmDelay"), s.protocol, s.disarmDelay);
    if (changed("Silent"))
        ui::showChecked(silent_, s.silent);
    if (changed("PendingArm"))
        ui::showChecked(pendingArm_, s.pendingArm);

    if (changed("CtrlNum"))
        for (int i = 0; i < Settings::kCtrlNums; ++i)
            ui::showText(ctrlNum_[i], s.ctrlNum[i]);
    if (changed("Admin"))
        for (int i = 0; i < Settings::kAdmins; ++i)
            ui::showChecked(admin_[i], s.admin[i]);
    if (changed("IP_Addr"))
        for (int i = 0; i < Settings::kServers; ++i)
            ui::showText(ipAddr_[i], s.ipAddr[i]);
    if (changed("IP_Port"))
        for (int i = 0; i < Settings::kServers; ++i)
            ui::showNumber(ipPort_[i], setting("IP_Port"), s.protocol, s.ipPort[i]);
    if (changed("APN") && apn_->currentText() != s.apn) {
        if (apn_->isEditable())
            apn_->setEditText(s.apn);
        else
            apn_->setCurrentIndex(apn_->findText(s.apn));
    }
    if (changed("Forever"))
        ui::showChecked(forever_, s.forever);

    const bool surgard = s.protocol == Protocol::Surgard;
    if (protocolChanged) {
        stationBox_->setEnabled(!surgard);
        sendOrder_->setEnabled(!surgard);
        itemUp_->setEnabled(!surgard);
    }
    if (changed("DTMFNum") || changed("TextEvent")) {
        for (int i = 0; i < Settings::kDtmfNums; ++i) {
            ui::showText(dtmfNum_[i], s.dtmfNum[i]);
            // Numbers 3 to 6 keep their contents while hidden.
            const bool visible = i < 2 || s.textEvent;
            dtmfNum_[i]->setHidden(!visible);
            dtmfLabel_[i]->setHidden(!visible);
        }
        ui::showChecked(textEvent_, s.textEvent);
    }

    if (changed("SendOrder"))
        for (int r = 0; r < Settings::kSendOrderRows; ++r)
            ui::showCell(sendOrder_, r, 1, s.sendOrder[r]);

    if (changed("Keys"))
        for (int r = 0; r < Settings::kKeyRows; ++r)
            ui::showCell(keys_, r, 1, s.keys[r]);
}
