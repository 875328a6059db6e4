// The remote sessions end to end: the engine's read, write and firmware update against
// tirval-sim's modem, whose panel connects over GPRS to the real exchange server on
// loopback; the checks before them, a failed SMS, time-outs, strangers on the server.
#include "common/countdown.h"
#include "database/journal.h"
#include "exchange/exchange_rules.h"
#include "gsm/modem_port.h"
#include "image/device_file.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/remote_session.h"
#include "session/settings_write.h"
#include "sim_modem.h"
#include "support/free_port.h"
#include "support/intel_hex.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using R = RemoteOutcome::Kind;

// Firmware of 1 KiB: 64 records of 16 bytes.
QByteArray firmwareHex() {
    QByteArray hex;
    for (int a = 0; a < 1024; a += 16) {
        QByteArray data;
        for (int i = 0; i < 16; ++i)
            data.append(char((a + i) * 7));
        hex += hexRecord(a, data);
    }
    return hex + ":00000001FF\r\n";
}

QCoro::Task<Outcome> openModem(ModemPort& modem, QString path) {
    const PortGate::Entry pass = co_await modem.enter(ModemPort::Opening);
    co_return co_await modem.open(path);
}

class RemoteSession : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScriptEffects effects;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<ExchangeServer> server;
    std::unique_ptr<SimModem> sim;
    ModemPort modem;
    std::unique_ptr<RemoteSessions> sessions;

    void SetUp() override {
        effects.defaultAnswer = true;
        model = std::make_unique<SettingsModel>(home.path());
        Settings& s = model->data();
        s.apn = QStringLiteral("internet");
        s.simCard = QStringLiteral("9161234567");
        s.country = QStringLiteral("+7");
        s.objNum = 1234;
        s.startCode = 2;
        // Settings that the checks before writing let through.
        s.objName = QStringLiteral("Склад 3");
        s.ipAddr[0] = QStringLiteral("10.1.2.3");
        s.keys[0] = QStringLiteral("E500000001B81C01");
        model->notifyChanged();
        server = std::make_unique<ExchangeServer>(*model, effects);
        ASSERT_EQ(server->activate(freeTestPort(), QHostAddress::LocalHost), QString());
        sessions = std::make_unique<RemoteSessions>(*model, effects, *server, modem);
        RemoteSessions::Timing t;
        t.readMs = t.writeMs = t.phaseMs = 15'000;
        t.restartPauseMs = 200;
        sessions->setTiming(t);
    }
    void TearDown() override {
        sessions.reset();
        modem.close();
    }
    // The modem and its panel, whose GPRS side reaches the server.
    void startSim(QStringList options = {}) {
        options << QStringLiteral("--ftp-port") << QString::number(server->port())
                << QStringLiteral("--reply-delay") << QStringLiteral("0");
        sim = std::make_unique<SimModem>(options);
        ASSERT_FALSE(sim->path().isEmpty());
        const Outcome opened = QCoro::waitFor(openModem(modem, sim->path()));
        ASSERT_TRUE(opened.done()) << opened.fullText().toStdString();
    }
    void shortWaits(int ms) {
        RemoteSessions::Timing t;
        t.readMs = t.writeMs = t.phaseMs = ms;
        t.restartPauseMs = 200;
        sessions->setTiming(t);
    }
    RemoteSessions::Call call(const QString& hex = QString()) const {
        RemoteSessions::Call c;
        c.address = QStringLiteral("127.0.0.1");
        c.hexFile = hex;
        return c;
    }
    QString deviceFile() const {
        return device_file::path(home.path(), model->settings().startCode,
                                 model->settings().objNum);
    }
    QString firmwareImage() const { return exchange::firmwareFile(home.path()); }
    // The panel's journal, a record a line: "road: outcome".
    QStringList journalLines() const {
        const Settings& s = model->settings();
        const journal::History h =
            journal::read(journal::path(device_file::folder(home.path()), s.startCode, s.objNum));
        QStringList out;
        for (const QJsonObject& r : h.records)
            out << r["road"].toString() + ": " + r["outcome"].toString();
        return out;
    }
    QString hexFile() {
        QDir(home.path()).mkpath(QStringLiteral("Firmware"));
        const QString path = QDir(home.path()).filePath(QStringLiteral("Firmware/new.hex"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firmwareHex());
        return path;
    }
    bool simSaid(const QString& prefix) {
        const QRegularExpression line(QLatin1Char('^') + QRegularExpression::escape(prefix));
        return SimPanel::waitFor([&] { return !sim->lines().filter(line).isEmpty(); }, 3000);
    }
    QStringList simSms() { return sim->lines().filter(QRegularExpression("^sms ")); }

    // A session whose wait is cancelled, as the window's "Отмена" does, once the wait has
    // been shown for afterMs: what its countdown showed last, and how long the session
    // took to end after the cancel.
    struct Cancelled {
        RemoteOutcome o;
        QString line;
        int elapsedMs = 0;
        int limitMs = 0;
        qint64 endMs = -1;
        bool runningAfter = true;
    };
    Cancelled cancelAfter(const std::function<QCoro::Task<RemoteOutcome>()>& run, int afterMs,
                          const std::function<void()>& beforeCancel = {}) {
        Cancelled c;
        Countdown& countdown = sessions->countdown();
        QObject watch;
        QObject::connect(&countdown, &Countdown::shown, &watch,
                         [&c](const QString& line, int elapsed, int limit) {
                             c.line = line;
                             c.elapsedMs = elapsed;
                             c.limitMs = limit;
                         });
        QElapsedTimer shown, sinceCancel;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &watch, [&] {
            if (!countdown.running() || sinceCancel.isValid())
                return;
            if (!shown.isValid())
                shown.start();
            if (shown.elapsed() < afterMs)
                return;
            if (beforeCancel)
                beforeCancel();
            sinceCancel.start();
            countdown.cancel();
        });
        poll.start(20);
        c.o = QCoro::waitFor(run());
        c.endMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        c.runningAfter = countdown.running();
        return c;
    }
};

