// The exchange server's whole dialogue: the input is what a client sends on the control
// connection, over loopback to the real server, followed by QUIT. Bytes after the first
// NUL are what the client sends on each data connection (an upload), and the client reads
// what a fetch sends. Bytes after a second NUL say, one for each data connection in the
// order they come, what the client does with it: 'n' leaves it alone (a passive one is
// never connected, an active one never read), 'x' cuts it (a reset after half the
// upload), anything else or none sends the upload, ends its sending and reads on to the
// server's close. In the control text "$PORT" and "$EPRT" stand for the arguments of PORT
// and EPRT naming the client's own listening port, "$NOPORT" for a PORT argument naming
// a port where nothing listens. The server greets, ends the connection in time and goes
// on serving.
#include "fuzz_support.h"

#include "common/effects.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "session/server_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <memory>

namespace {

// The socket sends no more; the other side reads its end.
void halfCloseSocket(qintptr fd) {
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

// The socket's close is a reset, not an orderly end.
void resetOnClose(qintptr fd) {
    const linger reset{1, 0};
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                 sizeof reset);
#else
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
}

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
    // The client's side of active data connections, and a port where nothing listens.
    QTcpServer activeData;
    quint16 deadPort = 0;

    World() {
        ExchangeServer::Limits limits;
        limits.loginTimeoutMs = 300;
        limits.idleTimeoutMs = 300;
        limits.dataTimeoutMs = 100;
        limits.failedLoginDelayMs = 0;
        server.setLimits(limits);
        session.setKind(exchange::SessionKind::Read);
        if (!server.activate(0, QHostAddress::LocalHost).isEmpty() ||
            !activeData.listen(QHostAddress::LocalHost))
            std::abort();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        deadPort = closed.serverPort();
        // A file of a panel's size to fetch: any name but Prog.dat is the firmware image.
        fuzz::writeScratch(QStringLiteral("Firmware.fmw"), QByteArray(1053, 'f'));
        // Offered to every client any number of times, so that every fetch is served as
        // a station that serves one panel serves it.
        exchange::Offer standing;
        standing.files = exchange::servedFiles(fuzz::scratch(), 1, 1001);
        standing.standing = true;
        QString why;
        if (server.offer(standing, &why) == 0)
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

// What the client does with one data connection: the upload sent and the connection
// closed, cut by a reset after half of it, or nothing.
void serveData(QTcpSocket* socket, const QByteArray& upload, char treatment) {
    if (treatment == 'n')
        return;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    const auto start = [socket, upload, treatment] {
        if (treatment != 'x') {
            // The upload's end is the end of the client's sending; it reads on to the
            // server's close, as a fetch ends.
            const auto halfClose = [socket] {
                if (socket->bytesToWrite() == 0)
                    halfCloseSocket(socket->socketDescriptor());
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, halfClose);
            socket->write(upload);
            socket->flush();
            halfClose();
            return;
        }
        socket->write(upload.left(upload.size() / 2));
        socket->flush();
        resetOnClose(socket->socketDescriptor());
        socket->abort();
    };
    if (socket->state() == QAbstractSocket::ConnectedState)
        start();
    else
        QObject::connect(socket, &QTcpSocket::connected, socket, start);
}

QByteArray portArgument(quint16 port) {
    return "127,0,0,1," + QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
}

// The client's data connections, passive and active, in the order they come.
struct DataSide {
    QByteArray upload;
    QByteArray treatments;
    QList<std::shared_ptr<QTcpSocket>> connections;

    char next() const {
        const qsizetype n = connections.size();
        return n < treatments.size() ? treatments[n] : 'c';
    }
    void connectTo(quint16 port) {
        const char treatment = next();
        // The socket's own connections must not own it: they go with it.
        auto d = std::make_shared<QTcpSocket>();
        connections << d;
        if (treatment == 'n')
            return;
        serveData(d.get(), upload, treatment);
        d->connectToHost(QHostAddress::LocalHost, port);
    }
    void take(QTcpSocket* accepted) {
        const char treatment = next();
        accepted->setParent(nullptr);
        connections << std::shared_ptr<QTcpSocket>(accepted);
        serveData(accepted, upload, treatment);
    }
};

// The control text with "$PORT" and "$EPRT" naming the client's listening port, and
// "$NOPORT" one where nothing listens.
QByteArray withActivePorts(QByteArray control, quint16 port, quint16 deadPort) {
    control.replace("$NOPORT", portArgument(deadPort));
    control.replace("$PORT", portArgument(port));
    control.replace("$EPRT", "|1|127.0.0.1|" + QByteArray::number(port) + '|');
    return control;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::quietQt(), true);
    static World* world = new World;
    (void)quiet;
    const QList<QByteArray> parts = fuzz::bytes(data, size).split('\0');
    const QByteArray control =
        withActivePorts(parts.value(0), world->activeData.serverPort(), world->deadPort) +
        "\r\nQUIT\r\n";
    const QByteArray upload = parts.value(1);
    const QByteArray treatments = parts.mid(2).join('\0');

    QTcpSocket client;
    DataSide dataSide{upload, treatments, {}};
    QByteArray replies;
    static const QRegularExpression passive(
        QStringLiteral("(?:227 [^(]*\\(\\d+,\\d+,\\d+,\\d+,(\\d+),(\\d+)\\))|"
                       "(?:229 [^(]*\\(\\|\\|\\|(\\d+)\\|\\))"));
    int opened = 0; // passive replies answered so far
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        replies += client.readAll();
        auto it = passive.globalMatch(QString::fromLatin1(replies));
        for (int n = 0; it.hasNext(); ++n) {
            const QRegularExpressionMatch m = it.next();
            if (n < opened)
                continue;
            ++opened;
            dataSide.connectTo(quint16(m.hasCaptured(3)
                                           ? m.captured(3).toInt()
                                           : m.captured(1).toInt() * 256 + m.captured(2).toInt()));
        }
    });
    const QMetaObject::Connection active =
        QObject::connect(&world->activeData, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = world->activeData.nextPendingConnection())
                dataSide.take(s);
        });
    client.connectToHost(QHostAddress::LocalHost, world->server.port());
    client.write(control);
    runUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 2000);
    const bool closed = client.state() == QAbstractSocket::UnconnectedState;
    client.abort();
    QObject::disconnect(active);
    dataSide.connections.clear();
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
