// The page "Управление": the status shown from a file, its lamps, the bypass buttons
// and the command buttons' lock.
#include "window_fixture.h"

#include "../core/status_example.h"
#include "app/lamp_widget.h"
#include "app/remote_control.h"
#include "app/status_view.h"
#include "sms/status_file.h"
#include "sms/status_record.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

class StatusPageTest : public WindowTest {
protected:
    // Belongs to the window's object tree, not to the test; null until openPage() has found it.
    RemoteControl* remote = nullptr;
    QString offered; // the dialog's filter at the last "Загрузить"

    void openPage() {
        touch(QStringLiteral("EnableControl.ini"));
        open();
        remote = requiredChild<RemoteControl>(window.get());
    }
    // "Загрузить" with the user choosing path in the dialog.
    void load(const QString& path) {
        remote->chooseFile = [this, path](const QString&, const QString& filter,
                                          const RemoteControl::Chosen& chosen) {
            offered = filter;
            chosen(path);
        };
        click(QStringLiteral("LoadStatus"));
    }
    QString statusFile(const QString& text) {
        const status_file::Saved s = status_file::save(
            home.path(), 1001, 1, text, QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        EXPECT_TRUE(s.ok()) << s.error.toStdString();
        return QDir(status_file::folder(home.path())).filePath(s.name);
    }
    QColor lamp(const QString& name) const { return find<LampWidget>(name)->color(); }
    // The status texts shown, as they stand on the page from top to bottom.
    QStringList linesOnPage() const {
        QWidget* box = find(QStringLiteral("StatusBox"));
        box->layout()->activate();
        const QRegularExpression text(QStringLiteral("^(Label\\d+|Version2)$"));
        QList<QLabel*> shown;
        for (QLabel* l : box->findChildren<QLabel*>())
            if (text.match(l->objectName()).hasMatch() && !l->isHidden())
                shown << l;
        std::sort(shown.begin(), shown.end(), [box](QLabel* a, QLabel* b) {
            return a->mapTo(box, QPoint()).y() < b->mapTo(box, QPoint()).y();
        });
        QStringList out;
        for (QLabel* l : shown)
            out << l->text();
        return out;
    }
};

const QColor kGrey(128, 128, 128), kRed(255, 0, 0), kMaroon(128, 0, 0), kLime(0, 255, 0),
    kYellow(255, 255, 0);

TEST_F(StatusPageTest, ALoadedStatusShowsTheWorkedExample) {
    openPage();
    const QString text = status_example::text();
    load(statusFile(text));
    // The object number is padded to five digits: 1001 becomes 01001, followed by _1.
    EXPECT_EQ(offered, QStringLiteral("Файлы состояния (01001_1*.sts)"));
    EXPECT_EQ(effects.shown, QStringList());
    EXPECT_EQ(
        statusLabels(),
        (QStringList{"Поставлен на охрану", "Поставлен пользователем 5", "Реле ВЫКЛ.",
                     "Напряжение ИБП 13.3 В", "Уровень GSM = 31", "Время работы 1 сут 0 час 0 мин",
                     "(hidden)", "Программирование разрешено", "Прибор закрыт", "V 05.00"}));
    // Label70 is the supply voltage line, 13.3 В in this example, and is drawn in green.
    EXPECT_EQ(find<QLabel>("Label70")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(find<QPlainTextEdit>("TextSMS")->toPlainText(), text);
    EXPECT_TRUE(window->timer2()->isActive());
    EXPECT_FALSE(find<QPushButton>("SaveStatus")->isEnabled());

    // The lamps keep their idle grey until the first step of Timer2.
    EXPECT_EQ(lamp("Bulb1"), kGrey);
    // One letter per step for Bulb1: R for red, m for maroon. Another colour gives '?' and so
    // fails the comparison with the expected string.
    std::string zone1;
    for (int i = 0; i < 16; ++i) {
        remote->view().timer2Timer();
        zone1 += lamp("Bulb1") == kRed ? 'R' : lamp("Bulb1") == kMaroon ? 'm' : '?';
        EXPECT_EQ(lamp("Bulb2"), kYellow);
        EXPECT_EQ(lamp("Bulb16"), kMaroon);
        EXPECT_EQ(lamp("Gree"), kLime);
        EXPECT_EQ(lamp("Light"), kMaroon);
        EXPECT_TRUE(find("SirImage")->isHidden());
    }
    // Red at the first step, maroon for the next eight, red for the last seven: 16 steps in all,
    // while the other lamps checked in the loop hold one colour.
    EXPECT_EQ(zone1, "RmmmmmmmmRRRRRRR");

    // Ctrl+T shows the text of the status, and hides it again.
    auto* memo = find<QPlainTextEdit>("TextSMS");
    EXPECT_TRUE(memo->isHidden());
    window->toggleTextSms();
    EXPECT_FALSE(memo->isHidden());
    window->toggleTextSms();
    EXPECT_TRUE(memo->isHidden());
}

TEST_F(StatusPageTest, AnotherPanelsStatusIsShownAfterItsMessageAndTheSirenPulses) {
    openPage();
    // The page and the file name now say 1002, while the text still carries 1001. The mismatch is
    // reported in a message, yet the status is displayed all the same.
    find<QSpinBox>("ObjNum2")->setValue(1002);
    QString text = status_example::with(status_example::kSirenPattern, QStringLiteral("8000"));
    // One character replaces one, so the text keeps its length; a text of the wrong length would
    // be rejected.
    text.replace(status_example::kLocked.at, 1, QStringLiteral("1"));
    const status_file::Saved s = status_file::save(home.path(), 1002, 1, text, QDateTime());
    ASSERT_TRUE(s.ok());
    load(QDir(status_file::folder(home.path())).filePath(s.name));
    EXPECT_EQ(offered, QStringLiteral("Файлы состояния (01002_1*.sts)"));
    EXPECT_EQ(effects.errors(),
              QStringList{"error: Номер прибора 1001 не совпадает с номером объекта 1002"});
    EXPECT_EQ(shown("Version2"), QStringLiteral("V 05.00"));
    // Label74 is the lock line, hidden in the unchanged example and shown here because of the
    // character replaced above.
    EXPECT_FALSE(find("Label74")->isHidden());
    // The page reads as "tirval-cli status show" prints: the lock above the programming line.
    const QStringList lines =
        status::pageLines(status::describe(status::parseStatusText(text).record, 1002));
    EXPECT_EQ(lines.indexOf("Прибор заблокирован"),
              lines.indexOf("Программирование разрешено") - 1);
    // Compares text and order together: a label that is missing, extra or in the wrong place makes
    // the lists differ.
    EXPECT_EQ(linesOnPage(), lines);
    QWidget* siren = find("SirImage");
    std::vector<int> sizes;
    for (int i = 0; i < 4; ++i) {
        remote->view().timer2Timer();
        EXPECT_FALSE(siren->isHidden());
        sizes.push_back(siren->width());
    }
    // With this pattern the picture stays visible and changes width at each step, starting with
    // the large size: 45, 29, 45, 29.
    EXPECT_EQ(sizes, (std::vector<int>{45, 29, 45, 29}));

    // Before a command the display goes idle; the texts stay.
    remote->view().resetStatusDisplay();
    EXPECT_TRUE(siren->isHidden());
    EXPECT_EQ(siren->width(), 29);
    EXPECT_FALSE(window->timer2()->isActive());
    for (const char* lampName : {"Bulb1", "Bulb2", "Gree", "Light"})
        EXPECT_EQ(lamp(QString::fromLatin1(lampName)), kGrey) << lampName;
    EXPECT_EQ(shown("Version2"), QStringLiteral("V 05.00"));
}

TEST_F(StatusPageTest, WhatIsNoStatusLeavesTheDisplayAsItWas) {
    openPage();
    load(statusFile(status_example::text()));
    // One step takes the lamps out of their idle grey. Bulb2 is then yellow, so a display wrongly
    // reset by a failed load would be noticed at the end.
    remote->view().timer2Timer();
    const QStringList before = statusLabels();
    const QString memo = find<QPlainTextEdit>("TextSMS")->toPlainText();

    const QString empty = file(QStringLiteral("empty.sts"));
    touch(QStringLiteral("empty.sts"));
    load(empty);
    // One character short of the 111 required, so it is refused for its length.
    load(statusFile(status_example::text().left(110)));
    // The length is right here, but X is not a hexadecimal digit. It is the fifth character of the
    // replacement and is reported as 94, so the field begins at 90 in the same count.
    load(statusFile(status_example::with(status_example::kUptime, QStringLiteral("05A0X0"))));
    load(QString()); // the dialog cancelled
    // Four loads but three messages: cancelling the dialog, given here as an empty path, reports
    // nothing.
    EXPECT_EQ(
        effects.errors(),
        (QStringList{QStringLiteral("error: Файл %1 пуст").arg(QDir::toNativeSeparators(empty)),
                     "error: Неверный текст статуса: 110 символов вместо 111",
                     "error: Неверный текст статуса: символ 94 («X») не шестнадцатеричная цифра"}));
    EXPECT_EQ(statusLabels(), before);
    EXPECT_EQ(find<QPlainTextEdit>("TextSMS")->toPlainText(), memo);
    EXPECT_EQ(lamp("Bulb2"), kYellow);
    EXPECT_TRUE(window->timer2()->isActive());
}

TEST_F(StatusPageTest, ACommandWithoutAModemPortShowsTheIdleDisplayThenSaysSo) {
    openPage();
    load(statusFile(status_example::text()));
    remote->view().timer2Timer();
    ASSERT_EQ(lamp("Bulb2"), kYellow);
    effects.shown.clear();
    click(QStringLiteral("SwitchOn"));
    EXPECT_EQ(effects.shown, (QStringList{"info: " + RemoteControl::noModemPortText(),
                                          "error: Не открыт порт модема"}));
    EXPECT_FALSE(window->timer2()->isActive());
    for (const char* lampName : {"Bulb1", "Bulb2", "Gree", "Light"})
        EXPECT_EQ(lamp(QString::fromLatin1(lampName)), kGrey) << lampName;
    EXPECT_TRUE(find("SwitchOn")->isEnabled());
    EXPECT_TRUE(find("AdmPanel")->isEnabled());
}

TEST_F(StatusPageTest, LoadingListsTheDeviceFolderBeforeTheDialog) {
    openPage();
    find<QLineEdit>("BaseDir")->setText(QString());
    QStringList beforeDialog;
    // Copies the messages at the moment the dialog would open, so what it holds was shown earlier.
    // Cancelling is played here by not calling the Chosen callback.
    remote->chooseFile = [&](const QString&, const QString&, const RemoteControl::Chosen&) {
        beforeDialog = effects.shown; // and cancelled
    };
    click(QStringLiteral("LoadStatus"));
    // The listing's own message, and loading goes on regardless.
    EXPECT_EQ(beforeDialog, QStringList{"error: Не указан путь к папке Device"});
}

TEST_F(StatusPageTest, BypassButtonsFollowTheZone) {
    openPage();
    auto* zone = find<QSpinBox>("Z_Bypass");
    auto* bypass = find<QPushButton>("Bypass");
    auto* disable = find<QPushButton>("DisableBypass");
    struct Step {
        int z;
        const char* bypass;
        const char* disable; // nullptr: hidden
    };
    // Neighbouring values differ because a spin box signals only a changed value. 16 and 17 are
    // the border between zone and tamper captions; 16 after 0 also checks that the hidden button
    // comes back with the right caption.
    const std::vector<Step> steps{
        {5, "Обход зоны", "Запрет обхода зоны"},
        {17, "Обход тампера", "Запрет обхода тампера"},
        {0, "Запрет обхода всех зон", nullptr},
        {16, "Обход зоны", "Запрет обхода зоны"},
    };
    for (const Step& s : steps) {
        zone->setValue(s.z);
        EXPECT_EQ(bypass->text(), QString::fromUtf8(s.bypass)) << s.z;
        EXPECT_EQ(disable->isHidden(), s.disable == nullptr) << s.z;
        if (s.disable) {
            EXPECT_EQ(disable->text(), QString::fromUtf8(s.disable)) << s.z;
        }
    }
    // Hidden at 0, the button keeps the caption it had.
    zone->setValue(17);
    zone->setValue(0);
    EXPECT_EQ(disable->text(), QStringLiteral("Запрет обхода тампера"));
}

TEST_F(StatusPageTest, LockingTheCommandButtonsLeavesTheRestUsable) {
    openPage();
    // Called directly, so no command has to be under way. Choosing the SIM card or object and
    // loading a file must stay possible while the commands are locked, Z_Bypass included.
    remote->lockCommandButtons();
    for (const char* name : {"ArmDisarm", "SwitchOn", "SwitchOff", "StatusRequest", "LockDevice",
                             "Bypass", "Z_Bypass", "ResetDevice"})
        EXPECT_FALSE(find(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"SimCard2", "ObjNum2", "LoadStatus", "FindSim"})
        EXPECT_TRUE(find(QString::fromLatin1(name))->isEnabled()) << name;
    remote->unlockCommandButtons();
    for (const char* name : {"ArmDisarm", "SwitchOn", "SwitchOff", "StatusRequest", "LockDevice",
                             "Bypass", "Z_Bypass", "ResetDevice"})
        EXPECT_TRUE(find(QString::fromLatin1(name))->isEnabled()) << name;
}

} // namespace
