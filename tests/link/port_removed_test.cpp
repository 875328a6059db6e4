// A panel port removed in use (the USB adapter pulled out): during a read and a write
// the virtual panel's pseudo-terminal goes away under tirval-cli, during the key polls
// the in-memory device does. Each exchange ends at once, says that the link is lost and
// leaves the port closed.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "link/panel_port.h"
#include "memory_peer.h"
#include "model/settings_model.h"
#include "sim_panel.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLost = QStringLiteral("связь с устройством потеряна");

struct Removal {
    const char* name;
    QStringList sim;     // options of the virtual panel, which sends at 9600 baud
    QStringList command; // after "panel"; PORT is the panel's port, FILE a settings file
    const char* started; // the panel's line once the exchange runs
};

class PortRemoved : public ::testing::TestWithParam<Removal> {};

TEST_P(PortRemoved, EndsTheCommandAtOnceWithTheReason) {
    const Removal& c = GetParam();
    QTemporaryDir home;
    // Settings that the checks before writing let through.
    Settings s = SettingsModel::freshSettings(home.path());
    s.objNum = 4321;
    s.objName = QStringLiteral("Склад 3");
    s.simCard = QStringLiteral("9161234567");
    s.ipAddr[0] = QStringLiteral("10.1.2.3");
    s.apn = QStringLiteral("internet");
    s.arming = Arming::ContactNO;
    const QString file = home.filePath(QStringLiteral("4321.dev"));
    ASSERT_EQ(device_file::write(file, image::encode(s, QStringLiteral("01.02.26")).image),
              QString());
    SimPanel sim(c.sim);
    ASSERT_FALSE(sim.path().isEmpty());
    QStringList args = QStringList{"panel"} + c.command;
    args.replaceInStrings(QStringLiteral("PORT"), sim.path());
    args.replaceInStrings(QStringLiteral("FILE"), file);
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home.path());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TIRVAL_CLI), args);

    ASSERT_TRUE(sim.waitForLine(QString::fromUtf8(c.started), 20000))
        << sim.lines().join('|').toStdString();
    runEvents(200); // well inside the exchange
    QElapsedTimer clock;
    clock.start();
    sim.stop();
    ASSERT_TRUE(SimPanel::waitFor([&] { return cli.state() == QProcess::NotRunning; }, 10000));
    // Long before a missing character's 2 s would end it.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(err.contains(kLost)) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, PortRemoved,
    ::testing::Values(Removal{"Read", {"--pace"}, {"read", "PORT", "--wait", "10"}, "read"},
                      // One character per request: the write takes seconds at 9600 baud.
                      Removal{"Write",
                              {"--pace", "--blocks", "1"},
                              {"write", "PORT", "FILE", "--wait", "10", "--yes"},
                              "write"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PortRemoved, DuringTheKeyPollsEndsThemAndClosesThePort) {
    ScriptedPanel panel;
    PanelPort port;
    port.setOpener([&](ByteLink& link, const QString& name) {
        link.attach(panel.device(), name);
        return QString();
    });
    PortGate::Entry pass = QCoro::waitFor(port.enter(PanelPort::Poll));
    ASSERT_TRUE(port.open(QStringLiteral("mem")).done());
    QTemporaryDir home;
    SettingsModel model(home.path());
    const Settings before = model.settings();
    ScriptEffects effects;
    // The adapter goes while the panel is asked for a key.
    panel.add(ScriptedPanel::on("c", "", ScriptedPanel::Step::Drop));
    const PanelPollOutcome o = QCoro::waitFor(port.poll(false, model, effects, {}));
    EXPECT_FALSE(o.again) << "the polls stop";
    EXPECT_TRUE(o.closed.contains(kLost)) << o.closed.toStdString();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(model.settings(), before);
}

} // namespace