TEST_F(RemoteSession, ChecksComeInTheirOrderAndNothingIsSent) {
    // Empty access point and no modem port: only the first refusal is shown.
    model->data().apn.clear();
    EXPECT_EQ(QCoro::waitFor(sessions->write(call())).kind, R::Refused);
    EXPECT_EQ(effects.errors(), QStringList{"error: Не указан APN, программирование невозможно"});
    EXPECT_EQ(effects.pointed, QStringList{"APN"});

    model->data().apn = QStringLiteral("internet");
    struct Case {
        const char* sim;
        const char* address;
        bool modemOpen;
        const char* error;
        const char* control;
    } cases[] = {
        {"9161234567", "127.0.0.1", false, "Не открыт порт модема", "Port_M"},
        {"916123456", "127.0.0.1", true, "Ошибка в номере SIM-карты объекта", "SimCard"},
        {"", "127.0.0.1", true, "Ошибка в номере SIM-карты объекта", "SimCard"},
        {"9161234567", "", true, "Некорректный IP-адрес программатора", "IP_Remote"},
        {"9161234567", "127.0.0.256", true, "Некорректный IP-адрес программатора", "IP_Remote"},
    };
    for (const Case& c : cases) {
        if (c.modemOpen && !modem.isOpen())
            startSim();
        effects.shown.clear();
        effects.pointed.clear();
        model->data().simCard = QString::fromUtf8(c.sim);
        RemoteSessions::Call k = call();
        k.address = QString::fromUtf8(c.address);
        EXPECT_EQ(QCoro::waitFor(sessions->read(k)).kind, R::Refused) << c.error;
        EXPECT_EQ(effects.errors(), QStringList{QStringLiteral("error: ") + c.error});
        EXPECT_EQ(effects.pointed, QStringList{QString::fromUtf8(c.control)});
    }
    EXPECT_FALSE(QFile::exists(deviceFile()));
    EXPECT_EQ(sessions->serverSession().kind(), exchange::SessionKind::None);
    EXPECT_TRUE(simSms().isEmpty());
}

