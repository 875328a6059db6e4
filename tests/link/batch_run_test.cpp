// A batch of remote sessions run by the engine against the virtual fleet: its modems over
// real pseudo-terminals, its panels served by the real exchange server on loopback
// addresses. Every row ends as planned, each modem keeps its rate, the modems take
// turns, a modem that keeps failing is benched, a first stage or a share of failures
// stops new SMS, an upload nobody waits for is kept apart, a written panel is read back.
#include "sim_fleet.h"

#include "gsm/modem_port.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/batch_plan.h"
#include "session/batch_run.h"
#include "session/programmer.h"
#include "support/free_port.h"
#include "support/ftp_fetch.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using batch::State;

// Panel i of the fleet: its SIM number, object number and start code.
QString simOf(int i) {
    return QStringLiteral("916000%1").arg(i, 4, 10, QLatin1Char('0'));
}
int objectOf(int i) {
    return 1000 + i;
}
int codeOf(int i) {
    return 1 + (i - 1) % 7;
}

struct BatchFixture : ::testing::Test {
    QTemporaryDir dir;
    QString programFolder;
    quint16 port = 0;
    std::unique_ptr<SimFleet> fleet;

    void SetUp() override {
        programFolder = QDir(dir.path()).filePath(QStringLiteral("program"));
        QDir().mkpath(QDir(programFolder).filePath(QStringLiteral("Device")));
        port = freeTestPort();
    }
    void startFleet(int panels, int modems, const QStringList& faults = {}) {
        fleet = std::make_unique<SimFleet>(
            panels, modems,
            QStringList{"--time-scale", "0.05", "--ftp-port", QString::number(port), "--dump",
                        QDir(dir.path()).filePath(QStringLiteral("dump"))} +
                faults);
        ASSERT_FALSE(fleet->modem(modems).isEmpty());
    }

    // The settings written to panel i: its own identity, a name of the batch's.
    QString settingsFor(int i) {
        Settings s = SettingsModel::freshSettings(programFolder);
        s.objNum = objectOf(i);
        s.startCode = codeOf(i);
        s.objName = QStringLiteral("Пакет %1").arg(i);
        s.simCard = simOf(i);
        s.apn = QStringLiteral("internet");
        s.arming = Arming::ContactNO; // armed by a contact: no keys to enter
        const image::EncodeResult r = image::encode(s, QStringLiteral("04.01.27"));
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        const QString path = QDir(dir.path()).filePath(QStringLiteral("w%1.dev").arg(i));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.image + "\r\n");
        return path;
    }
    // Panels 1..n, writes for those in writes, reads for the others.
    batch::BatchPlan plan(int n, const std::set<int>& writes = {}) {
        batch::BatchPlan p;
        p.path = QDir(dir.path()).filePath(QStringLiteral("plan.csv"));
        p.folder = dir.path();
        for (int i = 1; i <= n; ++i) {
            batch::PlanRow r;
            r.number = i;
            r.action = writes.count(i) ? batch::Action::Write : batch::Action::Read;
            r.sim = simOf(i);
            r.object = objectOf(i);
            r.startCode = codeOf(i);
            if (writes.count(i))
                r.settingsFile = settingsFor(i);
            r.readable = true;
            p.rows.push_back(r);
        }
        return p;
    }
    batch::RunSettings settings(int modems, int callbacks) {
        batch::RunSettings s;
        s.programFolder = programFolder;
        for (int m = 1; m <= modems; ++m)
            s.modems << fleet->modem(m);
        for (int c = 0; c < callbacks; ++c)
            s.callbacks.append({QStringLiteral("127.0.0.%1").arg(2 + c), QString()});
        s.serverPort = port;
        s.readWait = s.writeWait = s.phaseWait = 5;
        s.hold = 3;
        s.smsPerMinute = 120;
        s.attempts = 1;
        return s;
    }
    QString batchFolder() const { return QDir(dir.path()).filePath(QStringLiteral("batch")); }

    // The settings that panel i of the dump holds.
    Settings dumped(int i) {
        SettingsModel m(programFolder);
        const device_file::ReadResult r = device_file::readFirstLine(
            QDir(QDir(dir.path()).filePath(QStringLiteral("dump")))
                .filePath(QStringLiteral("%1_%2.dev")
                              .arg(codeOf(i))
                              .arg(objectOf(i), 5, 10, QLatin1Char('0'))));
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(image::decodeInto(m, r.firstLine), QString());
        return m.settings();
    }
};

struct Ran {
    bool allDone = false;
    QList<batch::RowState> rows;
    QString stopReason;
    QStringList lines;
    QStringList unclaimed;
    // Each SMS as its row was marked sent: the modem and the time, in order.
    std::vector<std::pair<QString, qint64>> sends;
};

