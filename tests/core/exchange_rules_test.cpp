// Which ended connection completes the transfer that a remote session awaits.
#include "exchange/exchange_rules.h"

#include <gtest/gtest.h>

namespace {

using exchange::ConnectionEnd;
using exchange::SessionKind;

TEST(ExchangeRules, OnlyALoggedInConnectionThatDidTheSessionsTransferCompletesIt) {
    // Each of these sets one kind of transfer and leaves loggedIn unset; the loop below sets it.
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
        // A copy is changed, so each row is tried twice: first without a login, where even the
        // rows marked true must give false, then with one, where the transfer and the phase
        // decide.
        ConnectionEnd end = c.end;
        EXPECT_FALSE(exchange::completesTransfer(c.kind, end, c.phase))
            << "a connection that never logged in completes nothing";
        end.loggedIn = true;
        EXPECT_EQ(exchange::completesTransfer(c.kind, end, c.phase), c.completes)
            << int(c.kind) << " phase " << c.phase;
    }
}

// Which offer a connection reaches: the most particular that covers it; and a claim of
// which no byte left goes back to its offer.
TEST(ExchangeRules, AConnectionReachesTheMostParticularOfferThatCoversIt) {
    using exchange::Claim;
    using exchange::Offer;
    const auto now = exchange::OfferTable::Clock::now();
    exchange::OfferTable table;
    const auto offerAt = [&](const char* local, const char* peer, const char* file) {
        Offer o;
        o.place = {QString::fromLatin1(local), QString::fromLatin1(peer)};
        o.files.settings = QString::fromLatin1(file);
        return table.offer(o, now);
    };
    ASSERT_NE(offerAt("", "", "any"), 0u);
    ASSERT_NE(offerAt("10.0.0.2", "", "local"), 0u);
    ASSERT_NE(offerAt("", "10.9.0.5", "peer"), 0u);
    ASSERT_NE(offerAt("10.0.0.2", "10.9.0.5", "both"), 0u);
    const struct {
        const char* local;
        const char* peer;
        const char* served;
    } cases[] = {
        {"10.0.0.2", "10.9.0.5", "both"},
        {"10.0.0.3", "10.9.0.5", "peer"},
        {"10.0.0.2", "10.9.0.6", "local"},
        {"10.0.0.3", "10.9.0.6", "any"},
    };
    for (const auto& c : cases) {
        const QString local = QString::fromLatin1(c.local), peer = QString::fromLatin1(c.peer);
        const Claim got = table.claim("Prog.dat", local, peer, now);
        EXPECT_EQ(got.path, QString::fromLatin1(c.served)) << c.local << " " << c.peer;
        EXPECT_EQ(table.claim("Prog.dat", local, peer, now).kind, Claim::Kind::FetchedAlready);
        table.release(got.offer, got.firmware);
        EXPECT_EQ(table.claim("Prog.dat", local, peer, now).kind, Claim::Kind::Served)
            << "released: no byte of it left";
    }
}

} // namespace
