// A box of the window left open holds no exchange up: while the question of the checks
// before writing waits for its answer, a modem wait on another port ends in its own time;
// the polls of the cable stay stopped until the question is answered, then go on.
#include "app/dialog_effects.h"
#include "gsm/modem_port.h"
#include "model/settings_model.h"
#include "session/panel_session.h"
#include "sim_modem.h"
#include "sim_panel.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kNoName = QStringLiteral("Не указано наименование объекта. Продолжить?");

QCoro::Task<Outcome> openModem(ModemPort& modem, QString path) {
    const PortGate::Entry pass = co_await modem.enter();
    co_return co_await modem.open(path, false);
}

int polls(SimPanel& sim) {
    return int(sim.lines().filter(QRegularExpression(QStringLiteral("^poll "))).size());
}

TEST(BoxesHoldNothingUp, ACheckQuestionStaysOpenWhileAModemWaitEndsInItsOwnTime) {
    constexpr int kWaitSeconds = 3;
    for (const bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "box opened first" : "wait started first");
        QTemporaryDir home;
        SettingsModel model(home.path());
        QWidget window;
        DialogEffects effects(&window, nullptr);
        PanelControls controls;
        PanelSession handlers(model, effects, controls);
        SimPanel panel({});
        SimModem modem({});
        ModemPort modemPort;

        // The cable port open and polled; the modem open on its own port.
        QCoro::waitFor(handlers.choosePort(panel.path()));
        ASSERT_TRUE(handlers.polling());
        ASSERT_TRUE(QCoro::waitFor(openModem(modemPort, modem.path())).done());
        // Settings that pass every check but the object's name, which is asked about.
        Settings& s = model.data();
        s.objName.clear();
        s.simCard = QStringLiteral("9161234567");
        s.ipAddr[0] = QStringLiteral("10.1.2.3");
        s.apn = QStringLiteral("internet");
        s.arming = Arming::ContactNO;

        bool writeEnded = false;
        const auto write = [&]() -> QCoro::Task<> {
            co_await handlers.write();
            writeEnded = true;
        };
        std::optional<ModemReceiveOutcome> received;
        QElapsedTimer clock;
        const auto wait = [&]() -> QCoro::Task<> {
            const PortGate::Entry pass = co_await modemPort.enter();
            received = co_await modemPort.receiveSms(QStringLiteral("9161234567"), kWaitSeconds);
        };
        if (boxFirst) {
            write();
            ASSERT_NE(effects.openBox(), nullptr);
            clock.start();
            wait();
        } else {
            clock.start();
            wait();
            runEvents(200);
            write();
            ASSERT_NE(effects.openBox(), nullptr);
        }
        const int pollsAtTheQuestion = polls(panel);
        ASSERT_TRUE(SimPanel::waitFor([&] { return received.has_value(); }, 20'000))
            << "the modem's wait is held up by the box";
        EXPECT_GE(clock.elapsed(), kWaitSeconds * 1000 - 100);
        EXPECT_TRUE(received->pdu.isEmpty());
        QMessageBox* box = effects.openBox();
        ASSERT_NE(box, nullptr) << "the question is still open";
        EXPECT_EQ(box->text(), kNoName);
        EXPECT_FALSE(writeEnded);
        EXPECT_FALSE(handlers.polling()) << "a write stops the polls";
        EXPECT_EQ(polls(panel), pollsAtTheQuestion);

        // Answered (No the first time, Yes the second), the write ends and the polls go on.
        box->button(boxFirst ? QMessageBox::No : QMessageBox::Yes)->click();
        ASSERT_TRUE(SimPanel::waitFor([&] { return writeEnded; }, 20'000));
        EXPECT_EQ(panel.lines().contains(QStringLiteral("write")), !boxFirst);
        EXPECT_TRUE(handlers.polling());
        EXPECT_TRUE(SimPanel::waitFor([&] { return polls(panel) > pollsAtTheQuestion; }, 5000));
        handlers.close();
        modemPort.close();
    }
}

} // namespace
