// The exchange server's own settings: the one user name and password that panels log
// in with, and the listening port. They live in "Exchange.ini" in the program folder;
// the password only as a salted hash, never in the clear.
#pragma once

#include <QByteArray>
#include <QString>

namespace exchange {

// A station behind carrier NAT sees many panels come from one address.
constexpr int kDefaultMaxConnections = 10'000;
constexpr int kDefaultMaxPerAddress = 1'000;
constexpr int kMaxConnectionsLimit = 1'000'000;

struct ServerSettings {
    static constexpr quint16 kDefaultPort = 21;

    QString user;    // empty: the default pair is in force
    QByteArray salt; // raw bytes
    QByteArray hash; // PBKDF2-HMAC-SHA256 of the password, raw bytes
    int iterations = 0;
    quint16 port = kDefaultPort;
    int maxConnections = kDefaultMaxConnections; // in all
    int maxPerAddress = kDefaultMaxPerAddress;   // from one client address
};

QString settingsPath(const QString& programFolder);

// The settings in force: those of "Exchange.ini", or the defaults ("Planwork" and
// "TRKWFon", port 21) for what the file does not hold.
ServerSettings loadServerSettings(const QString& programFolder);

// Stores a new pair (the password hashed with a fresh salt) and the port. An empty
// password keeps the stored one. Returns an error message, or an empty text.
QString saveServerSettings(const QString& programFolder, const QString& user,
                           const QString& password, quint16 port);

// Stores the connection limits (each 1..kMaxConnectionsLimit). Returns an error message,
// or an empty text.
QString saveServerLimits(const QString& programFolder, int maxConnections, int maxPerAddress);

// PBKDF2 with HMAC-SHA256 (RFC 8018), one block of 32 bytes.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations);

// Decides a login: exactly the configured pair, letter case as stored. The slow hash
// runs once for a password that is right; later logins with it cost one fast hash.
class LoginCheck {
public:
    explicit LoginCheck(const ServerSettings& settings);
    bool accepts(const QString& user, const QString& password) const;
    const QString& user() const { return user_; }

private:
    QString user_;
    QByteArray salt_;
    QByteArray hash_;
    int iterations_;
    QByteArray memoKey_;          // random, this process only
    mutable QByteArray accepted_; // keyed hash of the password last found right
};

} // namespace exchange
