// The exchange server's whole dialogue: the input is what a client sends on the control
// connection, over loopback to the real server, followed by QUIT. Bytes after the first
// NUL are what the client sends on each passive data connection the server opens (an
// upload), and the client reads what a fetch sends. The server greets, ends the
// connection in time and goes on serving.
#include "fuzz_support.h"

#include "common/effects.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "remote/server_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

class QuietEffects : public Effects {
public:
    void info(const QString&) override {}
    // Boxes close at once; questions are answered Yes.
    void box(Box, const QString&, Closed closed) override {
        if (closed)
            closed(true);
    }
};

struct World {
    int argc = 1;
    char name[16] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    SettingsModel model{fuzz::scratch()};
    QuietEffects effects;
    ExchangeServer server{model, effects};
    // Uploads are installed, as in a read.
    ServerSession session{model, effects, server};

    World() {
        ExchangeServer::Limits limits;
        limits.loginTimeoutMs = 300;
        limits.idleTimeoutMs = 300;
        limits.dataTimeoutMs = 100;
        limits.failedLoginDelayMs = 0;
        server.setLimits(limits);
        session.setKind(exchange::SessionKind::Read);
        if (!server.activate(0, QHostAddress::LocalHost).isEmpty())
            std::abort();
    }
};

// Runs the events until done() holds or timeoutMs passed.
template <typename Done> void runUntil(Done done, int timeoutMs) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    static World* world = new World;
    (void)quiet;
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype nul = input.indexOf('\0');
    const QByteArray control = (nul < 0 ? input : input.left(nul)) + "\r\nQUIT\r\n";
    const QByteArray upload = nul < 0 ? QByteArray() : input.mid(nul + 1);

    QTcpSocket client;
    QList<std::shared_ptr<QTcpSocket>> dataConnections;
    QByteArray replies;
    static const QRegularExpression passive(
        QStringLiteral("227 [^(]*\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    int opened = 0; // PASV replies answered with a data connection so far
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        replies += client.readAll();
        // A data connection for every PASV reply: it sends the upload and takes a fetch.
        auto it = passive.globalMatch(QString::fromLatin1(replies));
        for (int n = 0; it.hasNext(); ++n) {
            const QRegularExpressionMatch m = it.next();
            if (n < opened)
                continue;
            ++opened;
            auto d = std::make_shared<QTcpSocket>();
            // The socket's own connections must not own it: they go with it.
            QTcpSocket* socket = d.get();
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, upload] {
                socket->write(upload);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket] { socket->readAll(); });
            d->connectToHost(QHostAddress::LocalHost,
                             quint16(m.captured(5).toInt() * 256 + m.captured(6).toInt()));
            dataConnections << d;
        }
    });
    client.connectToHost(QHostAddress::LocalHost, world->server.port());
    client.write(control);
    runUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 2000);
    const bool closed = client.state() == QAbstractSocket::UnconnectedState;
    client.abort();
    dataConnections.clear();
    runUntil([&] { return world->server.connectionCount() == 0; }, 2000);

    FUZZ_CHECK(replies.startsWith("220 "), QString::fromLatin1(replies.left(80)));
    FUZZ_CHECK(closed,
               QStringLiteral("the server kept the connection after QUIT and its deadlines: ") +
                   QString::fromLatin1(replies.right(200)));
    FUZZ_CHECK(world->server.connectionCount() == 0,
               QStringLiteral("a connection outlived its client"));
    FUZZ_CHECK(world->server.isActive(), QStringLiteral("the server stopped listening"));
    return 0;
}
