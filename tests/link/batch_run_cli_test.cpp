// tirval-cli remote batch run and resume against tirval-sim fleet, all as processes over
// real pseudo-terminals and loopback: what each panel holds at the end (the fleet's
// dump) is what the batch's journal says it should, a panel that calls late finds
// nothing on its address, and a batch killed at any moment and resumed ends every row
// once, with no panel written twice but where its row tried twice.
#include "sim_fleet.h"

#include "database/batch_journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "support/free_port.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace {

QString stem(int panel) {
    return device_file::fileName(1 + (panel - 1) % 7, 1000 + panel);
}

struct BatchRunCli : ::testing::Test {
    QTemporaryDir home; // the program folder, the plan, the batch, the dumps
    const quint16 port = freeTestPort();

    QString at(const QString& name) const { return home.filePath(name); }

    QStringList fleetOptions(const QStringList& more) const {
        return QStringList{"--time-scale", "0.02", "--ftp-port", QString::number(port)} + more;
    }

    // The fleet's panels as they start, dumped by a fleet of their own.
    void dumpOriginals(int panels) {
        SimFleet fleet(panels, 1, fleetOptions({"--dump", at("originals")}));
        ASSERT_FALSE(fleet.modem(1).isEmpty());
        ASSERT_TRUE(fleet.quit());
    }

    // The settings of a device file, its date left out.
    std::optional<Settings> settingsOf(const QString& path) const {
        const device_file::ReadResult r = device_file::readFirstLine(path);
        SettingsModel model(home.path());
        if (!r.ok() || !image::decodeInto(model, r.firstLine).isEmpty())
            return std::nullopt;
        Settings s = model.settings();
        s.when.clear();
        return s;
    }

