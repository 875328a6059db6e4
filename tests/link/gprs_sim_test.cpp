// The virtual panel's GPRS side: a session SMS sent through tirval-cli (the engine's
// modem port) to tirval-sim modem makes the panel connect to the real exchange server,
// run here in-process on a loopback port, and upload, fetch and adopt.
#include "sim_modem.h"

#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/server_session.h"
#include "support/cli_run.h"
#include "support/identity_image.h"
#include "support/script_effects.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using exchange::SessionKind;

const QByteArray kFirmware("FW\r\n\0\xff", 6);

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

struct GprsSim : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    ScriptEffects effects;
    ExchangeServer server{model, effects};
    ServerSession session{model, effects, server};
    QStringList events;
    QStringList installed;
    QByteArray shown; // the device file of the panel the model shows (1_01001)

    void SetUp() override {
        ExchangeServer::Limits limits;
        limits.failedLoginDelayMs = 20;
        server.setLimits(limits);
        ASSERT_EQ(server.activate(0, QHostAddress::LocalHost), QString());
        QObject::connect(&server, &ExchangeServer::event,
                         [this](const QString& l) { events << l; });
        QObject::connect(&session, &ServerSession::uploadInstalled,
                         [this](const QString& path) { installed << path; });
        shown = panelFile(1001, 1, QStringLiteral("Shown"));
        writeFile(device_file::path(home.path(), 1, 1001), shown);
        writeFile(QDir(home.path()).filePath(QStringLiteral("Firmware.fmw")), kFirmware);
    }

    QByteArray panelFile(int objNum, int startCode, const QString& name) {
        return panelDeviceFile(home.path(), objNum, startCode, name);
    }

    // What a write (or, with the firmware, an update) waiting on any address offers.
    void offerShown(bool firmware) {
        exchange::Offer o;
        o.files = exchange::servedFiles(home.path(), 1, 1001);
        if (!firmware)
            o.files.firmware.clear();
        ASSERT_NE(server.offer(o), 0u);
    }

    QStringList simOptions(QStringList more = {}) {
        return QStringList{"--ftp-port", QString::number(server.port())} + more;
    }

    // Sends text to the panel through tirval-cli while the server keeps serving.
    void sendSms(SimModem& sim, const QString& text) {
        const CliRun r =
            runCliInFreshHome({"sms", "send", sim.path(), text, "--number", "9161234567"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    static QStringList gprsLines(SimModem& sim) {
        return sim.lines().filter(QRegularExpression(QStringLiteral("^gprs ")));
    }

    // Waits until the sim has said n lines of the session that start with "gprs end"
    // or "gprs failed", and the server has seen every connection end.
    static bool waitForEnds(SimModem& sim, int n) {
        return SimPanel::waitFor(
            [&] {
                return gprsLines(sim)
                           .filter(QRegularExpression(QStringLiteral("^gprs (end|failed)")))
                           .size() >= n;
            },
            20000);
    }
    bool waitForServerEnds(int n) {
        return SimPanel::waitFor(
            [&] { return events.count(ExchangeServer::transferEndedText()) >= n; }, 5000);
    }
};

TEST_F(GprsSim, ReadUploadsThePanelsImageAndTheServerInstallsIt) {
    const QByteArray own = panelFile(1500, 2, QStringLiteral("Panel"));
    const QString imagePath = QDir(home.path()).filePath(QStringLiteral("own.dev"));
    writeFile(imagePath, own);
    SimModem sim(simOptions({"--image", imagePath}));
    session.setKind(SessionKind::Read);

    sendSms(sim, QStringLiteral("R127.0.0.1"));
    ASSERT_TRUE(waitForEnds(sim, 1)) << gprsLines(sim).join('\n').toStdString();
    ASSERT_TRUE(waitForServerEnds(1));
    EXPECT_EQ(gprsLines(sim),
              QStringList(
                  {QStringLiteral("gprs connect 127.0.0.1 %1").arg(server.port()), "gprs login OK",
                   QStringLiteral("gprs stored Param.dev %1").arg(own.size()), "gprs end"}));
    const QString target = device_file::path(home.path(), 2, 1500);
    EXPECT_EQ(installed, QStringList{target});
    EXPECT_EQ(readFile(target), own);
    EXPECT_EQ(model.settings().objNum, 1500);
}

// A write delivers "Prog.dat", which the panel adopts: a later read uploads exactly it.
TEST_F(GprsSim, WriteFetchesProgDatAndThePanelAdoptsIt) {
    SimModem sim(simOptions());
    session.setKind(SessionKind::Write);
    offerShown(false);
    sendSms(sim, QStringLiteral("W127.0.0.1"));
    ASSERT_TRUE(waitForEnds(sim, 1)) << gprsLines(sim).join('\n').toStdString();
    const QByteArray image = shown.left(shown.size() - 2);
    EXPECT_EQ(
        gprsLines(sim).mid(1),
        QStringList({"gprs login OK", QStringLiteral("gprs fetched Prog.dat %1").arg(shown.size()),
                     QStringLiteral("gprs adopted %1 %2").arg(image.size()).arg(sha1(image)),
                     "gprs end"}));
    ASSERT_TRUE(waitForServerEnds(1));
    EXPECT_TRUE(installed.isEmpty());

    // The shown panel's file is changed on disk; the read brings the adopted one back.
    writeFile(device_file::path(home.path(), 1, 1001), panelFile(1001, 1, "Changed"));
    session.setKind(SessionKind::Read);
    sendSms(sim, QStringLiteral("R127.0.0.1"));
    ASSERT_TRUE(waitForEnds(sim, 2));
    ASSERT_TRUE(waitForServerEnds(2));
    EXPECT_EQ(installed, QStringList{device_file::path(home.path(), 1, 1001)});
    EXPECT_EQ(readFile(installed.value(0)), shown);
}

// A firmware update: two connections, the firmware image and then "Prog.dat"; the
// modem keeps answering while the late panel has not yet connected.
TEST_F(GprsSim, FirmwareUpdateMakesTwoConnectionsAndTheModemKeepsAnswering) {
    SimModem sim(simOptions({"--gprs-delay", "1500", "--reply-delay", "100"}));
    session.setKind(SessionKind::Firmware);
    offerShown(true);
    sendSms(sim, QStringLiteral("P127.0.0.1"));
    sendSms(sim, QStringLiteral("S"));
    EXPECT_TRUE(SimPanel::waitFor(
        [&] { return sim.lines().contains(QStringLiteral("stored 1 79161234567")); }, 3000));
    EXPECT_TRUE(gprsLines(sim).isEmpty()); // still waiting to connect

    ASSERT_TRUE(waitForEnds(sim, 2)) << gprsLines(sim).join('\n').toStdString();
    const QStringList lines = gprsLines(sim);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^gprs connect "))).size(), 2);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^gprs (end|fetched|adopted)"))),
              QStringList({QStringLiteral("gprs fetched Firmware.fmw %1").arg(kFirmware.size()),
                           "gprs end", QStringLiteral("gprs fetched Prog.dat %1").arg(shown.size()),
                           QStringLiteral("gprs adopted %1 %2")
                               .arg(shown.size() - 2)
                               .arg(sha1(shown.left(shown.size() - 2))),
                           "gprs end"}));
    EXPECT_TRUE(waitForServerEnds(2));
}

TEST_F(GprsSim, AWrongPasswordIsRefusedAndNothingIsStored) {
    SimModem sim(simOptions({"--wrong-password"}));
    session.setKind(SessionKind::Read);
    sendSms(sim, QStringLiteral("R127.0.0.1"));
    ASSERT_TRUE(waitForEnds(sim, 1)) << gprsLines(sim).join('\n').toStdString();
    EXPECT_EQ(gprsLines(sim).mid(1), QStringList({"gprs login refused", "gprs end"}));
    ASSERT_TRUE(waitForServerEnds(1));
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_TRUE(events.filter(QStringLiteral("Принят файл")).isEmpty())
        << events.join('\n').toStdString();

    // A panel that never connects: the session SMS is taken and nothing follows.
    SimModem never(simOptions({"--gprs-never"}));
    sendSms(never, QStringLiteral("W127.0.0.1"));
    runEvents(500);
    EXPECT_TRUE(gprsLines(never).isEmpty());
    EXPECT_EQ(events.count(ExchangeServer::transferEndedText()), 1);
}

} // namespace