TEST_F(RemoteSession, WriteDeliversTheSettingsAndKeepsTheAddress) {
    startSim();
    // Any dotted address will do, not only the computer's own: it goes into the SMS.
    const RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    ASSERT_EQ(o.kind, R::Done) << effects.shown.join('\n').toStdString();
    EXPECT_EQ(o.deviceFile, deviceFile());
    EXPECT_EQ(simSms(), QStringList{"sms +79161234567 W127.0.0.1"});
    const device_file::ReadResult saved = device_file::readFirstLine(deviceFile());
    ASSERT_TRUE(saved.ok());
    // The panel took exactly what the device file holds.
    EXPECT_TRUE(simSaid(
        QStringLiteral("gprs adopted %1 %2")
            .arg(saved.firstLine.size())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(saved.firstLine, QCryptographicHash::Sha1).toHex()))))
        << sim->lines().join('\n').toStdString();
    // The server's end of the connection, then the session's own line.
    EXPECT_EQ(effects.shown.mid(effects.shown.size() - 2),
              (QStringList{"info: Передача завершена", "info: Запись по GPRS завершена"}));
    EXPECT_TRUE(effects.shown.contains("info: Запись параметров. Ожидание соединения..."));
    EXPECT_EQ(journalLines(), QStringList{"Дистанционно: Запись по GPRS завершена"});
    const QString ini = QDir(home.path()).filePath("MyIPAddr.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("MyIPAddress=127.0.0.1"));
}

TEST_F(RemoteSession, ReadInstallsWhatThePanelUploads) {
    startSim();
    const RemoteOutcome o = QCoro::waitFor(sessions->read(call()));
    ASSERT_EQ(o.kind, R::Done) << effects.shown.join('\n').toStdString();
    EXPECT_EQ(simSms(), QStringList{"sms +79161234567 R127.0.0.1"});
    // The panel of the simulator is object 2024, start code 3.
    EXPECT_EQ(model->settings().objNum, 2024);
    EXPECT_EQ(model->settings().startCode, 3);
    EXPECT_EQ(o.deviceFile, deviceFile());
    EXPECT_TRUE(QFile::exists(o.deviceFile));
    EXPECT_EQ(effects.shown.last(), "info: Чтение по GPRS завершено: 3_02024.dev");
}

TEST_F(RemoteSession, UpdateDeliversFirmwareThenSettingsInRevisionOne) {
    startSim();
    const QString hex = hexFile();
    const RemoteOutcome o = QCoro::waitFor(sessions->updateFirmware(call(hex)));
    ASSERT_EQ(o.kind, R::Done) << effects.shown.join('\n').toStdString();
    EXPECT_EQ(simSms(), QStringList{"sms +79161234567 P127.0.0.1"});
    EXPECT_TRUE(simSaid("gprs fetched Firmware.fmw 1024")) << sim->lines().join('\n').toStdString();
    EXPECT_TRUE(simSaid("gprs adopted 1051"));
    EXPECT_EQ(model->settings().layoutRevision, 1);
    EXPECT_EQ(model->settings().version, "V05.01");
    EXPECT_FALSE(QFile::exists(firmwareImage()));
    const QStringList infos = effects.shown.filter(QRegularExpression("^info: Запись"));
    EXPECT_EQ(infos, (QStringList{"info: Запись программы во FLASH...",
                                  "info: Запись параметров в EEPROM..."}));
    EXPECT_EQ(effects.shown.last(), "info: Обновление прошивки завершено");
    EXPECT_EQ(journalLines(), QStringList{"Обновление прошивки: Обновление прошивки завершено"});
}

