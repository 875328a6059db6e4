// The virtual fleet: tirval-sim fleet started as a process, its modems reached over
// real pseudo-terminals by the engine's modem port, its panels' sessions served by the
// real exchange server run here on a loopback port. A message through any modem
// reaches the panel it names; the panel connects from its own address; the faults come
// to the share of panels asked for; the dump holds every panel's final settings.
#include "sim_fleet.h"
#include "sim_panel.h"

#include "gsm/modem_port.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/server_session.h"
#include "support/identity_image.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using exchange::SessionKind;

QCoro::Task<Outcome> openAndSend(ModemPort& modem, QString path, QString text, QString sim) {
    const PortGate::Entry pass = co_await modem.enter();
    const Outcome opened = co_await modem.open(path);
    if (!opened.done())
        co_return opened;
    co_return co_await modem.sendSms(text, sim, QStringLiteral("+7"));
}

// Sends text through the fleet's modem at path to the panel with SIM number sim.
Outcome sendSms(const QString& path, const QString& text, const QString& sim) {
    ModemPort modem;
    return QCoro::waitFor(openAndSend(modem, path, text, sim));
}

// Reads from fd until what came ends with one of ends, for at most 3 s.
QByteArray readUntil(int fd, const QList<QByteArray>& ends) {
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        for (const QByteArray& end : ends)
            if (got.endsWith(end))
                return got;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
    }
    return got;
}

// One send typed at the modem's port: AT+CMGS, the prompt, the PDU and Ctrl-Z; the
// modem's answer to the PDU.
QByteArray typedSend(const QString& path, const QByteArray& pdu, int length) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "<cannot open>";
    const QByteArray command = "AT+CMGS=" + QByteArray::number(length) + "\r";
    ::write(fd, command.constData(), command.size());
    QByteArray answer = readUntil(fd, {"> "});
    if (answer.endsWith("> ")) {
        const QByteArray body = pdu + "\x1A";
        ::write(fd, body.constData(), body.size());
        answer = readUntil(fd, {"OK\r\n", "ERROR\r\n"});
    }
    ::close(fd);
    return answer;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A quick fleet: a small time scale, so a panel connects within a second (20 to 40 s
// after the message, scaled).
const QStringList kQuick{"--time-scale", "0.02"};

struct Fleet : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    ScriptEffects effects;
    ExchangeServer server{model, effects};
    ServerSession session{model, effects, server};
    QStringList events;
    QStringList installed;

    void SetUp() override {
        ExchangeServer::Limits limits;
        limits.failedLoginDelayMs = 20;
        server.setLimits(limits);
        ASSERT_EQ(server.activate(0, QHostAddress::LocalHost), QString());
        QObject::connect(&server, &ExchangeServer::event,
                         [this](const QString& l) { events << l; });
        QObject::connect(&session, &ServerSession::uploadInstalled,
                         [this](const QString& path) { installed << path; });
    }

    QStringList options(QStringList more = {}) {
        return kQuick + QStringList{"--ftp-port", QString::number(server.port())} + more;
    }
    QString port() const { return QString::number(server.port()); }

    bool waitForServerEnds(int n) {
        return SimPanel::waitFor(
            [&] { return events.count(ExchangeServer::transferEndedText()) >= n; }, 5000);
    }

    // The model shows panel 3 (object 1003, start code 3) as planned, with name: its
    // device file is what the server serves as "Prog.dat".
    QByteArray planPanelThree(const QString& name) {
        const QByteArray planned = panelDeviceFile(home.path(), 1003, 3, name);
        const QString path = device_file::path(home.path(), 3, 1003);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(planned);
        f.close();
        Settings s = model.settings();
        s.objNum = 1003;
        s.startCode = 3;
        model.replace(s);
        // The server serves it as a write waiting for panel 3 would: once.
        exchange::Offer waiting;
        waiting.files = exchange::servedFiles(home.path(), 3, 1003);
        EXPECT_NE(server.offer(waiting), exchange::OfferId(0));
        return planned;
    }
};

