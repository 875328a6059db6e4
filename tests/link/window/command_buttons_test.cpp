// The command buttons of the page "Управление" against tirval-sim modem: the command
// goes out as its SMS, the buttons stay locked while the answer is awaited, the answer
// is shown (and kept in a status file), and the buttons come back in every outcome.
#include "window/window_fixture.h"

#include "app/lamp_widget.h"
#include "app/modem_port_binding.h"
#include "app/remote_control.h"
#include "app/status_view.h"
#include "sim_modem.h"
#include "sms/status_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kLocked[] = {"ArmDisarm", "SwitchOn",   "SwitchOff", "StatusRequest",
                               "AdmPanel",  "LockDevice", "Bypass",    "ResetDevice"};

class CommandButtonsTest : public WindowTest {
protected:
    std::unique_ptr<SimModem> sim;
    ModemPortBinding* binding = nullptr;
    RemoteControl* remote = nullptr;

    // The window with the page switched on and its modem port open on a simulator.
    void openWithModem(const QStringList& simOptions = {"--reply-delay", "200"}) {
        touch(QStringLiteral("EnableControl.ini"));
        open();
        binding = new ModemPortBinding(*window, window->programmer());
        remote = requiredChild<RemoteControl>(window.get());
        sim = std::make_unique<SimModem>(simOptions);
        effects.shown.clear();
        auto* portM = find<QComboBox>("Port_M");
        portM->addItem(sim->path());
        Q_EMIT portM->activated(portM->count() - 1);
        // Open once the opening exchange has ended and said so.
        ASSERT_TRUE(SimPanel::waitFor([&] { return !effects.shown.isEmpty(); }, 5000));
        ASSERT_TRUE(binding->modem().isOpen()) << effects.shown.join('\n').toStdString();
        find<QLineEdit>("SimCard2")->setText(QStringLiteral("9161234567"));
        effects.shown.clear();
    }
    bool locked() const {
        for (const char* name : kLocked)
            if (find(QString::fromLatin1(name))->isEnabled())
                return false;
        return true;
    }
    bool unlocked() const {
        for (const char* name : kLocked)
            if (!find(QString::fromLatin1(name))->isEnabled())
                return false;
        return true;
    }
    // What the effects were given but the countdown of the wait for the answer, which the
    // window's panel session shows for as long as the answer takes: it starts whole and
    // names the number asked.
    QStringList shownButCountdown() const {
        const QString countdown =
            QStringLiteral("info: Ожидание статуса с номера 9161234567: осталось ");
        EXPECT_TRUE(effects.shown.contains(countdown + QStringLiteral("90 с")))
            << effects.shown.join('\n').toStdString();
        QStringList out;
        for (const QString& line : effects.shown)
            if (!line.startsWith(countdown))
                out << line;
        return out;
    }
    // Presses name and follows the command: locked while awaited, unlocked at its end.
    void press(const QString& name) {
        click(name);
        ASSERT_TRUE(SimPanel::waitFor([&] { return locked(); }, 20000))
            << effects.shown.join('\n').toStdString();
        EXPECT_FALSE(find("SaveStatus")->isEnabled());
        EXPECT_TRUE(find("LoadStatus")->isEnabled());
        EXPECT_TRUE(find("SimCard2")->isEnabled());
        ASSERT_TRUE(SimPanel::waitFor([&] { return unlocked(); }, 20000));
    }
    // The lamps over a whole cycle of the patterns: each lamp's colour and the siren's
    // size (0 when hidden), step by step.
    QStringList lampSteps() {
        QStringList out;
        for (int i = 0; i < 16; ++i) {
            remote->view().timer2Timer();
            QString step;
            for (int z = 1; z <= 16; ++z)
                step += find<LampWidget>(QStringLiteral("Bulb%1").arg(z))->color().name();
            step += find<LampWidget>("Gree")->color().name() +
                    find<LampWidget>("Light")->color().name();
            QWidget* siren = find("SirImage");
            out << step + QString::number(siren->isHidden() ? 0 : siren->width());
        }
        return out;
    }
};

