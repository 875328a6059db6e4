// What the exchange server serves: only what a write or an update waits to have fetched,
// once, where it waits (the local address reached, or the peer it is for).
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "support/ftp_fetch.h"
#include "support/script_effects.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

struct Offers : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    ScriptEffects effects;
    ExchangeServer server{model, effects};
    QStringList events;
    QList<exchange::OfferId> contested;

    void SetUp() override {
        // Every loopback address reaches it, so each connection tells which it reached.
        ASSERT_EQ(server.activate(0, QHostAddress::AnyIPv4), QString());
        QObject::connect(&server, &ExchangeServer::event,
                         [this](const QString& l) { events << l; });
        QObject::connect(&server, &ExchangeServer::offerContested,
                         [this](exchange::OfferId id) { contested << id; });
        for (const char* name : {"a.dev", "b.dev", "Firmware.fmw"})
            put(name, QByteArray("file ") + name);
    }
    void put(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(home.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    exchange::Offer offerOf(const QString& settings, const QString& local = {},
                            const QString& peer = {}) {
        exchange::Offer o;
        o.place = {local, peer};
        o.files.settings = QDir(home.path()).filePath(settings);
        return o;
    }
    Fetch get(const QString& from, const QString& to, const QByteArray& name = "Prog.dat") {
        return fetch(from, to, server.port(), name);
    }
    // The log says a refusal happened at the address, for the reason.
    bool logged(const QString& address, const QString& why) {
        return waitUntil([&] {
            return !events.filter(QStringLiteral("на адресе %1 ").arg(address))
                        .filter(why)
                        .isEmpty();
        });
    }
};

// A stranger, a second fetch, a late panel: each gets 550 and no byte, and the log says
// where and why.
TEST_F(Offers, OnlyWhatWaitsIsServedAndOnlyOnce) {
    const QString nothing = QStringLiteral("ничего не ожидается");
    Fetch f = get("127.0.0.1", "127.0.0.2");
    EXPECT_FALSE(f.bytes) << "nothing waits: a stranger gets nothing";
    EXPECT_TRUE(f.refusal.startsWith("550")) << f.refusal.toStdString();
    EXPECT_TRUE(logged("127.0.0.2", nothing)) << events.join('\n').toStdString();

    const exchange::OfferId id = server.offer(offerOf("a.dev", "127.0.0.2"));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(server.offer(offerOf("b.dev", "127.0.0.2")), 0u) << "one offer a place";
    f = get("127.0.0.1", "127.0.0.2", "Firmware.fmw");
    EXPECT_FALSE(f.bytes) << "a write offers no firmware";
    f = get("127.0.0.1", "127.0.0.2");
    EXPECT_EQ(f.bytes, QByteArray("file a.dev")) << f.refusal.toStdString();
    f = get("127.0.0.1", "127.0.0.2");
    EXPECT_FALSE(f.bytes) << "the second fetch in one offer";
    EXPECT_TRUE(f.refusal.startsWith("550")) << f.refusal.toStdString();
    EXPECT_TRUE(logged("127.0.0.2", QStringLiteral("уже отправлен")));
    EXPECT_TRUE(waitUntil([&] { return contested == QList<exchange::OfferId>{id}; }));
    EXPECT_EQ(server.offerState(id).contested, 1);
    EXPECT_TRUE(server.withdraw(id).fetchedSettings);

    // Withdrawn as the wait ended: the late panel finds nothing.
    const exchange::OfferId late = server.offer(offerOf("b.dev", "127.0.0.2"));
    ASSERT_NE(late, 0u);
    server.withdraw(late);
    EXPECT_FALSE(get("127.0.0.1", "127.0.0.2").bytes) << "after the offer was withdrawn";

    // Held back: the offer goes, and none is taken until the hold ends.
    const exchange::OfferPlace place{QStringLiteral("127.0.0.2"), {}};
    ASSERT_NE(server.offer(offerOf("b.dev", "127.0.0.2")), 0u);
    server.hold(place, std::chrono::milliseconds(600));
    EXPECT_FALSE(get("127.0.0.1", "127.0.0.2").bytes) << "a held address serves nothing";
    EXPECT_TRUE(logged("127.0.0.2", QStringLiteral("задержан")));
    EXPECT_EQ(server.offer(offerOf("b.dev", "127.0.0.2")), 0u);
    exchange::OfferId after = 0;
    EXPECT_TRUE(waitUntil([&] {
        if (after == 0)
            after = server.offer(offerOf("b.dev", "127.0.0.2"));
        return after != 0;
    })) << "the hold ends";
}

// Two writes at once through two call-back addresses, and one for a fixed source
// address: each panel gets its own file, and no other connection gets it.
TEST_F(Offers, EachPlaceServesItsOwnPanel) {
    ASSERT_NE(server.offer(offerOf("a.dev", "127.0.0.2")), 0u);
    ASSERT_NE(server.offer(offerOf("b.dev", "127.0.0.3")), 0u);
    EXPECT_EQ(get("127.0.0.1", "127.0.0.3").bytes, QByteArray("file b.dev"));
    EXPECT_EQ(get("127.0.0.1", "127.0.0.2").bytes, QByteArray("file a.dev"));

    put("c.dev", "file c.dev");
    ASSERT_NE(server.offer(offerOf("c.dev", {}, "127.0.0.5")), 0u);
    EXPECT_FALSE(get("127.0.0.1", "127.0.0.4").bytes) << "another peer";
    EXPECT_TRUE(logged("127.0.0.4", QStringLiteral("ничего не ожидается")));
    EXPECT_EQ(get("127.0.0.5", "127.0.0.4").bytes, QByteArray("file c.dev"))
        << "the peer it is for, on any local address";
}

// A station's standing offer: the panel it chose, any number of times, anywhere.
TEST_F(Offers, AStandingOfferServesEveryFetch) {
    exchange::Offer o = offerOf("a.dev");
    o.files.firmware = QDir(home.path()).filePath("Firmware.fmw");
    o.standing = true;
    ASSERT_NE(server.offer(o), 0u);
    for (const char* to : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
        EXPECT_EQ(get("127.0.0.1", to).bytes, QByteArray("file a.dev")) << to;
        EXPECT_EQ(get("127.0.0.1", to, "x").bytes, QByteArray("file Firmware.fmw")) << to;
    }
}

} // namespace
