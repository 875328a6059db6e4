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
        setScaledContents(true);
    }

protected:
    void showEvent(QShowEvent* e) override;
};

QPixmap sirenPicture() {
    QPixmap pm(45, 45);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 0, 0));
    QPainterPath dome;
    dome.moveTo(9, 34);
    dome.cubicTo(9, 8, 36, 8, 36, 34);
    dome.closeSubpath();
    p.drawPath(dome);
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(5, 34, 35, 6);
    return pm;
}

void SirenPicture::showEvent(QShowEvent* e) {
    if (pixmap().isNull())
        setPixmap(sirenPicture());
    QLabel::showEvent(e);
}

// The status texts, top to bottom, and the version; they stay empty until a status
// arrives. The lock stands above the programming line, in red.
QVBoxLayout* statusTexts(QWidget* g) {
    auto* locked = named(QStringLiteral("Прибор заблокирован"), QStringLiteral("Label74"), g);
    QFont bold = locked->font();
    bold.setBold(true);
    locked->setFont(bold);
    locked->setStyleSheet(QStringLiteral("color: red"));
    locked->hide();
    auto* texts = new QVBoxLayout;
    for (int n : {65, 66, 68, 70, 71, 72, 73, 69}) {
        auto* t = named(QString(), QStringLiteral("Label%1").arg(n), g);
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
    l->addWidget(
        button(QStringLiteral("Найти SIM-карту по номеру объекта"), QStringLiteral("FindSim"), g),
        2, 0, 1, 4);
    l->addWidget(ui::labelFor(objName, caption("ObjName"), g), 3, 0);
    l->addWidget(objName, 3, 1, 1, 3);
    l->addWidget(
        button(QStringLiteral("Найти SIM-карту по имени объекта"), QStringLiteral("FindSim2"), g),
        4, 0, 1, 4);
    l->addWidget(button(QStringLiteral("Найти объект по номеру SIM-карты"),
                        QStringLiteral("FindObjectBySim"), g),
                 5, 0, 1, 4);
    l->addWidget(ui::labelFor(baseDir_, QStringLiteral("Папка приборов"), g), 6, 0);
    l->addWidget(baseDir_, 6, 1, 1, 2);
    l->addWidget(button(QStringLiteral("Изменить"), QStringLiteral("ChangeBaseDir"), g), 6, 3);
    return g;
}

QWidget* ControlPage::buildCommands() {
    auto* g = new QGroupBox(QStringLiteral("Команды"), this);
    g->setObjectName(QStringLiteral("CommandsBox"));
    auto* l = new QGridLayout(g);
    l->addWidget(button(QStringLiteral("Запрос состояния"), QStringLiteral("StatusRequest"), g), 0,
                 0);
    l->addWidget(button(QStringLiteral("Пост./Снятие"), QStringLiteral("ArmDisarm"), g), 0, 1);
    l->addWidget(button(QStringLiteral("Вкл.реле"), QStringLiteral("SwitchOn"), g), 1, 0);
    l->addWidget(button(QStringLiteral("Выкл.реле"), QStringLiteral("SwitchOff"), g), 1, 1);

    auto* adm = new QFrame(g);
    adm->setObjectName(QStringLiteral("AdmPanel"));
    adm->setFrameShape(QFrame::StyledPanel);
    auto* a = new QGridLayout(adm);
    a->addWidget(button(QStringLiteral("Блокир."), QStringLiteral("LockDevice"), adm), 0, 0);
    a->addWidget(button(QStringLiteral("Разблок."), QStringLiteral("UnlockDevice"), adm), 0, 1);
    a->addWidget(button(QStringLiteral("Запрет прогр."), QStringLiteral("DisableProg"), adm), 1, 0);
    a->addWidget(button(QStringLiteral("Разр. прогр."), QStringLiteral("EnableProg"), adm), 1, 1);
    a->addWidget(button(QStringLiteral("Сброс прибора"), QStringLiteral("ResetDevice"), adm), 2, 0,
                 1, 2);
    auto* zone = new QSpinBox(adm);
    zone->setObjectName(QStringLiteral("Z_Bypass"));
    zone->setRange(0, 17);
    a->addWidget(ui::labelFor(zone, QStringLiteral("Зона"), adm), 3, 0, Qt::AlignRight);
    a->addWidget(zone, 3, 1);
    a->addWidget(button(QStringLiteral("Запрет обхода всех зон"), QStringLiteral("Bypass"), adm), 4,
                 0, 1, 2);
    auto* disableBypass =
        button(QStringLiteral("Запрет обхода зоны"), QStringLiteral("DisableBypass"), adm);
    disableBypass->hide();
    a->addWidget(disableBypass, 5, 0, 1, 2);
    l->addWidget(adm, 2, 0, 1, 2);
    return g;
}

QWidget* ControlPage::buildStatus() {
    auto* g = new QGroupBox(QStringLiteral("Состояние прибора"), this);
    g->setObjectName(QStringLiteral("StatusBox"));
    auto* l = new QGridLayout(g);
    statusGrid_ = l;
    statusTexts_ = statusTexts(g);
    l->addLayout(statusTexts_, 0, 0, 2, 1);

    // Lamps: the green lamp, "Свет", the siren picture, then the 16 zones.
    auto* top = new QHBoxLayout;
    top->addWidget(new LampWidget(QStringLiteral("Gree"), QString(), 33, g));
    top->addWidget(new LampWidget(QStringLiteral("Light"), QStringLiteral("Свет"), 45, g));
    auto* siren = new SirenPicture(g);
    siren->setFixedSize(29, 29);
    siren->hide();
    top->addWidget(siren);
    top->addStretch();
    l->addLayout(top, 0, 1);
    auto* zones = new QGridLayout;
    for (int z = 1; z <= 16; ++z)
        zones->addWidget(new LampWidget(QStringLiteral("Bulb%1").arg(z), QString::number(z), 33, g),
                         (z - 1) / 8, (z - 1) % 8);
    zoneLamps_ = zones;
    l->addLayout(zones, 1, 1, Qt::AlignTop | Qt::AlignLeft);

    textSms_ = new QPlainTextEdit(g);
    textSms_->setObjectName(QStringLiteral("TextSMS"));
    textSms_->setReadOnly(true);
    textSms_->setMaximumHeight(textSms_->fontMetrics().lineSpacing() * 4 + 12);
    textSms_->hide();
    l->addWidget(textSms_, 2, 0, 1, 2);

    auto* files = new QHBoxLayout;
    auto* save = button(QStringLiteral("Сохранить"), QStringLiteral("SaveStatus"), g);
    save->setEnabled(false);
    files->addWidget(save);
    files->addWidget(button(QStringLiteral("Загрузить"), QStringLiteral("LoadStatus"), g));
    files->addStretch();
    l->addLayout(files, 3, 0, 1, 2);
    l->setRowStretch(4, 1);
    return g;
}

void ControlPage::fitWidth(int width) {
    if (sizeHint().width() <= width)
        return;
    // The texts beside the green lamp and "Свет", the zone lamps across under both.
    statusGrid_->removeItem(statusTexts_);
    statusGrid_->removeItem(zoneLamps_);
    statusGrid_->addLayout(statusTexts_, 0, 0);
    statusGrid_->addLayout(zoneLamps_, 1, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
}
