#include "app/control_page.h"

#include "app/lamp_widget.h"
#include "app/model_page.h"
#include "app/text_validators.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The object name is the handle by which other code finds the button and connects its click.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    return ui::named(new QPushButton(text, parent), name);
}

// The words the window writes at the control of a setting, from the table.
QString caption(std::string_view key) {
    return settings_table::caption(settings_table::find(key), 0);
}

QLabel* named(const QString& text, const QString& name, QWidget* parent) {
    return ui::named(new QLabel(text, parent), name);
}

// The siren picture, drawn the first time it is shown rather than at start-up.
class SirenPicture : public QLabel {
public:
    explicit SirenPicture(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("SirImage"));
        // The 45 by 45 drawing is scaled down to the 29 by 29 size that buildStatus gives the
        // label.
        setScaledContents(true);
    }

protected:
    void showEvent(QShowEvent* e) override;
};

// Draws on a transparent ground, so the page shows through around the siren. The base is drawn
// after the dome and covers the dome's lower outline at y = 34.
QPixmap sirenPicture() {
    QPixmap pm(45, 45);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 0, 0));
    QPainterPath dome;
    dome.moveTo(9, 34);
    // Both control points lie at y = 8, but the curve does not reach them: its top is at (34 + 3*8
    // + 3*8 + 34) / 8 = 14.5.
    dome.cubicTo(9, 8, 36, 8, 36, 34);
    dome.closeSubpath();
    p.drawPath(dome);
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(5, 34, 35, 6);
    return pm;
}

void SirenPicture::showEvent(QShowEvent* e) {
    // A null pixmap means the label was never shown before; later shows reuse the picture already
    // drawn.
    if (pixmap().isNull())
        setPixmap(sirenPicture());
    QLabel::showEvent(e);
}

// The status texts, top to bottom, and the version; they stay empty until a status
// arrives. The lock stands above the programming line, in red.
QVBoxLayout* statusTexts(QWidget* g, QHash<int, QLabel*>& labels, QLabel*& versionLabel) {
    auto* locked = named(QStringLiteral("Прибор заблокирован"), QStringLiteral("Label74"), g);
    QFont bold = locked->font();
    bold.setBold(true);
    locked->setFont(bold);
    locked->setStyleSheet(QStringLiteral("color: red"));
    locked->hide();
    labels.insert(74, locked);
    auto* texts = new QVBoxLayout;
    for (int n : {65, 66, 68, 70, 71, 72, 73, 69}) {
        auto* t = named(QString(), QStringLiteral("Label%1").arg(n), g);
        labels.insert(n, t);
        t->setMinimumWidth(
            t->fontMetrics().horizontalAdvance(QStringLiteral("Поставлен с тел. управления 10")));
        if (n == 73)
            texts->addWidget(locked);
        texts->addWidget(t);
        if (n == 66)
            t->hide();
    }
    texts->addStretch();
    auto* version = named(QString(), QStringLiteral("Version2"), g);
    versionLabel = version;
    version->setFrameShape(QFrame::Panel);
    version->setFrameShadow(QFrame::Sunken);
    version->setAlignment(Qt::AlignCenter);
    version->setMinimumWidth(version->fontMetrics().horizontalAdvance(QStringLiteral("V 00.00")) +
                             16);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("Версия прибора"), g));
    versionRow->addWidget(version);
    versionRow->addStretch();
    texts->addLayout(versionRow);
    return texts;
}

} // namespace

ControlPage::ControlPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    auto* l = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(buildAddress());
    left->addWidget(buildCommands());
    batchNote_ = named(QString(), QStringLiteral("BatchNote"), this);
    batchNote_->setWordWrap(true);
    batchNote_->setStyleSheet(QStringLiteral("color: #a00000"));
    batchNote_->hide();
    left->addWidget(batchNote_);
    left->addStretch();
    l->addLayout(left);
    l->addWidget(buildStatus(), 1);
}