    // A plan of its actions ("R" or "W"), row I for panel I; a write gives the panel its
    // own settings with the object name "Пакет I".
    void writePlan(const QStringList& actions) {
        QByteArray csv = "action,sim,object,start_code,settings,firmware,source\n";
        for (int i = 1; i <= actions.size(); ++i) {
            QString settings;
            if (actions[i - 1] == "W") {
                std::optional<Settings> s = settingsOf(at("originals/" + stem(i)));
                ASSERT_TRUE(s) << stem(i).toStdString();
                s->objName = QStringLiteral("Пакет %1").arg(i);
                const image::EncodeResult e = image::encode(*s, image::todayDateText());
                settings = "planned/" + stem(i);
                ASSERT_TRUE(e.ok());
                ASSERT_EQ(device_file::write(at(settings), e.image), QString());
            }
            csv += QStringLiteral("%1,916000%2,%3,%4,%5,,\n")
                       .arg(actions[i - 1])
                       .arg(i, 4, 10, QLatin1Char('0'))
                       .arg(1000 + i)
                       .arg(1 + (i - 1) % 7)
                       .arg(settings)
                       .toUtf8();
        }
        QFile f(at("plan.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
    }

    QStringList runArgs(const SimFleet& fleet, int modems, const QStringList& callbacks,
                        const QStringList& more) const {
        QStringList args{"remote", "batch", "run", at("plan.csv"), "--batch", at("batch")};
        for (int m = 1; m <= modems; ++m)
            args << "--modem" << fleet.modem(m);
        for (const QString& c : callbacks)
            args << "--callback" << c;
        return args +
               QStringList{"--port",   QString::number(port), "--sms-per-minute", "600", "--folder",
                           home.path()} +
               more;
    }

    void start(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TIRVAL_HOME", home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TIRVAL_CLI), args);
    }
    // Runs tirval-cli to its end, the fleet's lines read meanwhile; its exit code.
    int run(const QStringList& args, int timeoutMs = 50000) {
        QProcess p;
        start(p, args);
        const bool ended =
            SimPanel::waitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
        EXPECT_TRUE(ended) << args.join(' ').toStdString();
        if (!ended) {
            p.kill();
            p.waitForFinished(3000);
        }
        log_ += QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    const QString& log() const { return log_; }

    // What each panel holds is what its row's end says: the plan's settings where a write
    // is done, its own elsewhere.
    void expectDumpAsJournaled(const QList<batch::RowState>& rows) {
        for (const batch::RowState& r : rows) {
            SCOPED_TRACE(stem(r.row).toStdString());
            const std::optional<Settings> now = settingsOf(at("dump/" + stem(r.row)));
            ASSERT_TRUE(now);
            const bool planned = r.action == "W" && r.state == batch::State::Done;
            const std::optional<Settings> expected =
                settingsOf(at((planned ? "planned/" : "originals/") + stem(r.row)));
            ASSERT_TRUE(expected);
            EXPECT_TRUE(*now == *expected)
                << "holds object " << now->objNum << " «" << now->objName.toStdString()
                << "», expected «" << expected->objName.toStdString() << "» (row "
                << batch::stateName(r.state).toStdString() << ")";
        }
    }

private:
    QString log_;
};

// Panel 1 is late and its write times out; panel 2 never calls, so the address's next
// write waits there when panel 1 comes at last: panel 1 must find nothing, not panel 2's
// settings. (A panel on time calls 0.4-0.9 s after its message at this scale; panel 1
// 4.4-4.9 s after, in the hold of 3 to 9 s.)
TEST_F(BatchRunCli, ALatePanelFindsNothingOnItsAddressWhileItIsHeld) {
    dumpOriginals(2);
    writePlan({"W", "W"});
    SimFleet fleet(
        2, 1, fleetOptions({"--late", "50", "--never", "50", "--seed", "2", "--dump", at("dump")}));
    ASSERT_TRUE(fleet.panelLines().value(0).endsWith(" late"));
    ASSERT_TRUE(fleet.panelLines().value(1).endsWith(" never"));

    EXPECT_EQ(
        run(runArgs(fleet, 1, {"127.0.0.2"}, {"--wait", "3", "--hold", "6", "--attempts", "1"})), 1)
        << log().toStdString();
    // Panel 1 did come back, during the hold, and took nothing.
    EXPECT_TRUE(fleet.waitForLineStarting("gprs 1 connect 127.0.0.2 ", 1000))
        << fleet.lines().join('\n').toStdString();
    ASSERT_TRUE(fleet.quit());
    EXPECT_TRUE(fleet.linesOf("gprs 1").filter(QRegularExpression("fetched|adopted")).isEmpty())
        << fleet.lines().join('\n').toStdString();

    const batch::Replay replay = batch::replay(at("batch"));
    ASSERT_EQ(replay.rows.size(), 2);
    for (const batch::RowState& r : replay.rows)
        EXPECT_EQ(r.state, batch::State::Failed) << r.row << " " << r.outcome.toStdString();
    expectDumpAsJournaled(replay.rows);
}

// The run killed at a random moment, the resume killed at another, then resumed to its
// end: every row ends once, as planned (panel 4 never calls: failed; the rest done), a
// panel fetched or uploaded no more often than its row was tried, and the dump agrees.
TEST_F(BatchRunCli, KilledAtRandomAndResumedEveryRowEndsOnceAsPlanned) {
    const int panels = 8;
    dumpOriginals(panels);
    writePlan({"R", "W", "R", "W", "R", "W", "R", "W"});
    SimFleet fleet(panels, 2, fleetOptions({"--never", "13", "--seed", "8", "--dump", at("dump")}));
    ASSERT_TRUE(fleet.panelLines().value(3).endsWith(" never"));
    ASSERT_EQ(fleet.panelLines().filter(" never").size(), 1);

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("kill seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    const QStringList first = runArgs(fleet, 2, {"127.0.0.2", "127.0.0.3"},
                                      {"--wait", "2", "--hold", "2", "--attempts", "4"});
    const QStringList resume{"remote", "batch", "resume", at("batch")};
    for (const QStringList& args : {first, resume}) {
        QProcess p;
        start(p, args);
        const int killAfter = random.bounded(200, 4000);
        SimPanel::waitFor([&] { return p.state() == QProcess::NotRunning; }, killAfter);
        if (p.state() != QProcess::NotRunning) {
            p.kill(); // SIGKILL
            p.waitForFinished(3000);
        }
    }
    EXPECT_EQ(run(resume), 1) << log().toStdString();
    runEvents(300); // the fleet's last lines
    ASSERT_TRUE(fleet.quit());

    // Every line of the journal, across the three processes.
    std::map<int, int> doneLines;
    QFile journal(at("batch/journal.jsonl"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    for (const QByteArray& line : journal.readAll().split('\n')) {
        const std::optional<batch::RowState> r =
            batch::RowState::fromJson(QJsonDocument::fromJson(line).object());
        if (r && r->state == batch::State::Done)
            ++doneLines[r->row];
    }
    const batch::Replay replay = batch::replay(at("batch"));
    ASSERT_EQ(replay.rows.size(), panels);
    for (const batch::RowState& r : replay.rows) {
        SCOPED_TRACE("row " + std::to_string(r.row) + ": " + r.outcome.toStdString());
        EXPECT_EQ(r.state, r.row == 4 ? batch::State::Failed : batch::State::Done);
        EXPECT_EQ(doneLines[r.row], r.state == batch::State::Done ? 1 : 0);
        const QString panel = QStringLiteral("gprs %1").arg(r.row);
        const int transfers =
            fleet.linesOf(panel)
                .filter(QRegularExpression(r.action == "W" ? "^gprs \\d+ fetched Prog\\.dat "
                                                           : "^gprs \\d+ stored "))
                .size();
        EXPECT_LE(transfers, r.attempts) << fleet.linesOf(panel).join('\n').toStdString();
        EXPECT_LE(r.attempts, 4);
    }
    expectDumpAsJournaled(replay.rows);
}

// The largest peak memory of the children waited for so far, in MiB.
double childrenPeakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

// 10,000 rows in one batch, thousands of them in flight: sent through 100 fleet modems
// (to numbers that no panel has, every send confirmed), each waiting 20 s, the run
// killed after 25 s and resumed for 10 s, then status and report of all 10,000. No
// process of these (their peak resident memory, as the kernel counted it for each
// child waited for) reaches 100 MiB.
TEST_F(BatchRunCli, TenThousandRowsHoldUnderAHundredMiB) {
    const int rows = 10000;
    const int modems = 100;
    QByteArray csv = "action,sim,object,start_code,settings,firmware,source\n";
    for (int i = 1; i <= rows; ++i)
        csv += QStringLiteral("R,917%1,%2,%3,,,\n")
                   .arg(i, 7, 10, QLatin1Char('0'))
                   .arg(1 + i % 30000)
                   .arg(1 + i % 7)
                   .toUtf8();
    QFile plan(at("plan.csv"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write(csv);
    plan.close();
    SimFleet fleet(1, modems, fleetOptions({}));
    ASSERT_FALSE(fleet.modem(modems).isEmpty());

    const auto killedAfter = [this](const QStringList& args, int ms) {
        QProcess p;
        start(p, args);
        SimPanel::waitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
        p.kill();
        p.waitForFinished(5000);
    };
    killedAfter(runArgs(fleet, modems, {"127.0.0.2"}, {"--wait", "20", "--attempts", "1"}), 25000);
    const double runPeak = childrenPeakMiB();
    const int sent = int(fleet.linesOf("undelivered").size());
    killedAfter({"remote", "batch", "resume", at("batch")}, 10000);
    const double resumePeak = childrenPeakMiB();
    EXPECT_EQ(run({"remote", "batch", "status", at("batch")}), 1);
    EXPECT_EQ(run({"remote", "batch", "report", at("batch"), "--json"}), 1);
    const batch::Replay replay = batch::replay(at("batch"));
    std::printf("%d SMS in the run, %d in all, %d rows journaled; peak memory: run %.1f MiB, "
                "then resume %.1f MiB, then status and report %.1f MiB\n",
                sent, int(fleet.linesOf("undelivered").size()), int(replay.rows.size()), runPeak,
                resumePeak, childrenPeakMiB());
    EXPECT_GT(sent, 2000) << "thousands of rows in flight";
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and quarantine, not the batch, set the figure there.
    std::printf("memory bound not checked: the programs run under the address sanitizer\n");
#else
    EXPECT_LT(childrenPeakMiB(), 100);
#endif
}

} // namespace