Ran runBatch(const QString& programFolder, const QString& folder, const batch::BatchPlan& plan,
             const batch::RunSettings& s, std::function<void(batch::BatchRun&)> during = {}) {
    SettingsModel model(programFolder);
    ScriptEffects effects;
    Programmer programmer(model, effects);
    batch::BatchRun& b = programmer.batch();
    Ran out;
    EXPECT_EQ(b.create(folder, plan, {}, s), QString());
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&b, &batch::BatchRun::line, [&out](const QString& l) { out.lines << l; });
    QObject::connect(&b, &batch::BatchRun::rowChanged, [&](int i) {
        const batch::RowState& r = b.rows()[i];
        if (r.state == State::Sent)
            out.sends.emplace_back(r.modem, clock.elapsed());
    });
    if (during)
        during(b);
    out.allDone = QCoro::waitFor(b.run());
    out.rows = b.rows();
    out.stopReason = b.stopReason();
    out.unclaimed = b.unclaimed();
    programmer.server().deactivate();
    return out;
}

std::map<State, int> countsOf(const QList<batch::RowState>& rows) {
    std::map<State, int> c;
    for (const batch::RowState& r : rows)
        ++c[r.state];
    return c;
}

TEST_F(BatchFixture, ReadsAndWritesEndAsPlannedAndTheModemsTakeTurnsAtTheirRate) {
    startFleet(12, 2);
    const std::set<int> writes{2, 4, 5, 8, 11};
    batch::RunSettings s = settings(2, 2);
    s.canary = 3;
    const Ran run = runBatch(programFolder, batchFolder(), plan(12, writes), s);
    EXPECT_TRUE(run.allDone) << run.lines.join('\n').toStdString();
    ASSERT_TRUE(fleet->quit());
    EXPECT_TRUE(
        run.lines.contains(QStringLiteral("Первый этап (3 строк) прошёл, пакет продолжается")));
    for (int i = 1; i <= 12; ++i) {
        const batch::RowState& r = run.rows[i - 1];
        EXPECT_EQ(r.state, State::Done) << i << " " << r.outcome.toStdString();
        EXPECT_EQ(r.attempts, 1) << i;
        // What each panel holds is what was planned for it, and no other's.
        EXPECT_EQ(dumped(i).objName, writes.count(i) ? QStringLiteral("Пакет %1").arg(i)
                                                     : QStringLiteral("Панель %1").arg(i))
            << i;
        if (!writes.count(i)) {
            EXPECT_TRUE(QFileInfo::exists(r.deviceFile)) << i;
        }
    }
    // The modems in turn, each never two SMS closer than 60/120 s but for its first two.
    ASSERT_EQ(run.sends.size(), 12u);
    std::map<QString, std::vector<qint64>> byModem;
    for (std::size_t k = 0; k < run.sends.size(); ++k)
        byModem[run.sends[k].first].push_back(run.sends[k].second);
    ASSERT_EQ(byModem.size(), 2u);
    for (const auto& [modem, times] : byModem) {
        EXPECT_GE(times.size(), 5u) << modem.toStdString();
        for (std::size_t k = 2; k < times.size(); ++k)
            EXPECT_GE(times[k] - times[k - 1], 480) << modem.toStdString() << " " << k;
    }
}

TEST_F(BatchFixture, AFirstStageOrAShareOfFailuresStopsNewSms) {
    const struct {
        int canary;
        double maxFailures;
        int sent; // rows given an SMS before the run stopped
        const char* reason;
    } cases[] = {
        {2, -1, 2, "Первый этап (2 строк) завершился с ошибками: пакет остановлен"},
        {0, 50, 10, "Доля неудач 100% выше предела 50%: новые SMS не посылаются"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QTemporaryDir own;
        startFleet(14, 1, {"--never", "100"});
        batch::RunSettings s = settings(1, 4);
        s.smsPerMinute = 60; // each wait ends before the next SMS
        s.readWait = 0.5;
        s.canary = c.canary;
        s.maxFailures = c.maxFailures;
        const Ran run = runBatch(programFolder, QDir(own.path()).filePath("batch"), plan(14), s);
        EXPECT_FALSE(run.allDone);
        EXPECT_EQ(run.stopReason, QString::fromUtf8(c.reason));
        const std::map<State, int> counts = countsOf(run.rows);
        // The rows sent failed; the rest were never sent. A wait that ended as the limit
        // was reached may have let one more SMS go.
        const int failed = counts.count(State::Failed) ? counts.at(State::Failed) : 0;
        EXPECT_GE(failed, c.sent);
        EXPECT_LE(failed, c.sent + 1);
        EXPECT_EQ(counts.count(State::Waiting) ? counts.at(State::Waiting) : 0, 14 - failed);
        EXPECT_EQ(int(run.sends.size()), failed);
    }
}

TEST_F(BatchFixture, AModemThatFailsThreeSendsInARowIsBenched) {
    startFleet(8, 2, {"--modem-error", "100"});
    batch::RunSettings s = settings(2, 1);
    s.smsPerMinute = 600;
    s.attempts = 5;
    const Ran run = runBatch(programFolder, batchFolder(), plan(8), s);
    EXPECT_FALSE(run.allDone);
    EXPECT_EQ(run.stopReason,
              QStringLiteral("Ни один модем не может посылать SMS: пакет остановлен"));
    // Three sends each, then no more.
    ASSERT_TRUE(fleet->quit());
    EXPECT_EQ(fleet->linesOf(QStringLiteral("error 1")).size(), 3);
    EXPECT_EQ(fleet->linesOf(QStringLiteral("error 2")).size(), 3);
    EXPECT_EQ(run.sends.size(), 6u);
    for (const batch::RowState& r : run.rows)
        EXPECT_FALSE(r.state == State::Done || r.state == State::Sent) << r.row;
}

TEST_F(BatchFixture, AnUploadNobodyWaitsForIsKeptApartAndAWrittenPanelIsReadBack) {
    startFleet(3, 2);
    batch::RunSettings s = settings(1, 1); // the second modem is the stranger's
    s.verify = true;
    const QString other = fleet->modem(2);
    ModemPort stranger;
    const Ran run = runBatch(programFolder, batchFolder(), plan(2, {2}), s, [&](batch::BatchRun&) {
        // Panel 3, which no row names, is told to upload as the batch starts.
        QTimer::singleShot(0, [&stranger, other] {
            [](ModemPort* m, QString path) -> QCoro::Task<> {
                const PortGate::Entry pass = co_await m->enter();
                co_await m->open(path);
                co_await m->sendSms(QStringLiteral("R127.0.0.2"), simOf(3), QStringLiteral("+7"));
            }(&stranger, other);
        });
    });
    EXPECT_TRUE(run.allDone) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.rows[1].outcome, QStringLiteral("Запись по GPRS завершена; проверка совпала"));
    EXPECT_EQ(run.rows[1].attempts, 2); // the write, then the read that checked it
    ASSERT_EQ(run.unclaimed.size(), 1);
    EXPECT_TRUE(run.unclaimed[0].endsWith(QStringLiteral("_3_01003.dev")))
        << run.unclaimed[0].toStdString();
    // Nothing of panel 3 was installed among the batch's panels.
    EXPECT_FALSE(
        QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("Device/3_01003.dev"))));
}