TEST_F(Fleet, ReadThroughTheSecondModemMakesPanelThreeUploadFromItsOwnAddress) {
    SimFleet fleet(4, 2, options());
    ASSERT_FALSE(fleet.modem(2).isEmpty());
    EXPECT_EQ(fleet.panelLines().value(2),
              QStringLiteral("panel 3 +79160000003 3_01003 127.1.0.3"));
    session.setKind(SessionKind::Read);

    const Outcome sent = sendSms(fleet.modem(2), QStringLiteral("R127.0.0.1"), "9160000003");
    ASSERT_TRUE(sent.done()) << sent.fullText().toStdString();
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 3 end")))
        << fleet.lines().join('\n').toStdString();
    ASSERT_TRUE(waitForServerEnds(1));

    const QStringList lines = fleet.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("sms 2 +79160000003 R127.0.0.1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("delivered 3 2 R127.0.0.1")));
    EXPECT_EQ(fleet.linesOf(QStringLiteral("gprs 3")),
              QStringList({QStringLiteral("gprs 3 connect 127.0.0.1 %1 from 127.1.0.3").arg(port()),
                           "gprs 3 login OK", "gprs 3 stored Param.dev 1053", "gprs 3 end"}));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^gprs "))).size(), 4)
        << "only panel 3 connects";
    EXPECT_TRUE(events.contains(QStringLiteral("Соединение с 127.1.0.3")))
        << events.join('\n').toStdString();

    // The upload is panel 3's own: installed under its name, its identity in it.
    const QString target = device_file::path(home.path(), 3, 1003);
    EXPECT_EQ(installed, QStringList{target});
    EXPECT_EQ(model.settings().objNum, 1003);
    EXPECT_EQ(model.settings().startCode, 3);
    EXPECT_EQ(model.settings().simCard, QStringLiteral("9160000003"));
    EXPECT_EQ(model.settings().objName, QStringLiteral("Панель 3"));
}

// "W" makes panel 3 fetch and adopt "Prog.dat"; the dump shows it, and every other
// panel's settings as they were.
TEST_F(Fleet, WriteMakesThePanelAdoptProgDatAndTheDumpShowsIt) {
    const QByteArray planned = planPanelThree(QStringLiteral("Планом"));
    const QString dump = home.filePath(QStringLiteral("dump"));
    SimFleet fleet(4, 2, options({"--dump", dump}));
    ASSERT_FALSE(fleet.modem(1).isEmpty());
    session.setKind(SessionKind::Write);

    const Outcome sent = sendSms(fleet.modem(1), QStringLiteral("W127.0.0.1"), "9160000003");
    ASSERT_TRUE(sent.done()) << sent.fullText().toStdString();
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 3 end")))
        << fleet.lines().join('\n').toStdString();
    EXPECT_TRUE(
        fleet.lines().contains(QStringLiteral("gprs 3 fetched Prog.dat %1").arg(planned.size())));
    ASSERT_TRUE(fleet.quit());
    EXPECT_TRUE(
        fleet.lines().contains(QStringLiteral("dumped 4 ") + QDir::toNativeSeparators(dump)));

    const QStringList files = QDir(dump).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"1_01001.dev", "2_01002.dev", "3_01003.dev", "4_01004.dev"}));
    EXPECT_EQ(readFile(QDir(dump).filePath("3_01003.dev")), planned);
    for (int i : {1, 2, 4}) {
        const QString path = QDir(dump).filePath(device_file::fileName(i, 1000 + i));
        const device_file::ReadResult r = device_file::readFirstLine(path);
        SettingsModel other(home.path());
        ASSERT_EQ(image::decodeInto(other, r.firstLine), QString()) << path.toStdString();
        EXPECT_EQ(other.settings().objNum, 1000 + i);
        EXPECT_EQ(other.settings().startCode, i);
        EXPECT_EQ(other.settings().simCard, QStringLiteral("916000000%1").arg(i));
        EXPECT_EQ(other.settings().objName, QStringLiteral("Панель %1").arg(i));
    }
}

TEST_F(Fleet, APanelThatNeverCallsNeverConnects) {
    SimFleet fleet(3, 1, options({"--never", "100"}));
    ASSERT_FALSE(fleet.modem(1).isEmpty());
    for (const QString& line : fleet.panelLines())
        EXPECT_TRUE(line.endsWith(QStringLiteral(" never"))) << line.toStdString();
    session.setKind(SessionKind::Write);

    ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("W127.0.0.1"), "9160000002").done());
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 2 never")));
    runEvents(1200); // longer than a panel on time takes to connect at this scale (0.8 s)
    EXPECT_EQ(fleet.linesOf(QStringLiteral("gprs 2")), QStringList{"gprs 2 never"});
    EXPECT_TRUE(events.filter(QStringLiteral("Соединение")).isEmpty())
        << events.join('\n').toStdString();
}

TEST_F(Fleet, AModemThatFailsEverySendAnswersError) {
    SimFleet fleet(3, 2, options({"--modem-error", "100"}));
    ASSERT_FALSE(fleet.modem(2).isEmpty());
    // "S" to +79160000001, typed as a terminal's user types it: the modem's own words.
    const QByteArray answer = typedSend(fleet.modem(2), "0001000B919761000000F100000153", 14);
    EXPECT_TRUE(answer.endsWith("\r\nERROR\r\n")) << answer.toStdString();
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("error 2 +79160000001")));
    EXPECT_TRUE(fleet.lines().contains(QStringLiteral("sms 2 +79160000001 S")));

    // Nothing reaches the panel. (The engine's modem port passes an "ERROR" over and
    // waits out its limit, which takes longer than this test may.)
    runEvents(300);
    const QStringList lines = fleet.lines();
    EXPECT_TRUE(
        lines.filter(QRegularExpression(QStringLiteral("^(delivered|stored|gprs) "))).isEmpty())
        << lines.join('\n').toStdString();
}

