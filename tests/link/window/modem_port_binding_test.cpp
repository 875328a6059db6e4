// "Порт модема" in the real window: a port choice opens the modem and says so;
// "[Не выбран]" leaves it open and changes nothing on screen.
#include "app/main_window.h"
#include "app/modem_port_binding.h"
#include "sim_modem.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QComboBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ModemPortBinding, ChoiceOpensAndNotChosenLeavesItOpen) {
    QTemporaryDir home;
    ScriptEffects fx;
    auto window = std::make_unique<MainWindow>(home.path(), &fx);
    auto* binding = new ModemPortBinding(*window, window->programmer());
    auto* portM = requiredChild<QComboBox>(window.get(), QStringLiteral("Port_M"));
    SimModem sim({});

    // A port that does not open says why, as the command line does.
    portM->addItem(QStringLiteral("/dev/no-such-modem"));
    Q_EMIT portM->activated(portM->count() - 1);
    ASSERT_TRUE(SimPanel::waitFor([&] { return !fx.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fx.shown, QStringList{"info: Ошибка открытия порта /dev/no-such-modem: устройство "
                                    "не найдено"});
    fx.shown.clear();

    portM->addItem(sim.path());
    portM->setCurrentIndex(portM->count() - 1);
    Q_EMIT portM->activated(portM->count() - 1);
    ASSERT_TRUE(SimPanel::waitFor([&] { return !fx.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fx.shown, QStringList{"info: Порт " + sim.path() + " успешно открыт"});
    EXPECT_TRUE(binding->modem().isOpen());

    portM->setCurrentIndex(0);
    Q_EMIT portM->activated(0);
    runEvents(100);
    EXPECT_TRUE(binding->modem().isOpen());
    EXPECT_EQ(fx.shown.size(), 1);

    // The device goes away between exchanges: the port closes and the line says so.
    sim.stop();
    ASSERT_TRUE(SimPanel::waitFor([&] { return !binding->modem().isOpen(); }, 5000));
    EXPECT_TRUE(fx.shown.last().startsWith("info: Порт модема " + sim.path() + " закрыт"));
    window->close();
}

} // namespace
