// A panel's FTP fetch of one file from the exchange server, as a test makes it: blocking,
// from an address of its own, the server serving on a thread of its own meanwhile.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <optional>

constexpr int kFetchWaitMs = 5000;

// A panel's fetch of one file, from source (an address of loopback) to host: the
// bytes, or nullopt with the reply that refused them.
struct Fetch {
    std::optional<QByteArray> bytes;
    QByteArray refusal;
};

inline QByteArray replyTo(QTcpSocket& c, const QByteArray& line) {
    if (!line.isEmpty())
        c.write(line + "\r\n");
    // A reply is one line here; the greeting too.
    for (int i = 0; i < 50 && !c.canReadLine(); ++i)
        if (!c.waitForReadyRead(kFetchWaitMs / 50))
            break;
    return c.readLine().trimmed();
}

inline Fetch fetch(const QString& source, const QString& host, quint16 port,
                   const QByteArray& name) {
    Fetch f;
    QTcpSocket c;
    if (!c.bind(QHostAddress(source)))
        return {std::nullopt, "cannot bind " + source.toLatin1()};
    c.connectToHost(host, port);
    if (!c.waitForConnected(kFetchWaitMs))
        return {std::nullopt, "cannot connect"};
    replyTo(c, {});
    replyTo(c, "USER Planwork");
    replyTo(c, "PASS TRKWFon");
    const QByteArray pasv = replyTo(c, "PASV");
    const QStringList n = QRegularExpression(QStringLiteral("\\((.*)\\)"))
                              .match(QString::fromLatin1(pasv))
                              .captured(1)
                              .split(',');
    if (n.size() != 6)
        return {std::nullopt, pasv};
    QTcpSocket data;
    data.bind(QHostAddress(source));
    data.connectToHost(host, quint16(n[4].toInt() * 256 + n[5].toInt()));
    data.waitForConnected(kFetchWaitMs);
    const QByteArray opening = replyTo(c, "RETR " + name);
    if (!opening.startsWith("150"))
        return {std::nullopt, opening};
    QByteArray bytes;
    for (int i = 0; i < 100 && data.state() == QAbstractSocket::ConnectedState; ++i) {
        data.waitForReadyRead(kFetchWaitMs / 100);
        bytes += data.readAll();
    }
    bytes += data.readAll();
    data.close();
    const QByteArray done = replyTo(c, {});
    if (done.startsWith("226"))
        f.bytes = bytes;
    else
        f.refusal = done;
    return f;
}