QWidget* ControlPage::buildAddress() {
    auto* g = new QGroupBox(QStringLiteral("Прибор"), this);
    g->setObjectName(QStringLiteral("RemoteDeviceBox"));
    auto* l = new QGridLayout(g);
    // The panel named here is looked up among device files, whatever the protocol in force.
    auto* objNum = ui::spin("ObjNum", g);
    objNum->setObjectName(QStringLiteral("ObjNum2"));
    auto* startCode = ui::spin("StartCode", g);
    startCode->setObjectName(QStringLiteral("StartCode2"));
    const settings_table::Setting& countrySetting = settings_table::find("Country");
    auto* country = new QLineEdit(countrySetting.defaultText(), g);
    country->setObjectName(QStringLiteral("Country2"));
    country->setMaxLength(countrySetting.length);
    country->setFixedWidth(country->fontMetrics().horizontalAdvance(QStringLiteral("+380")) + 16);
    auto* sim = ui::textEdit("SimCard", g);
    sim->setObjectName(QStringLiteral("SimCard2"));
    auto* objName = new ChoiceBox(QStringLiteral("ObjName2"), QString(24, QLatin1Char('W')), g);
    baseDir_ = new QLineEdit(g);
    baseDir_->setObjectName(QStringLiteral("BaseDir"));
    baseDir_->setEnabled(false);
    address_ = {
        objNum,
        startCode,
        country,
        sim,
        objName,
        button(QStringLiteral("Найти SIM-карту по номеру объекта"), QStringLiteral("FindSim"), g),
        button(QStringLiteral("Найти SIM-карту по имени объекта"), QStringLiteral("FindSim2"), g),
        button(QStringLiteral("Найти объект по номеру SIM-карты"),
               QStringLiteral("FindObjectBySim"), g),
        button(QStringLiteral("Изменить"), QStringLiteral("ChangeBaseDir"), g)};
    // Many panels of the folder at once.
    batchButton_ =
        button(QStringLiteral("Пакетное программирование…"), QStringLiteral("BatchButton"), g);

    l->addWidget(ui::labelFor(objNum, caption("ObjNum"), g), 0, 0);
    l->addWidget(objNum, 0, 1);
    l->addWidget(ui::labelFor(startCode, caption("StartCode"), g), 0, 2);
    l->addWidget(startCode, 0, 3);
    l->addWidget(ui::labelFor(sim, caption("SimCard"), g), 1, 0);
    country->setAccessibleName(caption("Country"));
    auto* simRow = new QHBoxLayout;
    simRow->addWidget(country);
    simRow->addWidget(sim, 1);
    l->addLayout(simRow, 1, 1, 1, 3);
    l->addWidget(address_.findSim, 2, 0, 1, 4);
    l->addWidget(ui::labelFor(objName, caption("ObjName"), g), 3, 0);
    l->addWidget(objName, 3, 1, 1, 3);
    l->addWidget(address_.findSim2, 4, 0, 1, 4);
    l->addWidget(address_.findObjectBySim, 5, 0, 1, 4);
    l->addWidget(ui::labelFor(baseDir_, QStringLiteral("Папка приборов"), g), 6, 0);
    l->addWidget(baseDir_, 6, 1, 1, 2);
    l->addWidget(address_.changeBaseDir, 6, 3);
    l->addWidget(batchButton_, 7, 0, 1, 4);
    return g;
}

