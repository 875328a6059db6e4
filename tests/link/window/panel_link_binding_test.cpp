// The cable link in the real window: choosing a port reads the panel into the
// controls, and learning follows the control that has the focus.
#include "app/main_window.h"
#include "app/panel_link_binding.h"
#include "link/serial_port.h"
#include "sim_panel.h"
#include "support/required_child.h"
#include "support/script_effects.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Binding : public ::testing::Test {
protected:
    Binding() {
        window = std::make_unique<MainWindow>(home.path(), &fx);
        window->completePages();
        binding = new PanelLinkBinding(*window, window->programmer());
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    ~Binding() override { window->close(); }

    // Chooses path in "Порт прибора" as the user does.
    void choosePort(const QString& path) {
        auto* port = requiredChild<QComboBox>(window.get(), QStringLiteral("Port"));
        port->addItem(path);
        port->setCurrentIndex(port->count() - 1);
        Q_EMIT port->activated(port->count() - 1);
        // The window goes on at once; the exchange ends on its own.
        ASSERT_TRUE(SimPanel::waitFor([this] { return !binding->session().busy(); }, 10000));
    }
    template <class T> T* find(const QString& name) { return requiredChild<T>(window.get(), name); }

    // home and fx stand before window because members are destroyed in reverse order: the window
    // goes first, while the effects it was given and its folder still exist.
    QTemporaryDir home;
    ScriptEffects fx;
    std::unique_ptr<MainWindow> window;
    PanelLinkBinding* binding = nullptr;
};

TEST_F(Binding, PortChoiceReadsThePanelIntoTheWindow) {
    SimPanel sim({});
    auto* fromDevice = find<QPushButton>(QStringLiteral("FromDevice"));
    ASSERT_FALSE(fromDevice->isEnabled());
    choosePort(sim.path());
    EXPECT_EQ(fx.shown.last(), QStringLiteral("info: Считаны установки прибора 3_02024"));
    EXPECT_TRUE(fromDevice->isEnabled());
    EXPECT_EQ(find<QProgressBar>(QStringLiteral("Gauge1"))->value(), 1051);
    EXPECT_TRUE(window->timer1()->isActive()); // the window's Timer1 runs the poll

    // Entry 0 closes the port before activated() returns, so the checks below need no wait.
    find<QComboBox>(QStringLiteral("Port"))->setCurrentIndex(0);
    Q_EMIT find<QComboBox>(QStringLiteral("Port"))->activated(0);
    EXPECT_FALSE(binding->session().portOpen());
    EXPECT_FALSE(fromDevice->isEnabled());
    EXPECT_EQ(fx.shown.last(), QStringLiteral("info: Выбрать порт"));
}

TEST_F(Binding, LearningFollowsTheFocus) {
    SimPanel sim({"--radio", "123ABC,456DEF", "--keys", "0123456789ABCDEF"});
    auto* remote = find<QCheckBox>(QStringLiteral("Remote"));
    remote->setChecked(true); // no read after the greeting
    choosePort(sim.path());
    remote->setChecked(false);
    PanelSession& session = binding->session();

    auto* code3 = find<QLineEdit>(QStringLiteral("Code3"));
    code3->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), code3);
    // waitFor() runs the event loop until the poll's task has ended, so its result can be checked
    // on the next line.
    QCoro::waitFor(session.pollOnce()); // radio
    EXPECT_EQ(fx.shown.last(), QStringLiteral("info: Введен датчик зоны 10"));
    EXPECT_EQ(code3->text(), QStringLiteral("123ABC"));

    auto* masterKey = find<QCheckBox>(QStringLiteral("MasterKey"));
    masterKey->setChecked(true);
    QCoro::waitFor(session.pollOnce()); // key
    EXPECT_EQ(fx.shown.last(), QStringLiteral("info: Введен мастер-ключ"));
    EXPECT_FALSE(masterKey->isChecked());
    // The key's bytes are shown in reverse order: 01 23 ... CD EF from the simulator becomes EF CD
    // ... 23 01. Row 16, the last of 17, holds the master key.
    EXPECT_EQ(find<QTableWidget>(QStringLiteral("iButtons"))->item(16, 1)->text(),
              QStringLiteral("EFCDAB8967452301"));

    auto* fobs = find<QTableWidget>(QStringLiteral("Radiobuttons"));
    fobs->setFocus();
    // The current row picks the fob to learn, so the second radio code goes to row 4.
    fobs->setCurrentCell(4, 1);
    QCoro::waitFor(session.pollOnce()); // radio
    EXPECT_EQ(fx.shown.last(), QStringLiteral("info: Введена радиокнопка 4"));
    EXPECT_EQ(fobs->item(4, 1)->text(), QStringLiteral("456DEF"));
}

