// tirval-cli sms encode / decode, run as a user runs them.
#include "support/cli_run.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Its tail 05E8329BFD06 is the same as the one encode prints for hello in the test below, so both
// directions are held to one packed form.
const char* const kLine = "07919761989901F0040B919761214365F700006221410100000005E8329BFD06";

TEST(SmsCli, EncodePrintsTheCommandAndThePdu) {
    QTemporaryDir home;
    const CliRun r = runCli(home.path(), {"sms", "encode", "S", "--number", "9161234567"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The count after AT+CMGS= covers the octets of the PDU without the leading 00, the service
    // centre field. Here 30 hex digits are 15 octets, which gives 14; the second command has 36
    // digits, so 18 octets and 17.
    EXPECT_EQ(r.out, "AT+CMGS=14\n0001000B919761214365F700000153\n");
    const CliRun other =
        runCli(home.path(), {"sms", "encode", "hello", "--number", "9161234567", "--country", ""});
    EXPECT_EQ(other.out, "AT+CMGS=17\n0001000A911916325476000005E8329BFD06\n");
}

TEST(SmsCli, DecodePrintsSenderAndText) {
    QTemporaryDir home;
    const CliRun plain = runCli(home.path(), {"sms", "decode", kLine});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, "79161234567\nhello\n");
    const CliRun json = runCli(home.path(), {"sms", "decode", kLine, "--json"});
    // Output that isn't JSON would parse to an empty object, so the comparisons below would fail
    // instead of crashing.
    const QJsonObject o = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(o["sender"].toString(), "79161234567");
    EXPECT_EQ(o["text"].toString(), "hello");
}

TEST(SmsCli, RefusalsAndUsage) {
    QTemporaryDir home;
    // Exit code 1 means the input was understood as a command but its content was refused. Code 2
    // means the command line itself is wrong: a missing argument or an unknown verb. The 161
    // characters are one more than a single SMS of 7-bit characters can hold, and chopped(2) takes
    // the last octet off a good line.
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{"sms", "encode", QString(161, QLatin1Char('x')), "--number", "9161234567"}, 1},
        {{"sms", "encode", "S", "--number", "916 123"}, 1},
        {{"sms", "decode", QByteArray(kLine).chopped(2)}, 1},
        {{"sms", "decode", "07"}, 1},
        {{"sms", "encode", "S"}, 2},
        {{"sms", "decode"}, 2},
        {{"sms", "transmit"}, 2},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(home.path(), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        // Nothing may reach standard output on failure, so a script can't mistake part of a result
        // for a whole one.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace
