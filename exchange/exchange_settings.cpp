#include "exchange/exchange_settings.h"

#include "common/ini_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>

namespace exchange {

namespace {

const QString kSection = QStringLiteral("Server");
// A wrong password costs one full hash on the server's thread (about 7 ms here): the
// count keeps a flood of failed logins from taking the thread while still slowing a
// search through a copied settings file.
constexpr int kIterations = 1000;
constexpr int kSaltBytes = 16;

QString defaultUser() {
    return QStringLiteral("Planwork");
}
QByteArray defaultPassword() {
    return QByteArrayLiteral("TRKWFon");
}

QByteArray randomBytes(int n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b;
}

// Compares in a time that does not depend on where the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

} // namespace

QString settingsPath(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Exchange.ini"));
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations) {
    // HMAC-SHA256 with the padded keys computed once: each round is two hashes.
    constexpr int kBlock = 64;
    QByteArray key = password.size() > kBlock
                         ? QCryptographicHash::hash(password, QCryptographicHash::Sha256)
                         : password;
    key.resize(kBlock, '\0');
    QByteArray inner(kBlock, Qt::Uninitialized), outer(kBlock, Qt::Uninitialized);
    for (int i = 0; i < kBlock; ++i) {
        inner[i] = char(key[i] ^ 0x36);
        outer[i] = char(key[i] ^ 0x5c);
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    auto mac = [&](const QByteArray& message) {
        h.reset();
        h.addData(inner);
        h.addData(message);
        const QByteArray in = h.result();
        h.reset();
        h.addData(outer);
        h.addData(in);
        return h.result();
    };
    QByteArray u = mac(salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        u = mac(u);
        for (qsizetype k = 0; k < t.size(); ++k)
            t[k] = char(t[k] ^ u[k]);
    }
    return t;
}

ServerSettings loadServerSettings(const QString& programFolder) {
    const QString path = settingsPath(programFolder);
    ServerSettings s;
    const QString user = ini::readString(path, kSection, QStringLiteral("User"));
    const QByteArray salt =
        QByteArray::fromHex(ini::readString(path, kSection, QStringLiteral("Salt")).toLatin1());
    const QByteArray hash =
        QByteArray::fromHex(ini::readString(path, kSection, QStringLiteral("Hash")).toLatin1());
    bool ok = false;
    const int iterations = ini::readString(path, kSection, QStringLiteral("Iterations")).toInt(&ok);
    if (!user.isEmpty() && salt.size() >= 8 && hash.size() == 32 && ok && iterations > 0 &&
        iterations <= 10'000'000) {
        s.user = user;
        s.salt = salt;
        s.hash = hash;
        s.iterations = iterations;
    }
    const int port = ini::readString(path, kSection, QStringLiteral("Port")).toInt(&ok);
    if (ok && port > 0 && port <= 65535)
        s.port = quint16(port);
    const auto limit = [&](const QString& key, int fallback) {
        const int v = ini::readString(path, kSection, key).toInt(&ok);
        return ok && v > 0 && v <= kMaxConnectionsLimit ? v : fallback;
    };
    s.maxConnections = limit(QStringLiteral("MaxConnections"), kDefaultMaxConnections);
    s.maxPerAddress = limit(QStringLiteral("MaxPerAddress"), kDefaultMaxPerAddress);
    return s;
}

QString saveServerLimits(const QString& programFolder, int maxConnections, int maxPerAddress) {
    if (maxConnections < 1 || maxConnections > kMaxConnectionsLimit || maxPerAddress < 1 ||
        maxPerAddress > kMaxConnectionsLimit)
        return QStringLiteral("Неверное число соединений");
    const QString path = settingsPath(programFolder);
    if (!ini::writeString(path, kSection, QStringLiteral("MaxConnections"),
                          QString::number(maxConnections)) ||
        !ini::writeString(path, kSection, QStringLiteral("MaxPerAddress"),
                          QString::number(maxPerAddress)))
        return QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path));
    return QString();
}

QString saveServerSettings(const QString& programFolder, const QString& user,
                           const QString& password, quint16 port) {
    const QString path = settingsPath(programFolder);
    if (user.isEmpty())
        return QStringLiteral("Имя пользователя не может быть пустым");
    if (port == 0)
        return QStringLiteral("Неверный номер порта");
    bool ok = ini::writeString(path, kSection, QStringLiteral("User"), user);
    if (ok && !password.isEmpty()) {
        const QByteArray salt = randomBytes(kSaltBytes);
        const QByteArray hash = pbkdf2Sha256(utf8(password), salt, kIterations);
        ok = ini::writeString(path, kSection, QStringLiteral("Salt"),
                              QString::fromLatin1(salt.toHex())) &&
             ini::writeString(path, kSection, QStringLiteral("Hash"),
                              QString::fromLatin1(hash.toHex())) &&
             ini::writeString(path, kSection, QStringLiteral("Iterations"),
                              QString::number(kIterations));
    } else if (ok && loadServerSettings(programFolder).hash.isEmpty()) {
        // A new name without a stored password keeps the default password.
        const QByteArray salt = randomBytes(kSaltBytes);
        ok = ini::writeString(path, kSection, QStringLiteral("Salt"),
                              QString::fromLatin1(salt.toHex())) &&
             ini::writeString(
                 path, kSection, QStringLiteral("Hash"),
                 QString::fromLatin1(pbkdf2Sha256(defaultPassword(), salt, kIterations).toHex())) &&
             ini::writeString(path, kSection, QStringLiteral("Iterations"),
                              QString::number(kIterations));
    }
    ok = ok && ini::writeString(path, kSection, QStringLiteral("Port"), QString::number(port));
    if (!ok)
        return QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path));
    return QString();
}

LoginCheck::LoginCheck(const ServerSettings& settings) : memoKey_(randomBytes(32)) {
    if (settings.hash.isEmpty()) {
        user_ = defaultUser();
        salt_ = randomBytes(kSaltBytes);
        iterations_ = 1;
        // The default password is known anyway; its hash need not be slow.
        hash_ = pbkdf2Sha256(defaultPassword(), salt_, iterations_);
    } else {
        user_ = settings.user;
        salt_ = settings.salt;
        hash_ = settings.hash;
        iterations_ = settings.iterations;
    }
}

bool LoginCheck::accepts(const QString& user, const QString& password) const {
    const QByteArray pw = utf8(password);
    // A fixed-length secret prefix makes one SHA-256 a keyed hash, which is all an
    // equality test of the memo needs.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(memoKey_);
    h.addData(pw);
    const QByteArray memo = h.result();
    const bool userOk = user == user_;
    if (!accepted_.isEmpty() && sameBytes(memo, accepted_))
        return userOk;
    if (!sameBytes(pbkdf2Sha256(pw, salt_, iterations_), hash_))
        return false;
    accepted_ = memo;
    return userOk;
}

} // namespace exchange
