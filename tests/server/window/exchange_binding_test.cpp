// "Дистанционно" starts and stops the exchange server in the window; "Shape1" shows
// its connections; a refused port is named in an error box.
#include "app/exchange_server_binding.h"
#include "app/exchange_settings_dialog.h"
#include "app/lamp_widget.h"
#include "exchange/exchange_settings.h"
#include "window/window_fixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

namespace {

// Runs a nested event loop for ms milliseconds, so that pending socket events and the signals they
// raise are handled; the single-shot timer is what ends it.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct RemoteSwitch : WindowTest {
    QTcpServer taken;
    ExchangeServerBinding* binding = nullptr;
    void SetUp() override {
        ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
        open();
        binding = new ExchangeServerBinding(*window, window->programmer());
    }
    QColor shapeColor() { return find<LampWidget>("Shape1")->color(); }
};

TEST_F(RemoteSwitch, PortTakenIsNamedAndOthersStartTheServer) {
    // An empty string means the settings were saved. The binding already exists here, so this also
    // shows that a port saved later is used at the next start.
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), taken.serverPort()),
              QString());
    auto* remote = find<QCheckBox>("Remote");
    remote->setChecked(true);
    EXPECT_EQ(effects.errors(),
              QStringList{"error: Could not bind socket. Address and port are already in use."});
    // The cause and the remedy follow in the status line.
    EXPECT_EQ(effects.shown.last(),
              QStringLiteral("info: Порт %1 занят другой программой: закройте её или выберите "
                             "другой порт кнопкой «Сервер...»")
                  .arg(taken.serverPort()));
    // The tick outlives the failed start, and with it the settings button; only clearing the box
    // hides the button.
    EXPECT_TRUE(remote->isChecked());
    EXPECT_FALSE(binding->server().isActive());
    EXPECT_FALSE(find("Shape1")->isVisible()) << "the server's lamp shows only while it listens";
    EXPECT_TRUE(find("ServerSettings")->isVisible()) << "so that the port can be changed";

    remote->setChecked(false);
    EXPECT_FALSE(find("ServerSettings")->isVisible());

    // Another port through the settings: ticking starts the server on it.
    const quint16 port = taken.serverPort();
    // The listener has to let go before the box is ticked, or the same refusal would come again.
    // Its number was read first because a closed QTcpServer reports port 0.
    taken.close();
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Planwork", QString(), port), QString());
    // Drops the messages of the refused start, so the check below sees those of the second start
    // alone.
    effects.shown.clear();
    remote->setChecked(true);
    EXPECT_TRUE(effects.shown.isEmpty());
    ASSERT_TRUE(binding->server().isActive());
    EXPECT_EQ(binding->server().port(), port);
    EXPECT_TRUE(find("Shape1")->isVisible());
    EXPECT_EQ(shapeColor(), QColor(0, 128, 128));

    // A connection turns the indicator lime, its end teal with "Передача завершена".
    QTcpSocket panel;
    // Both ends of this connection live in this thread, so neither advances unless spin() runs the
    // event loop.
    panel.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer t;
    t.start();
    // Waits at most 5 seconds. The loop also ends on a timeout, so the check after it decides the
    // result.
    while (shapeColor() != QColor(0, 255, 0) && t.elapsed() < 5000)
        spin(10);
    EXPECT_EQ(shapeColor(), QColor(0, 255, 0));
    // The server learns of the closed socket in a later pass of the event loop, hence the second
    // wait with the clock restarted.
    panel.abort();
    t.restart();
    while (shapeColor() != QColor(0, 128, 128) && t.elapsed() < 5000)
        spin(10);
    EXPECT_EQ(shapeColor(), QColor(0, 128, 128));
    // The whole list is compared: the connection's start showed no message, only its end did.
    EXPECT_EQ(effects.shown, QStringList{"info: Передача завершена"});

    remote->setChecked(false);
    EXPECT_FALSE(binding->server().isActive());
    EXPECT_FALSE(find("Shape1")->isVisible());
}

TEST_F(RemoteSwitch, SettingsDialogKeepsThePasswordOutOfSight) {
    ExchangeSettingsDialog dialog(home.path());
    auto* user = dialog.findChild<QLineEdit*>("ServerUser");
    auto* password = dialog.findChild<QLineEdit*>("ServerPassword");
    auto* repeat = dialog.findChild<QLineEdit*>("ServerPasswordRepeat");
    ASSERT_TRUE(user && password && repeat);
    EXPECT_EQ(user->text(), "Planwork");
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Two different passwords: accept() has to refuse them and name the reason in ServerProblem.
    password->setText("new-secret");
    repeat->setText("other");
    dialog.accept();
    EXPECT_EQ(dialog.findChild<QLabel*>("ServerProblem")->text(), "Пароли не совпадают");
    // A refused accept() must leave no settings file; correcting the repeat in the same dialog is
    // then enough to save.
    EXPECT_FALSE(QFile::exists(exchange::settingsPath(home.path())));
    repeat->setText("new-secret");
    dialog.accept();
    const exchange::ServerSettings s = exchange::loadServerSettings(home.path());
    // Both halves are needed: the stored form must let this login in, while the raw bytes of the
    // file must not contain the password as typed.
    EXPECT_TRUE(exchange::LoginCheck(s).accepts("Planwork", "new-secret"));
    QFile f(exchange::settingsPath(home.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("new-secret"));
}

// The station's limits: shown with their defaults, stored, and read back.
TEST_F(RemoteSwitch, SettingsDialogSetsTheConnectionLimits) {
    ExchangeSettingsDialog dialog(home.path());
    auto* all = dialog.findChild<QSpinBox*>("ServerMaxConnections");
    auto* perAddress = dialog.findChild<QSpinBox*>("ServerMaxPerAddress");
    ASSERT_TRUE(all && perAddress);
    EXPECT_EQ(all->value(), 10000);
    EXPECT_EQ(perAddress->value(), 1000);
    // Values that differ from the defaults and from each other, so a limit that is lost or swapped
    // with its neighbour fails the test.
    all->setValue(2500);
    perAddress->setValue(40);
    dialog.accept();
    const exchange::ServerSettings s = exchange::loadServerSettings(home.path());
    EXPECT_EQ(s.maxConnections, 2500);
    EXPECT_EQ(s.maxPerAddress, 40);
    // Built after the save and never started: the limits are there as soon as the server is
    // constructed.
    ExchangeServer server(window->model(), window->effects());
    EXPECT_EQ(server.limits().maxPerAddress, 40) << "a server takes them from the settings";
}

} // namespace
