// Remote mode in the real window: "Дистанционно" shows its controls and lists the
// firmware, "Запись", "Из прибора" and "Обновить прошивку" reach tirval-sim's panel over
// GPRS through the real exchange server, and the session commands wait their turn.
#include "app/differences_view.h"
#include "app/exchange_server_binding.h"
#include "app/main_window.h"
#include "app/modem_port_binding.h"
#include "app/remote_session_binding.h"
#include "app/window_binding.h"
#include "exchange/exchange_rules.h"
#include "exchange/exchange_settings.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "sim_modem.h"
#include "support/free_port.h"
#include "support/intel_hex.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RemoteWindow : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScriptEffects fx;
    std::unique_ptr<MainWindow> window;
    RemoteSessionBinding* remote = nullptr;
    ModemPortBinding* modem = nullptr;
    // Declared last, so the simulator is destroyed first, then the window, then fx and home.
    // TearDown has closed the window by then.
    std::unique_ptr<SimModem> sim;

    void SetUp() override {
        fx.defaultAnswer = true;
        // The server listens on a free port of its settings.
        const quint16 port = freeTestPort();
        ASSERT_NE(port, 0);
        ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), port),
                  QString());
        QDir(home.path()).mkpath(QStringLiteral("Firmware"));
        QDir(home.path()).mkpath(QStringLiteral("Device"));
        writeHex(QStringLiteral("good.hex"), hexRecord(0, QByteArray(16, 'A')) +
                                                 hexRecord(16, QByteArray(16, 'B')) +
                                                 ":00000001FF\r\n");
        QByteArray bad = hexRecord(0, QByteArray(16, 'A'));
        bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0'; // a wrong checksum
        writeHex(QStringLiteral("bad.hex"), bad);

        window = std::make_unique<MainWindow>(home.path(), &fx);
        window->completePages();
        auto* bound = new WindowBinding(*window, window->programmer());
        modem = &bound->modem();
        remote = &bound->remote();
        window->show();
        QApplication::setActiveWindow(window.get());

        Settings& s = window->model().data();
        s.apn = QStringLiteral("internet");
        s.simCard = QStringLiteral("9161234567");
        s.objNum = 1234;
        s.objName = QStringLiteral("Склад 3");
        s.ipAddr[0] = QStringLiteral("10.1.2.3");
        s.keys[0] = QStringLiteral("E500000001B81C01");
        window->model().notifyChanged();
    }
    void TearDown() override {
        if (window)
            window->close();
    }
    void writeHex(const QString& name, const QByteArray& text) {
        QFile f(QDir(home.path()).filePath(QStringLiteral("Firmware/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    template <class T = QWidget> T* find(const char* name) {
        return requiredChild<T>(window.get(), QString::fromLatin1(name));
    }
    void startSim(QStringList options = {}) {
        const quint16 port = exchange::loadServerSettings(home.path()).port;
        options << "--ftp-port" << QString::number(port) << "--reply-delay"
                << "0";
        sim = std::make_unique<SimModem>(options);
        auto* portM = find<QComboBox>("Port_M");
        portM->addItem(sim->path());
        portM->setCurrentIndex(portM->count() - 1);
        Q_EMIT portM->activated(portM->count() - 1);
        ASSERT_TRUE(SimPanel::waitFor(
            [this] { return modem->modem().isOpen() && !modem->modem().busy(); }, 5000));
    }
    void remoteOn() {
        find<QCheckBox>("Remote")->setChecked(true);
        find<QComboBox>("IP_Remote")->setEditText(QStringLiteral("127.0.0.1"));
    }
    bool shown(const QString& line) { return fx.shown.contains(QStringLiteral("info: ") + line); }
    // Clicks a session command and waits for the line that ends it.
    bool run(const char* button, const QString& last, int ms = 20000) {
        fx.shown.clear();
        find<QPushButton>(button)->click();
        return SimPanel::waitFor([&] { return !remote->sessions().waiting() && shown(last); }, ms);
    }
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool gaugeFull() {
        const auto* gauge = find<QProgressBar>("Gauge1");
        return gauge->maximum() > 0 && gauge->value() == gauge->maximum();
    }
    bool sessionCommandsEnabled() {
        return find<QPushButton>("WriteData")->isEnabled() &&
               find<QPushButton>("FromDevice")->isEnabled();
    }
    QString deviceFile() {
        const Settings& s = window->model().settings();
        return device_file::path(home.path(), s.startCode, s.objNum);
    }
};

TEST_F(RemoteWindow, RemoteModeShowsItsControlsAndListsTheFirmware) {
    auto* fromDevice = find<QPushButton>("FromDevice");
    auto* nextGen = find<QPushButton>("NextGen");
    EXPECT_FALSE(fromDevice->isEnabled());
    EXPECT_FALSE(find("IP_Remote")->isVisible());
    remoteOn();
    for (const char* name :
         {"IP_Remote", "Label29", "Port_M", "Label28", "Shape1", "NextGen", "Firmware", "Label60"})
        EXPECT_TRUE(find(name)->isVisible()) << name;
    EXPECT_TRUE(remote->exchange().server().isActive());
    EXPECT_TRUE(fromDevice->isEnabled());
    auto* firmware = find<QComboBox>("Firmware");
    // "[Нет]" and the two files from SetUp.
    ASSERT_EQ(firmware->count(), 3);
    EXPECT_EQ(firmware->itemText(0), "[Нет]");
    EXPECT_EQ(firmware->currentText(), "[Нет]");
    EXPECT_FALSE(nextGen->isEnabled());
    firmware->setCurrentIndex(1);
    EXPECT_TRUE(nextGen->isEnabled());
    firmware->setCurrentIndex(0);
    EXPECT_FALSE(nextGen->isEnabled());

    find<QCheckBox>("Remote")->setChecked(false);
    EXPECT_FALSE(remote->exchange().server().isActive());
    EXPECT_FALSE(fromDevice->isEnabled()) << "no panel port is open";
    for (const char* name : {"IP_Remote", "Port_M", "Shape1", "NextGen", "Firmware"})
        EXPECT_FALSE(find(name)->isVisible()) << name;

    // An empty firmware folder says so.
    for (const QString& f : QDir(home.path() + "/Firmware").entryList(QDir::Files))
        QFile::remove(home.path() + "/Firmware/" + f);
    // Cleared so that errors() holds only what this second start of remote mode says.
    fx.shown.clear();
    find<QCheckBox>("Remote")->setChecked(true);
    EXPECT_EQ(fx.errors(), QStringList{"error: Пустая папка Firmware"});
    EXPECT_EQ(find<QComboBox>("Firmware")->count(), 0);
}

TEST_F(RemoteWindow, ARefusedServerPortLeavesNothingHalfShown) {
    // Holds the port until the test ends. Port 0 lets the system pick a free one, and that number
    // is then saved as the server's. The window already exists, so this also shows that ticking
    // the box uses the settings saved at that time.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), taken.serverPort()),
              QString());
    find<QCheckBox>("Remote")->setChecked(true);
    EXPECT_FALSE(remote->exchange().server().isActive());
    EXPECT_TRUE(
        fx.shown.contains("error: Could not bind socket. Address and port are already in use."));
    // The plain explanation with the port number comes last, after the socket's own error text.
    EXPECT_TRUE(fx.shown.last().startsWith(
        QStringLiteral("info: Порт %1 занят другой программой").arg(taken.serverPort())))
        << fx.shown.last().toStdString();
    // Every control of remote mode shows but the server's lamp; the port can be changed.
    for (const char* name :
         {"IP_Remote", "Label29", "Port_M", "Label28", "NextGen", "Firmware", "ServerSettings"})
        EXPECT_TRUE(find(name)->isVisible()) << name;
    EXPECT_FALSE(find("Shape1")->isVisible());
}

TEST_F(RemoteWindow, WriteReadAndUpdateReachThePanel) {
    // The panel takes a moment to come, as over a real network.
    startSim({"--gprs-delay", "800"});
    remoteOn();

    // A write: the commands wait while the panel is awaited, then come back.
    fx.shown.clear();
    find<QPushButton>("WriteData")->click();
    ASSERT_TRUE(SimPanel::waitFor([this] { return remote->sessions().waiting(); }, 10000))
        << fx.shown.join('\n').toStdString();
    EXPECT_FALSE(find<QPushButton>("WriteData")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("FromDevice")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled()) << "Close still ends the wait";
    ASSERT_TRUE(SimPanel::waitFor(
        [this] { return !remote->sessions().waiting() && shown("Запись по GPRS завершена"); },
        20000))
        << fx.shown.join('\n').toStdString();
    EXPECT_TRUE(shown("Передача завершена")) << "the server's end of the connection";
    EXPECT_TRUE(gaugeFull());
    EXPECT_TRUE(sessionCommandsEnabled());
    EXPECT_TRUE(QFile::exists(deviceFile()));
    EXPECT_FALSE(window->unsavedEdits().any());
    EXPECT_TRUE(SimPanel::waitFor(
        [this] { return !sim->lines().filter(QRegularExpression("^gprs adopted")).isEmpty(); },
        3000));

    // A read: the panel's settings, which it took from the write, are installed and shown
    // over what the window holds now. The device file was changed meanwhile: what the
    // panel sent is compared with the file it replaced.
    Settings edited = window->model().settings();
    edited.objName = QStringLiteral("Офис");
    {
        QFile f(deviceFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image::encode(edited, QStringLiteral("14.12.26")).image + "\r\n");
    }
    const QString replaced = QFileInfo(deviceFile()).fileName() + QStringLiteral(".old");
    window->model().data().objNum = 1500;
    window->model().data().objName = QStringLiteral("Другой");
    window->model().notifyChanged();
    ASSERT_TRUE(run("FromDevice", "Чтение по GPRS завершено: 1_01234.dev"))
        << fx.shown.join('\n').toStdString();
    EXPECT_EQ(window->model().settings().objNum, 1234);
    EXPECT_EQ(find<QSpinBox>("ObjNum")->value(), 1234);
    EXPECT_EQ(find<QLineEdit>("ObjName")->text(), "Склад 3");
    const QString told = QStringLiteral("info: Настройки прибора отличаются от файла %1: ");
    EXPECT_EQ(fx.shown.filter(told.arg(replaced)).size(), 1) << fx.shown.join('\n').toStdString();
    EXPECT_FALSE(window->differences().button()->isHidden());

    // An update asks first, naming the panel and the file; No sends nothing.
    find<QComboBox>("Firmware")->setCurrentText("good.hex");
    const int smsBefore = sim->lines().filter(QRegularExpression("^sms ")).size();
    const QByteArray deviceBefore = readAll(deviceFile());
    const QString asked = QStringLiteral(
        "ask: Обновить прошивку прибора (объект 1234, код 1, SIM 9161234567) из файла good.hex?");
    fx.answers = {false};
    fx.shown.clear();
    find<QPushButton>("NextGen")->click();
    ASSERT_TRUE(SimPanel::waitFor([&] { return fx.shown.contains(asked); }, 5000))
        << fx.shown.join('\n').toStdString();
    EXPECT_TRUE(
        SimPanel::waitFor([this] { return find<QPushButton>("NextGen")->isEnabled(); }, 3000));
    EXPECT_EQ(sim->lines().filter(QRegularExpression("^sms ")).size(), smsBefore);
    EXPECT_FALSE(QFile::exists(exchange::firmwareFile(home.path())));
    EXPECT_EQ(readAll(deviceFile()), deviceBefore) << "No leaves the device file";

    // Yes: firmware, then the settings in revision 1.
    ASSERT_TRUE(run("NextGen", "Обновление прошивки завершено"))
        << fx.shown.join('\n').toStdString();
    EXPECT_TRUE(fx.shown.contains(asked));
    EXPECT_TRUE(gaugeFull());
    EXPECT_TRUE(shown("Запись программы во FLASH..."));
    EXPECT_TRUE(shown("Запись параметров в EEPROM..."));
    EXPECT_EQ(find<QLabel>("Version")->text(), "V05.01");
    EXPECT_FALSE(QFile::exists(exchange::firmwareFile(home.path())));
    EXPECT_TRUE(find<QPushButton>("NextGen")->isEnabled());

    // A HEX line with a wrong checksum: said in the label "Объект", nothing sent.
    const int sms = sim->lines().filter(QRegularExpression("^sms ")).size();
    find<QComboBox>("Firmware")->setCurrentText("bad.hex");
    fx.shown.clear();
    find<QPushButton>("NextGen")->click();
    ASSERT_TRUE(SimPanel::waitFor(
        [this] { return find<QLabel>("Label1")->text() == "CheckSum Error"; }, 5000));
    EXPECT_EQ(sim->lines().filter(QRegularExpression("^sms ")).size(), sms);
    EXPECT_FALSE(QFile::exists(exchange::firmwareFile(home.path())));
}

// A read over GPRS installs what the panel uploads over the window's settings: edits kept
// nowhere are replaced only once the user agrees, and No sends no SMS. What the panel
// sent counts as kept: the next read asks nothing.
TEST_F(RemoteWindow, ReadAsksBeforeItReplacesUnsavedEdits) {
    startSim();
    remoteOn();
    ASSERT_TRUE(window->unsavedEdits().any()) << "the settings of the set-up are edits";
    const QString asked =
        QStringLiteral("ask: ") + PanelSession::replaceEditsQuestion(PanelSession::Replacing::Read);
    const auto sms = [this] { return sim->lines().filter(QRegularExpression("^sms ")).size(); };

    fx.shown.clear();
    fx.answers = {false};
    find<QPushButton>("FromDevice")->click();
    EXPECT_EQ(fx.shown, QStringList{asked});
    EXPECT_FALSE(SimPanel::waitFor([&] { return sms() > 0 || remote->sessions().waiting(); }, 1500))
        << "no SMS, no wait";
    EXPECT_EQ(window->model().settings().objName, QStringLiteral("Склад 3"));
    EXPECT_TRUE(sessionCommandsEnabled());

    fx.answers = {true};
    ASSERT_TRUE(run("FromDevice", "Передача завершена")) << fx.shown.join('\n').toStdString();
    EXPECT_EQ(fx.shown.value(0), asked);
    EXPECT_EQ(sms(), 1);
    EXPECT_FALSE(window->unsavedEdits().any());

    // The panel now named in the window is not this modem's: the SMS goes out unanswered.
    fx.shown.clear();
    find<QPushButton>("FromDevice")->click();
    ASSERT_TRUE(SimPanel::waitFor([&] { return sms() == 2; }, 10000));
    EXPECT_TRUE(fx.shown.filter(QStringLiteral("ask: ")).isEmpty()) << "nothing to lose";
    find<QPushButton>("CancelWait")->click();
    EXPECT_TRUE(SimPanel::waitFor([this] { return !remote->sessions().waiting(); }, 3000));
}

// A read whose panel never calls: while it waits the bar fills and the status line names
// the number; "Отмена" ends it at once, without the time-out's line, and leaves the
// server listening again and no device file, as a time-out would. The button shows
// only meanwhile, and nothing moves when it does.
TEST_F(RemoteWindow, CancelEndsAWaitThatShows) {
    startSim({"--gprs-never"});
    remoteOn();
    auto* cancel = find<QPushButton>("CancelWait");
    auto* gauge = find<QProgressBar>("Gauge1");
    EXPECT_FALSE(cancel->isVisible());
    // Taken while the button is hidden, to compare with the bar's place once it shows.
    const QRect gaugeAt = gauge->geometry();
    const quint16 port = remote->exchange().server().port();
    fx.shown.clear();
    find<QPushButton>("FromDevice")->click();
    ASSERT_TRUE(SimPanel::waitFor([&] { return cancel->isVisible(); }, 10000))
        << fx.shown.join('\n').toStdString();
    QElapsedTimer waited;
    waited.start();
    // A pause of three seconds that keeps the event loop running, so the bar and the status line
    // go on changing. The 5000 is only an upper limit.
    SimPanel::waitFor([&] { return waited.elapsed() >= 3000; }, 5000);
    EXPECT_GT(gauge->value(), 0);
    const QString line = fx.shown.last();
    // Only the beginning is compared, because the time left keeps changing.
    EXPECT_TRUE(line.startsWith("info: Чтение параметров. Ожидание панели 9161234567: осталось "))
        << line.toStdString();
    EXPECT_EQ(gauge->geometry(), gaugeAt);

    QElapsedTimer sinceCancel;
    sinceCancel.start();
    cancel->click();
    ASSERT_TRUE(SimPanel::waitFor(
        [&] { return !remote->sessions().waiting() && sessionCommandsEnabled(); }, 3000));
    // The wait above allows three seconds so that a slow cancel fails here, with the measured
    // time, rather than there.
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_EQ(fx.shown.last(), "info: Ожидание отменено");
    EXPECT_FALSE(shown("Время ожидания истекло"));
    EXPECT_EQ(fx.errors(), QStringList());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_TRUE(remote->exchange().server().isActive());
    // The server must listen on the same port as before, since that is the one saved in the
    // settings.
    EXPECT_EQ(remote->exchange().server().port(), port);
    EXPECT_FALSE(QFile::exists(deviceFile()));
}

TEST_F(RemoteWindow, TimeOutsAndAFailedSms) {
    startSim({"--gprs-never"});
    remoteOn();
    RemoteSessions::Timing t;
    // Half a second for each wait, so that all three commands run out quickly and well inside the
    // 20 seconds run() allows.
    t.readMs = t.writeMs = t.phaseMs = 500;
    t.restartPauseMs = 100;
    remote->sessions().setTiming(t);
    find<QComboBox>("Firmware")->setCurrentText("good.hex");
    // The three run one after another on the same server, so each also shows that the time-out
    // before it left remote mode usable.
    for (const char* button : {"WriteData", "FromDevice", "NextGen"}) {
        ASSERT_TRUE(run(button, "Время ожидания истекло")) << button;
        EXPECT_TRUE(sessionCommandsEnabled()) << button;
        EXPECT_EQ(fx.shown.last(), "info: Время ожидания истекло") << button;
    }
    EXPECT_TRUE(remote->exchange().server().isActive());

    // Ends the first simulator before the next is made; the assignment in startSim alone would
    // build the new one while the old still ran.
    sim.reset();
    startSim({"--no-prompt"});
    // Removes any file left by the commands above, so that finding one below proves this write
    // made it.
    QFile::remove(deviceFile());
    ASSERT_TRUE(run("WriteData", "Ошибка посылки SMS"));
    EXPECT_TRUE(QFile::exists(deviceFile())) << "the device file is kept";
    ASSERT_TRUE(run("NextGen", "Ошибка посылки SMS"));
    // Unlike the device file after a failed write, the firmware file is not kept when the update's
    // SMS fails.
    EXPECT_FALSE(QFile::exists(exchange::firmwareFile(home.path())));
    EXPECT_TRUE(sessionCommandsEnabled());
}

} // namespace
