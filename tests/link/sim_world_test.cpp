// One virtual panel however it is reached: tirval-sim processes started apart share it
// through --state, and what its help shows works.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/rules.h"
#include "model/settings_model.h"
#include "sim_panel.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

CliRun cli(const QStringList& args, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIRVAL_CLI), args);
    SimPanel::waitFor([&] { return p.state() == QProcess::NotRunning; }, 120000);
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

// A tirval-sim modem with nothing but the given options (the tests' SimModem names its
// own panel number and object).
class BareModem {
public:
    explicit BareModem(const QStringList& options) {
        process_.start(QStringLiteral(TIRVAL_SIM), QStringList{QStringLiteral("modem")} + options);
        SimPanel::waitFor([this] { return process_.canReadLine(); }, 5000);
        path_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~BareModem() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    const QString& path() const { return path_; }

private:
    QProcess process_;
    QString path_;
};

TEST(SimWorld, PanelAndModemStartedApartShareOnePanelThroughTheirStateFile) {
    QTemporaryDir home;
    const QString state = home.filePath(QStringLiteral("panel.state"));
    Settings s = SettingsModel::freshSettings(home.path());
    s.objNum = 4321;
    s.startCode = 2;
    s.objName = QStringLiteral("Склад 3");
    s.simCard = QStringLiteral("9165550011");
    s.ipAddr[0] = QStringLiteral("10.1.2.3");
    s.apn = QStringLiteral("internet");
    s.arming = Arming::ContactNO; // no keys needed
    const QString file = home.filePath(QStringLiteral("written.dev"));
    ASSERT_EQ(device_file::write(file, image::encode(s, QStringLiteral("01.02.26")).image),
              QString());
    {
        SimPanel first({"--state", state});
        const CliRun w =
            cli({"panel", "write", first.path(), file, "--yes", "--wait", "5"}, home.path());
        ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    }
    // A panel started later on the same state sends what was written to the first.
    SimPanel second({"--state", state});
    const QString read = home.filePath(QStringLiteral("read.dev"));
    const CliRun r = cli({"panel", "read", second.path(), "-o", read, "--wait", "5"}, home.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    SettingsModel model(home.path());
    ASSERT_EQ(image::decodeInto(model, device_file::readFirstLine(read).firstLine), QString());
    EXPECT_EQ(model.settings().objNum, 4321);
    EXPECT_EQ(model.settings().objName, QStringLiteral("Склад 3"));

    // A modem on the same state answers on the SIM number written, as that object.
    BareModem modem({"--state", state, "--reply-delay", "200"});
    const CliRun c =
        cli({"command", modem.path(), "S", "--sim", "9165550011", "--object", "4321"}, home.path());
    EXPECT_EQ(c.exitCode, 0) << c.err.toStdString();
    EXPECT_FALSE(c.err.contains(QStringLiteral("не совпадает"))) << c.err.toStdString();
}

TEST(SimWorld, TheKeyInThePanelsHelpPassesTheKeyCheckAsTheHelpSaysItIsShown) {
    QProcess help;
    help.start(QStringLiteral(TIRVAL_SIM), {QStringLiteral("panel"), QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput()).simplified();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\"key ([0-9A-F]{16})\" is shown as ([0-9A-F]{16})"))
            .match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(image::reverseKeyBytes(m.captured(1)), m.captured(2));
    EXPECT_TRUE(rules::isValidKeyCode(m.captured(2)));
}

} // namespace