// A stranger who fetches a write's file first on the shared address cannot be told from
// the panel; the panel that comes after it must find nothing there, not the next row's file.
TEST_F(BatchFixture, AfterAStrangersFetchThePanelFindsNoOtherPanelsSettings) {
    startFleet(4, 1, {"--stranger"});
    batch::RunSettings s = settings(1, 1);
    s.readWait = s.writeWait = s.phaseWait = 3;
    s.hold = 1;
    const Ran run = runBatch(programFolder, batchFolder(), plan(4, {1, 2, 3, 4}), s);
    ASSERT_TRUE(fleet->quit());
    int contested = 0;
    for (int i = 1; i <= 4; ++i) {
        const batch::RowState& r = run.rows[i - 1];
        EXPECT_TRUE(r.state == State::Done || r.state == State::Contested)
            << i << " " << r.outcome.toStdString();
        contested += r.state == State::Contested;
        // Its own settings, planned or as it was; never another row's.
        const QString name = dumped(i).objName;
        EXPECT_TRUE(name == QStringLiteral("Пакет %1").arg(i) ||
                    name == QStringLiteral("Панель %1").arg(i))
            << i << " holds " << name.toStdString();
        if (r.state == State::Done) {
            EXPECT_EQ(name, QStringLiteral("Пакет %1").arg(i)) << i;
        }
    }
    // The stranger comes every half second or so, before most panels.
    EXPECT_GT(contested, 0);
}

// Another party fetches the first row's file while its panel is still on its way, then
// fetches again and contests the row: the address still waits for that panel, which finds
// nothing there, not the second row's file.
TEST_F(BatchFixture, AContestedWritesAddressStaysHeldUntilItsPanelIsPast) {
    startFleet(2, 1);
    batch::RunSettings s = settings(1, 1);
    s.readWait = s.writeWait = s.phaseWait = 4;
    s.hold = 1;
    std::vector<Fetch> taken;
    const quint16 serverPort = port;
    const Ran run =
        runBatch(programFolder, batchFolder(), plan(2, {1, 2}), s, [&](batch::BatchRun& b) {
            QObject::connect(&b, &batch::BatchRun::rowChanged, &b, [&, serverPort](int i) {
                if (i != 0 || b.rows()[0].state != State::Sent || !taken.empty())
                    return;
                // After the SMS has gone, before the panel can have come.
                QTimer::singleShot(1000, &b, [&taken, serverPort] {
                    for (int k = 0; k < 2; ++k)
                        taken.push_back(fetch(QStringLiteral("127.4.0.1"),
                                              QStringLiteral("127.0.0.2"), serverPort, "Prog.dat"));
                });
            });
        });
    ASSERT_TRUE(fleet->quit());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].bytes.has_value()) << taken[0].refusal.toStdString();
    EXPECT_FALSE(taken[1].bytes.has_value());
    EXPECT_EQ(run.rows[0].state, State::Contested) << run.rows[0].outcome.toStdString();
    EXPECT_EQ(dumped(1).objName, QStringLiteral("Панель 1")); // it took nothing
    EXPECT_EQ(run.rows[1].state, State::Done) << run.rows[1].outcome.toStdString();
    EXPECT_EQ(dumped(2).objName, QStringLiteral("Пакет 2"));
}

} // namespace
