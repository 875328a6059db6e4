// The exchange server's login settings: the default pair, a stored pair as a salted
// hash, and the port.
#include "exchange/exchange_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One round alone would not show whether later rounds are chained and combined by XOR as the
// algorithm requires. The second vector, with two rounds, covers that. Stored passwords can no
// longer be checked if this function's result changes.
TEST(ExchangeSettings, Pbkdf2MatchesTheKnownVector) {
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1), first 32 bytes.
    EXPECT_EQ(exchange::pbkdf2Sha256("passwd", "salt", 1).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // PBKDF2-HMAC-SHA256("password", "salt", 2).
    EXPECT_EQ(exchange::pbkdf2Sha256("password", "salt", 2).toHex(),
              "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
}

TEST(ExchangeSettings, DefaultPairExactlyAndCaseSensitive) {
    QTemporaryDir home;
    // The folder is empty, so the port and the login pair are the defaults used when nothing has
    // been saved.
    const exchange::ServerSettings s = exchange::loadServerSettings(home.path());
    EXPECT_EQ(s.port, 21);
    const exchange::LoginCheck check(s);
    EXPECT_TRUE(check.accepts("Planwork", "TRKWFon"));
    EXPECT_TRUE(check.accepts("Planwork", "TRKWFon")) << "the second time, from the memo";
    // These pairs go to the same object that has just accepted a good one, so a remembered success
    // must not let a different pair through. They vary the letter case of the name and of the
    // password, add a trailing space and leave parts empty.
    for (const auto& [user, pass] :
         std::initializer_list<std::pair<const char*, const char*>>{{"planwork", "TRKWFon"},
                                                                    {"Planwork", "trkwfon"},
                                                                    {"Planwork ", "TRKWFon"},
                                                                    {"anonymous", "TRKWFon"},
                                                                    {"anonymous", ""},
                                                                    {"Planwork", ""},
                                                                    {"", ""}})
        EXPECT_FALSE(check.accepts(user, pass)) << user << " / " << pass;
}

TEST(ExchangeSettings, StoredPairIsHashedNeverInTheClear) {
    QTemporaryDir home;
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Станция", "s3cret-Пароль", 2121),
              QString());
    QFile f(exchange::settingsPath(home.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close(); // Windows replaces no file that is open
    EXPECT_FALSE(text.contains("s3cret"));
    const exchange::ServerSettings s = exchange::loadServerSettings(home.path());
    EXPECT_EQ(s.port, 2121);
    EXPECT_EQ(s.user, "Станция");
    EXPECT_EQ(s.salt.size(), 16);
    const exchange::LoginCheck check(s);
    EXPECT_TRUE(check.accepts("Станция", "s3cret-Пароль"));
    EXPECT_FALSE(check.accepts("Planwork", "TRKWFon")) << "the default pair no longer works";
    EXPECT_FALSE(check.accepts("Станция", "s3cret-пароль"));

    // A new name and port with an empty password keep the stored password, with a new salt
    // only when the password changes.
    ASSERT_EQ(exchange::saveServerSettings(home.path(), "Other", QString(), 21), QString());
    const exchange::ServerSettings t = exchange::loadServerSettings(home.path());
    EXPECT_EQ(t.salt, s.salt);
    EXPECT_TRUE(exchange::LoginCheck(t).accepts("Other", "s3cret-Пароль"));
    EXPECT_NE(exchange::saveServerSettings(home.path(), QString(), "x", 21), QString());
    EXPECT_NE(exchange::saveServerSettings(home.path(), "x", "x", 0), QString());
}

} // namespace