// A command is answered with the panel's status, into the modem that sent it; a
// number of no panel reaches nobody.
TEST_F(Fleet, ACommandIsAnsweredIntoTheModemThatSentIt) {
    SimFleet fleet(2, 2, options());
    ASSERT_FALSE(fleet.modem(2).isEmpty());
    ASSERT_TRUE(sendSms(fleet.modem(2), QStringLiteral("S"), "9160000002").done());
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("stored 2 1 79160000002")))
        << fleet.lines().join('\n').toStdString();
    ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("S"), "9169999999").done());
    EXPECT_TRUE(fleet.waitForLine(QStringLiteral("undelivered 1 +79169999999")));
    EXPECT_TRUE(fleet.linesOf(QStringLiteral("stored 1")).isEmpty());
}

// A wrong password is refused; a cut breaks the panel's first session mid-way and the
// next one goes through.
TEST_F(Fleet, AWrongPasswordIsRefusedAndACutComesOnce) {
    session.setKind(SessionKind::Read);
    {
        SimFleet fleet(1, 1, options({"--wrong-password", "100"}));
        ASSERT_EQ(fleet.panelLines().value(0),
                  QStringLiteral("panel 1 +79160000001 1_01001 127.1.0.1 wrong-password"));
        ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("R127.0.0.1"), "9160000001").done());
        ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 1 end")))
            << fleet.lines().join('\n').toStdString();
        EXPECT_EQ(fleet.linesOf(QStringLiteral("gprs 1")).mid(1),
                  QStringList({"gprs 1 login refused", "gprs 1 end"}));
        ASSERT_TRUE(waitForServerEnds(1));
    }
    SimFleet fleet(1, 1, options({"--cut", "100"}));
    ASSERT_EQ(fleet.panelLines().value(0),
              QStringLiteral("panel 1 +79160000001 1_01001 127.1.0.1 cut"));
    ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("R127.0.0.1"), "9160000001").done());
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 1 cut Param.dev 526")))
        << fleet.lines().join('\n').toStdString();
    ASSERT_TRUE(waitForServerEnds(2));
    EXPECT_TRUE(installed.isEmpty());
    ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("R127.0.0.1"), "9160000001").done());
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 1 stored Param.dev 1053")))
        << fleet.lines().join('\n').toStdString();
    ASSERT_TRUE(waitForServerEnds(3));
    EXPECT_EQ(installed, QStringList{device_file::path(home.path(), 1, 1001)});
}

// With --shared-source every panel comes from one address, and the stranger from it
// too, to every address that a session message named.
TEST_F(Fleet, SharedSourceAndTheStranger) {
    SimFleet fleet(3, 1, options({"--shared-source", "--stranger"}));
    ASSERT_FALSE(fleet.modem(1).isEmpty());
    EXPECT_EQ(fleet.panelLines().value(1),
              QStringLiteral("panel 2 +79160000002 2_01002 127.2.0.1"));
    session.setKind(SessionKind::Read);
    ASSERT_TRUE(sendSms(fleet.modem(1), QStringLiteral("R127.0.0.1"), "9160000002").done());
    ASSERT_TRUE(fleet.waitForLine(QStringLiteral("gprs 2 end")));
    EXPECT_TRUE(fleet.lines().contains(
        QStringLiteral("gprs 2 connect 127.0.0.1 %1 from 127.2.0.1").arg(port())));
    ASSERT_TRUE(fleet.waitForLine(
        QStringLiteral("stranger connect 127.0.0.1 %1 from 127.2.0.1").arg(port())))
        << fleet.lines().join('\n').toStdString();
    EXPECT_TRUE(fleet.waitForLine(QStringLiteral("stranger login OK")));
}

// The faulty panels are the share asked for, the same for the same seed.
TEST(FleetFaults, AShareOfThePanelsChosenFromTheSeed) {
    auto faulty = [](const QString& seed) {
        SimFleet fleet(20, 1, {"--never", "25", "--late", "10", "--seed", seed});
        return fleet.panelLines();
    };
    const QStringList first = faulty(QStringLiteral("7"));
    ASSERT_EQ(first.size(), 20);
    EXPECT_EQ(first.filter(QRegularExpression(QStringLiteral(" never( |$)"))).size(), 5);
    EXPECT_EQ(first.filter(QRegularExpression(QStringLiteral(" late( |$)"))).size(), 2);
    EXPECT_EQ(faulty(QStringLiteral("7")), first);
    EXPECT_NE(faulty(QStringLiteral("8")), first);
}

TEST(FleetFaults, HelpListsTheOptionsAndAWrongOneIsRefused) {
    QProcess help;
    help.start(QStringLiteral(TIRVAL_SIM), {"fleet", "--help"});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--panels", "--modems", "--time-scale", "--seed", "--ftp-port",
                               "--shared-source", "--never", "--late", "--cut", "--wrong-password",
                               "--modem-error", "--stranger", "--dump", "--max-sessions"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    QProcess wrong;
    wrong.start(QStringLiteral(TIRVAL_SIM), {"fleet", "--panels", "0"});
    ASSERT_TRUE(wrong.waitForFinished(5000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("bad value for --panels: 0"));
}

} // namespace