// An update that goes no further than its HEX file: without one it says so and touches
// nothing; a wrong checksum or a file that is no HEX stops it before any SMS, the device
// file rewritten in revision 1 all the same, and the journal keeps what it said.
TEST_F(RemoteSession, AnUpdateWhoseFirmwareCannotBeBuiltSendsNothing) {
    startSim();
    model->data().layoutRevision = 0;
    model->notifyChanged();
    EXPECT_EQ(QCoro::waitFor(sessions->updateFirmware(call())).kind, R::NoFirmware);
    EXPECT_EQ(effects.shown.last(), "info: Выберите файл прошивки");
    EXPECT_FALSE(QFile::exists(deviceFile()));
    EXPECT_EQ(model->settings().layoutRevision, 0);

    QDir(home.path()).mkpath(QStringLiteral("Firmware"));
    const struct {
        const char* name;
        QByteArray text;
        R kind;
        const char* journal;
    } cases[] = {
        {"bad.hex", ":10000000000102030405060708090A0B0C0D0E0F79\r\n:00000001FF\r\n",
         R::ChecksumError, "Обновление прошивки: CheckSum Error"},
        {"text.hex", "not a hex file\r\n", R::BadFirmware, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString hex = QDir(home.path()).filePath(QStringLiteral("Firmware/") + c.name);
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        const RemoteOutcome o = QCoro::waitFor(sessions->updateFirmware(call(hex)));
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_TRUE(simSms().isEmpty());
        EXPECT_FALSE(QFile::exists(firmwareImage()));
        const device_file::ReadResult saved = device_file::readFirstLine(deviceFile());
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.firstLine.size(), 1051) << "rewritten in revision 1";
        if (c.journal) {
            EXPECT_EQ(journalLines().last(), QString::fromUtf8(c.journal));
        }
    }
    EXPECT_EQ(journalLines().size(), 2) << journalLines().join('\n').toStdString();
}

TEST_F(RemoteSession, TimeOutsAndAFailedSmsSayWhatTheyLeave) {
    startSim({"--gprs-never"});
    shortWaits(600);
    const QString hex = hexFile();

    RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::TimedOut);
    EXPECT_EQ(effects.shown.last(), "info: Время ожидания истекло");
    EXPECT_TRUE(QFile::exists(deviceFile()));

    const quint16 port = server->port();
    o = QCoro::waitFor(sessions->read(call()));
    EXPECT_EQ(o.kind, R::TimedOut);
    EXPECT_EQ(effects.shown.last(), "info: Время ожидания истекло");
    EXPECT_TRUE(server->isActive()) << "the server listens again after a read's time-out";
    EXPECT_EQ(server->port(), port);

    o = QCoro::waitFor(sessions->updateFirmware(call(hex)));
    EXPECT_EQ(o.kind, R::TimedOut);
    EXPECT_TRUE(QFile::exists(firmwareImage())) << "stays until the next update replaces it";

    // The modem refuses the message: the device file is written all the same, the
    // firmware image is not left behind.
    sim.reset();
    startSim({"--no-prompt"});
    QFile::remove(deviceFile());
    effects.shown.clear();
    o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::SmsFailed);
    EXPECT_EQ(effects.shown.last(), "info: Ошибка посылки SMS");
    EXPECT_TRUE(QFile::exists(deviceFile()));
    o = QCoro::waitFor(sessions->updateFirmware(call(hex)));
    EXPECT_EQ(o.kind, R::SmsFailed);
    EXPECT_FALSE(QFile::exists(firmwareImage()));
    // Each of them rewrote the device file, so each is journaled as it ended.
    EXPECT_EQ(journalLines(), (QStringList{"Дистанционно: Время ожидания истекло",
                                           "Обновление прошивки: Время ожидания истекло",
                                           "Дистанционно: Ошибка посылки SMS",
                                           "Обновление прошивки: Ошибка посылки SMS"}));
}

