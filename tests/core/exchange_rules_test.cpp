// Which ended connection completes the transfer that a remote session awaits.
#include "exchange/exchange_rules.h"

#include <gtest/gtest.h>

namespace {

using exchange::ConnectionEnd;
using exchange::SessionKind;

TEST(ExchangeRules, OnlyALoggedInConnectionThatDidTheSessionsTransferCompletesIt) {
    ConnectionEnd fetchedSettings;
    fetchedSettings.fetchedSettings = true;
    ConnectionEnd fetchedFirmware;
    fetchedFirmware.fetchedFirmware = true;
    ConnectionEnd stored;
    stored.stored = true;
    struct Case {
        SessionKind kind;
        int phase;
        ConnectionEnd end;
        bool completes;
    } cases[] = {
        {SessionKind::Write, 1, fetchedSettings, true},
        {SessionKind::Write, 1, fetchedFirmware, false},
        {SessionKind::Write, 1, stored, false},
        {SessionKind::Read, 1, stored, true},
        {SessionKind::Read, 1, fetchedSettings, false},
        {SessionKind::Firmware, 1, fetchedFirmware, true},
        {SessionKind::Firmware, 1, fetchedSettings, false},
        {SessionKind::Firmware, 2, fetchedSettings, true},
        {SessionKind::Firmware, 2, fetchedFirmware, false},
        {SessionKind::None, 1, fetchedSettings, false},
    };
    for (const Case& c : cases) {
        ConnectionEnd end = c.end;
        EXPECT_FALSE(exchange::completesTransfer(c.kind, end, c.phase))
            << "a connection that never logged in completes nothing";
        end.loggedIn = true;
        EXPECT_EQ(exchange::completesTransfer(c.kind, end, c.phase), c.completes)
            << int(c.kind) << " phase " << c.phase;
    }
}

} // namespace
