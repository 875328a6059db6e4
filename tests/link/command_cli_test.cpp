// tirval-cli command against tirval-sim modem: the command as its SMS, the status
// printed, and the refusals with their exit codes.
#include "sim_modem.h"
#include "support/cli_run.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the command line tool and checks its exit code, its two output streams and the lines logged
// by the simulated modem. The status goes to standard output, progress and errors to standard
// error. Code 0 means a status was received, 1 a command that failed or was refused for its SIM
// number, and 2 a usage error.
CliRun cli(const QStringList& args) {
    return runCliInFreshHome(args);
}

TEST(CommandCli, TheCommandGoesOutAndTheStatusIsPrinted) {
    // The panel answers as 1002 while the command names 1001. The mismatch only adds a line to
    // standard error: the code stays 0 and the status is still printed.
    SimModem sim({"--reply-delay", "200", "--object", "1002"});
    const CliRun r = cli({"command", sim.path(), "7", "--sim", "9161234567", "--object", "1001"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(sim.lines().contains(QStringLiteral("sms +79161234567 7")));
    EXPECT_TRUE(r.out.startsWith("Поставлен на охрану\nПоставлен пользователем 5\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("\nV 05.00\n"));
    EXPECT_EQ(r.err, QStringLiteral("Посылка команды...\nОжидание приема статуса...\nНомер "
                                    "прибора 1002 не совпадает с номером объекта 1001\n"));

    const CliRun json = cli({"command", sim.path(), "320", "--sim", "9161234567", "--json"});
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(json.out).object()["DeviceNumber"].toInt(), 1002);
    EXPECT_TRUE(sim.lines().contains(QStringLiteral("sms +79161234567 320")));
}

TEST(CommandCli, Refusals) {
    SimModem other({"--reply-delay", "200", "--other-number"});
    const CliRun r = cli({"command", other.path(), "S", "--sim", "9161234567"});
    EXPECT_EQ(r.code, 1);
    // The leading line break requires the message to start a line of its own after earlier output.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nОшибка приема статуса"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    SimModem sim({});
    const QStringList before = sim.lines();
    const struct {
        QStringList args;
        int code;
        const char* err; // the first line, or nullptr for a usage text
    } cases[] = {
        {{"command", sim.path(), "S", "--sim", "916123456"}, 1, "Ошибка в номере SIM-карты"},
        {{"command", sim.path(), "S", "--sim", "8161234567"}, 1, "Ошибка в номере SIM-карты"},
        {{"command", sim.path(), "X", "--sim", "9161234567"}, 2, nullptr},
        {{"command", sim.path(), "335", "--sim", "9161234567"}, 2, nullptr},
        {{"command", sim.path(), "S"}, 2, nullptr},
        {{"command", "[Не выбран]", "S", "--sim", "9161234567"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(' ').toStdString();
        if (c.err) {
            // Standard error holds this one line and nothing else, so no progress text came before
            // the refusal.
            EXPECT_EQ(run.err, QString::fromUtf8(c.err) + '\n');
        }
    }
    // Gives a late line from the simulator time to arrive; compared at once, the log could still
    // look unchanged.
    runEvents(200);
    EXPECT_EQ(sim.lines(), before); // nothing reached the modem

    const CliRun closed = cli({"command", "/nonexistent/tty", "S", "--sim", "9161234567"});
    EXPECT_EQ(closed.code, 1);
    EXPECT_TRUE(closed.err.endsWith(QStringLiteral("Не открыт порт модема\n")))
        << closed.err.toStdString();
}

#ifdef Q_OS_UNIX
// SIGTERM ends the wait for the answer at once: exit 1 and a line that says so.
TEST(CommandCli, ASignalEndsTheWaitForTheAnswer) {
    // The answer is due after 60 seconds, so an end within 3 shows that the signal caused it.
    SimModem sim({"--reply-delay", "60000"});
    QTemporaryDir home;
    // Starts at -1 so that the check below fails if no time was measured.
    qint64 afterMs = -1;
    const CliRun r =
        runCliUntilSignalled(home.path(), {"command", sim.path(), "S", "--sim", "9161234567"},
                             "Ожидание приема статуса...", SIGTERM, &afterMs);
    ASSERT_GE(afterMs, 0) << r.err.toStdString();
    EXPECT_LT(afterMs, 3000);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.endsWith("Ожидание отменено\n")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}
#endif

} // namespace