// A write whose message never left has rewritten the device file all the same: its
// journal keeps it, with what it changed against the file before, so that the next
// write's changes are not told against settings that the panel never got.
TEST_F(RemoteSession, AWriteWhoseSmsFailedIsJournaledWithItsChanges) {
    startSim({"--no-prompt"});
    ASSERT_TRUE(device_file::write(deviceFile(), settings_write::prepare(*model).bytes).isEmpty());
    model->data().objName = QStringLiteral("Склад 4");
    model->notifyChanged();
    EXPECT_EQ(QCoro::waitFor(sessions->write(call())).kind, R::SmsFailed);
    const Settings& s = model->settings();
    const journal::History h =
        journal::read(journal::path(device_file::folder(home.path()), s.startCode, s.objNum));
    ASSERT_EQ(h.records.size(), 1);
    const QStringList lines = journal::lines(h.records[0]);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("\tДистанционно\tОшибка посылки SMS")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\tСклад 3\tСклад 4")) << lines[1].toStdString();
}

// "Отмена" ends the wait at once and leaves the files and the server as a time-out
// would: a read's server drops what it holds and listens again on its port, a write
// keeps its device file, an update its firmware image. The wait meanwhile shows its
// share and the panel's number.
TEST_F(RemoteSession, ACancelEndsTheWaitAsATimeOutWouldWithoutItsLine) {
    startSim({"--gprs-never"});
    shortWaits(20'000);
    // Without a session a cancel is nothing, not even for the next session.
    sessions->cancel();
    const quint16 port = server->port();
    QTcpSocket stranger;
    const auto holdAConnection = [&] {
        stranger.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(stranger.waitForConnected(3000));
    };
    const QString hex = hexFile();
    struct Case {
        const char* name;
        std::function<QCoro::Task<RemoteOutcome>()> run;
        int afterMs;
        const char* awaited;
        std::function<void()> beforeCancel;
    } cases[] = {
        {"read", [&] { return sessions->read(call()); }, 3000,
         "Чтение параметров. Ожидание панели 9161234567: осталось ", holdAConnection},
        {"write",
         [&] { return sessions->write(call()); },
         1200,
         "Запись параметров. Ожидание панели 9161234567: осталось ",
         {}},
        {"update",
         [&] { return sessions->updateFirmware(call(hex)); },
         1200,
         "Запись программы во FLASH. Ожидание панели 9161234567: осталось ",
         {}},
    };
    for (const Case& k : cases) {
        effects.shown.clear();
        const Cancelled c = cancelAfter(k.run, k.afterMs, k.beforeCancel);
        EXPECT_EQ(c.o.kind, R::Cancelled) << k.name;
        EXPECT_GE(c.endMs, 0) << k.name;
        EXPECT_LT(c.endMs, 1000) << k.name;
        EXPECT_FALSE(c.runningAfter) << k.name;
        EXPECT_TRUE(c.line.startsWith(QString::fromUtf8(k.awaited))) << c.line.toStdString();
        EXPECT_GE(c.elapsedMs, k.afterMs - 1000) << k.name;
        EXPECT_EQ(c.limitMs, 20'000) << k.name;
        EXPECT_EQ(effects.shown.last(), "info: Ожидание отменено") << k.name;
        EXPECT_FALSE(effects.shown.contains("info: Время ожидания истекло")) << k.name;
        EXPECT_EQ(effects.errors(), QStringList()) << k.name;
    }
    EXPECT_TRUE(server->isActive());
    EXPECT_EQ(server->port(), port);
    EXPECT_TRUE(SimPanel::waitFor(
        [&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 3000))
        << "the read's server dropped what it held";
    EXPECT_TRUE(QFile::exists(deviceFile()));
    EXPECT_TRUE(QFile::exists(firmwareImage()));
}

// A cancel that comes while the SMS is still going out ends the wait as it begins.
TEST_F(RemoteSession, ACancelBeforeTheWaitEndsItAsItBegins) {
    startSim({"--gprs-never", "--sent-delay", "1500"});
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(300, [this] {
        ASSERT_FALSE(sessions->countdown().running());
        sessions->cancel();
    });
    const RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::Cancelled);
    EXPECT_LT(clock.elapsed(), 1500 + 1500);
    EXPECT_TRUE(QFile::exists(deviceFile()));
    EXPECT_EQ(effects.shown.last(), "info: Ожидание отменено");
}

TEST_F(RemoteSession, AStrangersConnectionDoesNotEndTheWait) {
    startSim({"--wrong-password"});
    shortWaits(3000);
    QElapsedTimer clock;
    clock.start();
    // Someone else connects and leaves while the write waits.
    QTimer::singleShot(300, [this] {
        auto* s = new QTcpSocket;
        s->connectToHost(QHostAddress::LocalHost, server->port());
        QTimer::singleShot(300, s, [s] {
            s->abort();
            s->deleteLater();
        });
    });
    const RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::TimedOut) << effects.shown.join('\n').toStdString();
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_TRUE(simSaid("gprs login refused")) << sim->lines().join('\n').toStdString();
    // Each connection's end still shows as the server shows it.
    EXPECT_TRUE(effects.shown.contains("info: Передача завершена"));
}

TEST_F(RemoteSession, ClosingEndsTheWaitAtOnce) {
    startSim({"--gprs-never"});
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(300, [this] { sessions->stop(); });
    const RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::Stopped);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(effects.shown.last(), "info: Запись параметров. Ожидание соединения...");
}