QWidget* ControlPage::buildCommands() {
    auto* g = new QGroupBox(QStringLiteral("Команды"), this);
    g->setObjectName(QStringLiteral("CommandsBox"));
    commandsBox_ = g;
    auto* l = new QGridLayout(g);
    Commands& c = commands_;
    c.statusRequest =
        button(QStringLiteral("Запрос состояния"), QStringLiteral("StatusRequest"), g);
    c.armDisarm = button(QStringLiteral("Пост./Снятие"), QStringLiteral("ArmDisarm"), g);
    c.switchOn = button(QStringLiteral("Вкл.реле"), QStringLiteral("SwitchOn"), g);
    c.switchOff = button(QStringLiteral("Выкл.реле"), QStringLiteral("SwitchOff"), g);
    l->addWidget(c.statusRequest, 0, 0);
    l->addWidget(c.armDisarm, 0, 1);
    l->addWidget(c.switchOn, 1, 0);
    l->addWidget(c.switchOff, 1, 1);

    auto* adm = new QFrame(g);
    adm->setObjectName(QStringLiteral("AdmPanel"));
    adm->setFrameShape(QFrame::StyledPanel);
    c.admPanel = adm;
    auto* a = new QGridLayout(adm);
    c.lockDevice = button(QStringLiteral("Блокир."), QStringLiteral("LockDevice"), adm);
    c.unlockDevice = button(QStringLiteral("Разблок."), QStringLiteral("UnlockDevice"), adm);
    c.disableProg = button(QStringLiteral("Запрет прогр."), QStringLiteral("DisableProg"), adm);
    c.enableProg = button(QStringLiteral("Разр. прогр."), QStringLiteral("EnableProg"), adm);
    c.resetDevice = button(QStringLiteral("Сброс прибора"), QStringLiteral("ResetDevice"), adm);
    a->addWidget(c.lockDevice, 0, 0);
    a->addWidget(c.unlockDevice, 0, 1);
    a->addWidget(c.disableProg, 1, 0);
    a->addWidget(c.enableProg, 1, 1);
    a->addWidget(c.resetDevice, 2, 0, 1, 2);
    c.zone = new QSpinBox(adm);
    c.zone->setObjectName(QStringLiteral("Z_Bypass"));
    c.zone->setRange(0, 17);
    a->addWidget(ui::labelFor(c.zone, QStringLiteral("Зона"), adm), 3, 0, Qt::AlignRight);
    a->addWidget(c.zone, 3, 1);
    c.bypass = button(QStringLiteral("Запрет обхода всех зон"), QStringLiteral("Bypass"), adm);
    a->addWidget(c.bypass, 4, 0, 1, 2);
    c.disableBypass =
        button(QStringLiteral("Запрет обхода зоны"), QStringLiteral("DisableBypass"), adm);
    c.disableBypass->hide();
    a->addWidget(c.disableBypass, 5, 0, 1, 2);
    l->addWidget(adm, 2, 0, 1, 2);
    return g;
}

QWidget* ControlPage::buildStatus() {
    auto* g = new QGroupBox(QStringLiteral("Состояние прибора"), this);
    g->setObjectName(QStringLiteral("StatusBox"));
    auto* l = new QGridLayout(g);
    statusGrid_ = l;
    statusTextColumn_ = statusTexts(g, statusTexts_, status_.version);
    l->addLayout(statusTextColumn_, 0, 0, 2, 1);

    // Lamps: the green lamp, "Свет", the siren picture, then the 16 zones.
    auto* top = new QHBoxLayout;
    status_.green = new LampWidget(QStringLiteral("Gree"), QString(), 33, g);
    status_.light = new LampWidget(QStringLiteral("Light"), QStringLiteral("Свет"), 45, g);
    top->addWidget(status_.green);
    top->addWidget(status_.light);
    auto* siren = new SirenPicture(g);
    status_.siren = siren;
    siren->setFixedSize(29, 29);
    siren->hide();
    top->addWidget(siren);
    top->addStretch();
    l->addLayout(top, 0, 1);
    auto* zones = new QGridLayout;
    for (int z = 1; z <= 16; ++z) {
        status_.zones[z - 1] =
            new LampWidget(QStringLiteral("Bulb%1").arg(z), QString::number(z), 33, g);
        zones->addWidget(status_.zones[z - 1], (z - 1) / 8, (z - 1) % 8);
    }
    zoneLamps_ = zones;
    l->addLayout(zones, 1, 1, Qt::AlignTop | Qt::AlignLeft);

    textSms_ = new QPlainTextEdit(g);
    textSms_->setObjectName(QStringLiteral("TextSMS"));
    textSms_->setReadOnly(true);
    textSms_->setMaximumHeight(textSms_->fontMetrics().lineSpacing() * 4 + 12);
    textSms_->hide();
    l->addWidget(textSms_, 2, 0, 1, 2);

    auto* files = new QHBoxLayout;
    status_.saveStatus = button(QStringLiteral("Сохранить"), QStringLiteral("SaveStatus"), g);
    status_.saveStatus->setEnabled(false);
    status_.loadStatus = button(QStringLiteral("Загрузить"), QStringLiteral("LoadStatus"), g);
    files->addWidget(status_.saveStatus);
    files->addWidget(status_.loadStatus);
    files->addStretch();
    l->addLayout(files, 3, 0, 1, 2);
    l->setRowStretch(4, 1);
    return g;
}

void ControlPage::fitWidth(int width) {
    if (sizeHint().width() <= width)
        return;
    // The texts beside the green lamp and "Свет", the zone lamps across under both.
    statusGrid_->removeItem(statusTextColumn_);
    statusGrid_->removeItem(zoneLamps_);
    statusGrid_->addLayout(statusTextColumn_, 0, 0);
    statusGrid_->addLayout(zoneLamps_, 1, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
}