TEST_F(CommandButtonsTest, AStatusRequestShowsTheAnswerAndASavedCopyShowsTheSame) {
    openWithModem();
    press(QStringLiteral("StatusRequest"));
    EXPECT_TRUE(sim->lines().contains(QStringLiteral("sms +79161234567 S")));
    EXPECT_EQ(
        shownButCountdown(),
        (QStringList{"info: Посылка команды...", "info: Ожидание приема статуса...",
                     "info: Статус принят", "beep: 784 200", "beep: 660 200", "beep: 524 600"}));
    const QStringList received = statusLabels();
    EXPECT_EQ(received, (QStringList{"Поставлен на охрану", "Поставлен пользователем 5",
                                     "Реле ВЫКЛ.", "Напряжение ИБП 13.3 В", "Уровень GSM = 31",
                                     "Время работы 1 сут 0 час 0 мин", "(hidden)",
                                     "Программирование разрешено", "Прибор закрыт", "V 05.00"}));
    const QString text = find<QPlainTextEdit>("TextSMS")->toPlainText();
    EXPECT_EQ(text.size(), 111);
    EXPECT_TRUE(window->timer2()->isActive());
    ASSERT_TRUE(find("SaveStatus")->isEnabled());
    window->timer2()->stop(); // the steps below are taken one by one
    const QStringList receivedLamps = lampSteps();

    // Kept in a file, then another status shown, then the file loaded again.
    click(QStringLiteral("SaveStatus"));
    ASSERT_EQ(shownButCountdown().size(), 7);
    const QString name = effects.shown.last().section(QStringLiteral("в файле "), 1);
    const QString saved = QDir(status_file::folder(home.path())).filePath(name);
    ASSERT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    QString filter;
    auto choose = [&](const QString& path) {
        remote->chooseFile = [&filter, path](const QString&, const QString& f,
                                             const RemoteControl::Chosen& chosen) {
            filter = f;
            chosen(path);
        };
        click(QStringLiteral("LoadStatus"));
    };
    const status_file::Saved other =
        status_file::save(home.path(), 1001, 1, QString(text).replace(78, 1, QLatin1Char('0')),
                          QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
    ASSERT_TRUE(other.ok());
    choose(QDir(status_file::folder(home.path())).filePath(other.name));
    ASSERT_NE(statusLabels(), received);
    choose(saved);
    EXPECT_EQ(filter, QStringLiteral("Файлы состояния (01001_1*.sts)"));
    EXPECT_EQ(effects.errors(), QStringList());
    EXPECT_EQ(statusLabels(), received);
    EXPECT_EQ(find<QPlainTextEdit>("TextSMS")->toPlainText(), text);
    window->timer2()->stop();
    EXPECT_EQ(lampSteps(), receivedLamps);
    // Loading keeps "Сохранить" as the received status left it.
    EXPECT_TRUE(find("SaveStatus")->isEnabled());
}

TEST_F(CommandButtonsTest, AnAnswerFromAnotherNumberIsNotShown) {
    openWithModem({"--reply-delay", "200", "--other-number"});
    const QStringList before = statusLabels();
    find<QSpinBox>("Z_Bypass")->setValue(5);
    press(QStringLiteral("DisableBypass"));
    EXPECT_TRUE(sim->lines().contains(QStringLiteral("sms +79161234567 322")));
    EXPECT_EQ(shownButCountdown(),
              (QStringList{"info: Посылка команды...", "info: Ожидание приема статуса...",
                           "info: Ошибка приема статуса", "beep: 200 200", "beep: 200 200",
                           "beep: 200 1000"}));
    EXPECT_EQ(statusLabels(), before);
    EXPECT_FALSE(find("SaveStatus")->isEnabled());
    EXPECT_FALSE(window->timer2()->isActive());
}

TEST_F(CommandButtonsTest, ATextThatIsNotAStatusIsRefusedAndNotCalledAccepted) {
    openWithModem({"--reply-delay", "200", "--status", "HELLO"});
    const QStringList before = statusLabels();
    press(QStringLiteral("StatusRequest"));
    EXPECT_FALSE(effects.shown.contains(QStringLiteral("info: Статус принят")))
        << effects.shown.join('\n').toStdString();
    EXPECT_TRUE(effects.shown.contains(QStringLiteral("info: Ошибка приема статуса")));
    EXPECT_EQ(effects.errors().size(), 1);
    EXPECT_EQ(effects.shown.filter(QStringLiteral("beep")),
              (QStringList{"beep: 200 200", "beep: 200 200", "beep: 200 1000"}));
    EXPECT_EQ(statusLabels(), before);
    EXPECT_FALSE(find("SaveStatus")->isEnabled());
}

TEST_F(CommandButtonsTest, ADestinationTheModemCannotSendToEndsTheCommandAtOnce) {
    // The country field takes a trailing blank, which no address can carry.
    openWithModem({"--reply-delay", "200"});
    find<QLineEdit>("Country2")->setText(QStringLiteral("+7 "));
    QElapsedTimer clock;
    clock.start();
    click(QStringLiteral("StatusRequest"));
    ASSERT_TRUE(SimPanel::waitFor([&] { return !effects.errors().isEmpty(); }, 5000))
        << effects.shown.join('\n').toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(effects.errors().first().startsWith(QStringLiteral("error: Номер получателя SMS")));
    EXPECT_TRUE(unlocked());
    runEvents(300);
    EXPECT_FALSE(effects.shown.contains(QStringLiteral("info: Ожидание приема статуса...")));
    EXPECT_FALSE(sim->lines().join('\n').contains(QStringLiteral("sms ")));
}

TEST_F(CommandButtonsTest, TheWindowGoingWhileTheAnswerIsAwaitedEndsTheCommand) {
    // The panel answers long after the window has gone.
    openWithModem({"--reply-delay", "60000"});
    click(QStringLiteral("ArmDisarm"));
    ASSERT_TRUE(SimPanel::waitFor([&] { return locked(); }, 20000));
    // Closed: the command ends at once and the buttons come back.
    window->close();
    EXPECT_TRUE(unlocked());
    EXPECT_FALSE(binding->modem().isOpen());
    EXPECT_EQ(effects.shown.filter(QStringLiteral("beep")), QStringList());

    // Gone without being closed, in the middle of the wait: nothing of it is touched later.
    window.reset();
    openWithModem({"--reply-delay", "60000"});
    click(QStringLiteral("ArmDisarm"));
    ASSERT_TRUE(SimPanel::waitFor([&] { return locked(); }, 20000))
        << effects.shown.join('\n').toStdString();
    window.reset();
    runEvents(300);
    EXPECT_EQ(effects.shown.filter(QStringLiteral("beep")), QStringList());
}

} // namespace