TEST_F(Binding, AGreetingDuringThePollsLeavesTheKeyTableClean) {
    SimPanel sim({});
    auto* remote = find<QCheckBox>(QStringLiteral("Remote"));
    remote->setChecked(true); // no read after the greeting
    choosePort(sim.path());
    remote->setChecked(false);
    ASSERT_TRUE(window->timer1()->isActive());
    // The panel is switched off and on with the cable attached: it greets again.
    sim.send(QStringLiteral("greet"));
    // Two waits in turn: first the simulator's side of the new greeting, then the window's line
    // about it.
    ASSERT_TRUE(
        SimPanel::waitFor([&] { return sim.lines().count(QStringLiteral("ok")) >= 2; }, 15000));
    ASSERT_TRUE(SimPanel::waitFor(
        [&] { return fx.shown.contains(QStringLiteral("info: ") + PanelPort::greetedAgainText()); },
        10000));
    runEvents(1500); // the polls go on
    EXPECT_TRUE(window->timer1()->isActive());
    auto* keys = find<QTableWidget>(QStringLiteral("iButtons"));
    // A cell that was never filled has no item at all, so a null item counts as empty too.
    for (int row = 0; row < 17; ++row)
        EXPECT_TRUE(!keys->item(row, 1) || keys->item(row, 1)->text().isEmpty()) << row;
    // The model is checked as well as the table, since a stray key could be stored without being
    // drawn.
    EXPECT_EQ(window->model().settings().keys, Settings().keys);
    EXPECT_FALSE(fx.shown.filter(QStringLiteral("Введен ключ")).size() > 0);
}

// A port that does not open says why in the status line, as the command line does; these
// refusals hold for root too, whom file modes do not stop.
TEST_F(Binding, APortThatDoesNotOpenSaysWhy) {
    SimPanel sim({});
    ByteLink other; // another program holds the panel's port
    ASSERT_EQ(serial_port::open(other, sim.path(), 9600), QString());
    const struct {
        QString port;
        QString reason;
    } cases[] = {
        {QStringLiteral("/dev/no-such-port"), QStringLiteral("устройство не найдено")},
        {sim.path(), QStringLiteral("порт занят другой программой")},
    };
    for (const auto& c : cases) {
        fx.shown.clear();
        choosePort(c.port);
        EXPECT_EQ(
            fx.shown,
            QStringList{QStringLiteral("info: Ошибка открытия %1: %2").arg(c.port, c.reason)});
        EXPECT_FALSE(binding->session().portOpen());
    }
}

// "Из прибора" replaces edits kept nowhere only once the user agrees: No leaves the panel
// unread and the polls going; without such edits nothing is asked.
TEST_F(Binding, FromDeviceAsksBeforeItReplacesUnsavedEdits) {
    SimPanel sim({});
    choosePort(sim.path());
    auto* name = find<QLineEdit>(QStringLiteral("ObjName"));
    auto* fromDevice = find<QPushButton>(QStringLiteral("FromDevice"));
    const QString panelName = name->text();
    const QString asked =
        QStringLiteral("ask: ") + PanelSession::replaceEditsQuestion(PanelSession::Replacing::Read);
    const auto reads = [&sim] { return sim.lines().filter(QStringLiteral("read")).size(); };
    const qsizetype readAtStart = reads();
    ASSERT_GE(readAtStart, 1);

    name->setText(QStringLiteral("Набрано"));
    fx.shown.clear();
    fx.answers = {false};
    fromDevice->click();
    EXPECT_EQ(fx.shown, QStringList{asked});
    EXPECT_FALSE(SimPanel::waitFor([&] { return reads() > readAtStart; }, 1500))
        << "No reads nothing";
    EXPECT_EQ(name->text(), QStringLiteral("Набрано"));
    EXPECT_TRUE(window->timer1()->isActive()) << "the polls go on";

    fx.shown.clear();
    fx.answers = {true};
    fromDevice->click();
    EXPECT_EQ(fx.shown.value(0), asked);
    ASSERT_TRUE(SimPanel::waitFor([&] { return reads() == readAtStart + 1; }, 10000));
    ASSERT_TRUE(SimPanel::waitFor([&] { return !binding->session().busy(); }, 10000));
    EXPECT_EQ(name->text(), panelName);
    EXPECT_FALSE(window->unsavedEdits().any());

    fx.shown.clear();
    fromDevice->click();
    ASSERT_TRUE(SimPanel::waitFor([&] { return reads() == readAtStart + 2; }, 10000));
    EXPECT_TRUE(fx.shown.filter(QStringLiteral("ask: ")).isEmpty()) << "nothing to lose";
}

} // namespace
