// tirval-cli sms send and receive against tirval-sim modem: exit codes, messages,
// what reaches the modem.
#include "sim_modem.h"
#include "support/cli_run.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CliRun cli(const QStringList& args) {
    return runCliInFreshHome(args);
}

// One simulator serves both runs, and the order matters: the receive run waits for the answer to
// the command that the send run left with the modem.
TEST(SmsModemCli, SendThenReceiveTheStatus) {
    SimModem sim({"--reply-delay", "200"});
    const CliRun sent =
        cli({"sms", "send", sim.path(), "S", "--number", "9161234567", "--country", "+7"});
    EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
    // Polled, since the simulator is a separate process and its output may arrive after the CLI
    // has exited. In the PDU, 79161234567 is padded with F and each digit pair swapped, giving
    // 9761214365F7; the closing 53 is the letter S.
    EXPECT_TRUE(SimPanel::waitFor(
        [&] { return sim.lines().contains(QStringLiteral("pdu 0001000B919761214365F700000153")); },
        3000));

    const CliRun got = cli({"sms", "receive", sim.path(), "--sim", "9161234567", "--wait", "10"});
    EXPECT_EQ(got.code, 0) << got.err.toStdString();
    EXPECT_EQ(got.out.size(), 112); // the status record and its line end
}

TEST(SmsModemCli, Failures) {
    SimModem noPrompt({"--no-prompt"});
    const CliRun sent = cli({"sms", "send", noPrompt.path(), "S", "--number", "9161234567"});
    EXPECT_EQ(sent.code, 1);
    EXPECT_EQ(sent.err, QStringLiteral("Нет готовности к посылке SMS\n"));

    SimModem other({});
    // The sender differs from the number given to --sim, so the wait must end in failure with
    // nothing on standard output.
    other.send(QStringLiteral("sms 79031112233 hello"));
    const CliRun got = cli({"sms", "receive", other.path(), "--sim", "9161234567", "--wait", "4"});
    EXPECT_EQ(got.code, 1);
    EXPECT_TRUE(got.err.startsWith(QStringLiteral("Ошибка приема статуса")))
        << got.err.toStdString();
    EXPECT_TRUE(got.out.isEmpty());

    // Bad arguments exit with 2, unlike the 1 of a failed exchange. The receive cases use a live
    // modem's path, leaving the nine-digit or absent number as the fault.
    const struct {
        QStringList args;
    } usage[] = {
        {{"sms", "send", "[Не выбран]", "S", "--number", "9161234567"}},
        {{"sms", "send", "", "S", "--number", "9161234567"}},
        {{"sms", "receive", other.path(), "--sim", "916123456"}},
        {{"sms", "receive", other.path()}},
    };
    for (const auto& u : usage)
        EXPECT_EQ(cli(u.args).code, 2) << u.args.join(' ').toStdString();
}

} // namespace