// The waits a session keeps unless told otherwise: a read 150 s, a write 120 s, and
// each phase of an update 120 s.
TEST(RemoteSessionTiming, DefaultWaits) {
    const RemoteSessions::Timing t;
    EXPECT_EQ(t.readMs, 150'000);
    EXPECT_EQ(t.writeMs, 120'000);
    EXPECT_EQ(t.phaseMs, 120'000);
}

TEST_F(RemoteSession, EachSessionWaitsItsOwnLimit) {
    startSim({"--gprs-never"});
    RemoteSessions::Timing t;
    t.readMs = 2400;
    t.writeMs = 1200;
    t.phaseMs = 600;
    t.restartPauseMs = 200;
    sessions->setTiming(t);
    const QString hex = hexFile();
    struct Case {
        const char* name;
        std::function<QCoro::Task<RemoteOutcome>()> run;
        int limitMs;
    } cases[] = {
        {"read", [&] { return sessions->read(call()); }, t.readMs},
        {"write", [&] { return sessions->write(call()); }, t.writeMs},
        {"update", [&] { return sessions->updateFirmware(call(hex)); }, t.phaseMs},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(QCoro::waitFor(c.run()).kind, R::TimedOut) << c.name;
        // The SMS takes a little of it; the next longer limit is twice as long.
        EXPECT_GE(clock.elapsed(), c.limitMs) << c.name;
        EXPECT_LT(clock.elapsed(), 2 * c.limitMs) << c.name;
    }
}

// A panel quicker than the modem: its transfer ends before the modem confirms the SMS,
// and the session is complete all the same, without waiting out its limit.
TEST_F(RemoteSession, APanelDoneBeforeTheModemConfirmsCompletesTheSession) {
    startSim({"--sent-delay", "2500"});
    shortWaits(3000);
    QElapsedTimer clock;
    clock.start();
    const RemoteOutcome o = QCoro::waitFor(sessions->write(call()));
    EXPECT_EQ(o.kind, R::Done) << effects.shown.join('\n').toStdString();
    EXPECT_LT(clock.elapsed(), 2500 + 2500);
    EXPECT_TRUE(simSaid("gprs adopted")) << sim->lines().join('\n').toStdString();
    EXPECT_TRUE(effects.shown.contains("info: Передача завершена"));
}

} // namespace
