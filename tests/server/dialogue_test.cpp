// The exchange server against a client that the test drives byte for byte: every command
// in every state of a connection, transfers of a panel's size cut by a reset, and the
// limit of connections from one address.
#include "image/device_file.h"
#include "model/settings_model.h"
#include "remote/exchange_server.h"
#include "support/identity_image.h"
#include "support/script_effects.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using exchange::ConnectionEnd;

constexpr int kDataTimeoutMs = 300;

// One control connection, a command at a time; each reply read whole (the last line of
// a reply of several lines).
class Client {
public:
    Client(quint16 port, const QHostAddress& from = QHostAddress()) {
        if (!from.isNull())
            control_.bind(from);
        control_.connectToHost(QHostAddress::LocalHost, port);
        greeting = reply();
    }
    QByteArray command(const QByteArray& line) {
        control_.write(line + "\r\n");
        return reply();
    }
    QByteArray reply() {
        QByteArray line = readLine();
        if (line.size() > 3 && line[3] == '-') {
            const QByteArray end = line.left(3) + ' ';
            do
                line = readLine();
            while (!line.isEmpty() && !line.startsWith(end));
        }
        return line;
    }
    bool login() {
        return command("USER Planwork").startsWith("331") &&
               command("PASS TRKWFon").startsWith("230");
    }
    // PASV, and the data connection to its port unless connect is false.
    bool passive(QTcpSocket& data, bool connect = true) {
        const QByteArray r = command("PASV");
        const QRegularExpressionMatch m =
            QRegularExpression("^227 .*\\(\\d+,\\d+,\\d+,\\d+,(\\d+),(\\d+)\\)")
                .match(QString::fromLatin1(r));
        if (!m.hasMatch())
            return false;
        if (!connect)
            return true;
        data.connectToHost(QHostAddress::LocalHost,
                           quint16(m.captured(1).toInt() * 256 + m.captured(2).toInt()));
        return data.waitForConnected(5000);
    }
    QByteArray greeting;

private:
    QByteArray readLine() {
        while (!control_.canReadLine() && control_.waitForReadyRead(5000)) {
        }
        return control_.readLine().trimmed();
    }
    QTcpSocket control_;
};

// The client's data connection ends its sending (an empty upload) and reads whatever
// comes until the server closes.
QByteArray finishData(QTcpSocket& data) {
    data.flush();
    ::shutdown(int(data.socketDescriptor()), SHUT_WR);
    QByteArray got;
    while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(5000))
        got += data.readAll();
    return got + data.readAll();
}

// Closed with a reset, as a panel's modem drops its link.
void reset(QTcpSocket& s) {
    const linger now{1, 0};
    ::setsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    s.abort();
}

enum class State { Stranger, LoggedIn, PassiveConnected, PassiveUnconnected };

const char* nameOf(State s) {
    switch (s) {
    case State::Stranger:
        return "before a login";
    case State::LoggedIn:
        return "logged in";
    case State::PassiveConnected:
        return "PASV, connected";
    case State::PassiveUnconnected:
        return "PASV, not connected";
    }
    return "";
}

struct Dialogue : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    ScriptEffects effects;
    ExchangeServer server{model, effects};
    QByteArray panel;
    QStringList events;
    QList<ConnectionEnd> ends;

    void SetUp() override {
        ExchangeServer::Limits limits;
        limits.failedLoginDelayMs = 0;
        limits.dataTimeoutMs = kDataTimeoutMs;
        server.setLimits(limits);
        ASSERT_EQ(server.activate(0, QHostAddress::LocalHost), QString());
        QObject::connect(&server, &ExchangeServer::event,
                         [this](const QString& l) { events << l; });
        QObject::connect(&server, &ExchangeServer::transferEnded,
                         [this](const ConnectionEnd& e) { ends << e; });
        const Settings& s = model.settings();
        panel = panelDeviceFile(home.path(), s.objNum, s.startCode, "Shown");
        const QString path = device_file::path(home.path(), s.startCode, s.objNum);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(panel);
        // The dialogue serves as a station does that chose its panel.
        exchange::Offer standing;
        standing.files = exchange::servedFiles(home.path(), s.startCode, s.objNum);
        standing.standing = true;
        ASSERT_NE(server.offer(standing), 0u);
    }

    // The codes of the replies to line sent in state, on a connection of its own: of a
    // transfer's 150 and of the reply that ends it.
    QByteArray codesOf(const QByteArray& line, State state) {
        Client client(server.port());
        QTcpSocket data;
        const bool passive = state == State::PassiveConnected || state == State::PassiveUnconnected;
        if (!client.greeting.startsWith("220 ") || (state != State::Stranger && !client.login()) ||
            (passive && !client.passive(data, state == State::PassiveConnected)))
            return "not set up";
        QByteArrayList replies{client.command(line)};
        if (replies[0].startsWith("150")) {
            if (state == State::PassiveConnected)
                finishData(data);
            replies << client.reply();
        }
        QByteArray codes;
        for (const QByteArray& r : replies)
            codes += (codes.isEmpty() ? "" : " ") + r.left(3);
        if (!line.startsWith("QUIT") && !client.command("QUIT").startsWith("221"))
            codes += " and no 221 to QUIT";
        return codes;
    }

    // A new connection logs in and fetches Prog.dat whole.
    bool servesAPanel() {
        Client c(server.port());
        QTcpSocket data;
        if (!c.greeting.startsWith("220") || !c.login() || !c.passive(data) ||
            !c.command("RETR Prog.dat").startsWith("150"))
            return false;
        return finishData(data) == panel && c.reply().startsWith("226") &&
               c.command("QUIT").startsWith("221");
    }
};

// Every verb the server knows, some it refuses, and the known ones without their
// argument: the reply before a login and once logged in. A transfer (data) replies 425
// without PASV, 150 and 226 over a data connection, 150 and 425 when none comes.
TEST_F(Dialogue, EveryCommandInEveryStateIsAnsweredAndTheServerGoesOn) {
    const struct {
        QByteArray line;
        const char* before;
        const char* after;
        bool data = false;
    } commands[] = {
        {"USER x", "331", "331"},
        {"PASS y", "503", "503"},
        {"SYST", "530", "215"},
        {"TYPE I", "530", "200"},
        {"TYPE Q", "530", "501"},
        {"MODE S", "530", "200"},
        {"STRU F", "530", "200"},
        {"PWD", "530", "257"},
        {"CWD /", "530", "250"},
        {"CDUP", "530", "200"},
        {"NOOP", "530", "200"},
        {"FEAT", "530", "211"},
        {"OPTS UTF8 ON", "530", "200"},
        {"PASV", "530", "227"},
        {"EPSV", "530", "229"},
        {"PORT 127,0,0,1,200,10", "530", "200"},
        {"EPRT |1|127.0.0.1|51210|", "530", "200"},
        {"SIZE Prog.dat", "530", "213"},
        {"RETR Prog.dat", "530", "425", true},
        {"STOR Temp.dev", "530", "425", true},
        {"LIST", "530", "425", true},
        {"NLST", "530", "425", true},
        {"list /", "530", "425", true},
        {"QUIT", "221", "221"},
        // Without the argument they need.
        {"USER", "501", "501"},
        {"RETR", "530", "501"},
        {"PORT", "530", "501"},
        // Refused whoever asks.
        {"", "500", "500"},
        {"XYZ", "500", "500"},
        {"MKD x", "500", "500"},
        {"DELE Prog.dat", "500", "500"},
        {"APPE Temp.dev", "500", "500"},
        {"REST 100", "500", "500"},
        {"ABOR", "500", "500"},
        {"SITE EXEC ls", "500", "500"},
    };
    for (const auto& c : commands) {
        for (const State state : {State::Stranger, State::LoggedIn, State::PassiveConnected,
                                  State::PassiveUnconnected}) {
            const std::string where = c.line.toStdString() + ", " + nameOf(state);
            const QByteArray expected = state == State::Stranger           ? c.before
                                        : !c.data                          ? c.after
                                        : state == State::LoggedIn         ? c.after
                                        : state == State::PassiveConnected ? "150 226"
                                                                           : "150 425";
            EXPECT_EQ(codesOf(c.line, state).toStdString(), expected.toStdString()) << where;
            ASSERT_TRUE(servesAPanel()) << "after " << where;
        }
    }
}

// A panel's device file fits in the system's buffers: all of it is taken at once, and
// only the client's close tells whether it arrived. A reset in its middle is no fetch,
// and neither is a reset in the middle of an upload.
TEST_F(Dialogue, AResetInTheMiddleOfASmallTransferCountsForNothing) {
    for (const bool download : {true, false}) {
        const std::string what = download ? "download" : "upload";
        Client client(server.port());
        QTcpSocket data;
        ASSERT_TRUE(client.login() && client.passive(data)) << what;
        ASSERT_TRUE(client.command(download ? "RETR Prog.dat" : "STOR Temp.dev").startsWith("150"))
            << what;
        if (download) {
            while (data.bytesAvailable() < 100 && data.waitForReadyRead(5000)) {
            }
            ASSERT_GE(data.bytesAvailable(), 100);
            data.read(100);
        } else {
            data.write(panel.left(panel.size() / 2));
            ASSERT_TRUE(data.waitForBytesWritten(5000));
        }
        reset(data);
        EXPECT_EQ(client.reply().toStdString(), "426 Connection closed; transfer aborted.") << what;
        EXPECT_TRUE(client.command("QUIT").startsWith("221")) << what;
        ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); })) << what;
        const ConnectionEnd end = ends.takeFirst();
        EXPECT_TRUE(end.loggedIn) << what;
        EXPECT_FALSE(end.fetchedSettings) << what;
        EXPECT_FALSE(end.fetchedFirmware) << what;
        EXPECT_FALSE(end.stored) << what;
        EXPECT_TRUE(events.filter("Отправлен").isEmpty()) << events.join('\n').toStdString();
        EXPECT_EQ(events.filter(download ? "Передача прервана" : "Приём прерван").size(), 1)
            << events.join('\n').toStdString();
        events.clear();
    }
    EXPECT_EQ(QDir(home.path()).entryList({"Temp*"}, QDir::Files), QStringList());
    EXPECT_TRUE(servesAPanel());
}

// Of N connections from one address all are let in and the next is refused; another
// address still gets in, and so does the address again once one of its own has ended.
TEST_F(Dialogue, ThePerAddressLimitLetsInExactlyN) {
    for (const int n : {1, 3}) {
        ExchangeServer::Limits limits = server.limits();
        limits.maxPerAddress = n;
        server.setLimits(limits);
        std::vector<std::unique_ptr<Client>> open;
        for (int i = 0; i < n; ++i) {
            open.push_back(std::make_unique<Client>(server.port()));
            EXPECT_TRUE(open.back()->greeting.startsWith("220 ")) << n << " #" << i;
        }
        EXPECT_EQ(Client(server.port()).greeting.toStdString(),
                  "421 Too many connections from your address.")
            << n;
        Client other(server.port(), QHostAddress("127.0.0.2"));
        EXPECT_TRUE(other.greeting.startsWith("220 ")) << n;
        EXPECT_TRUE(open.front()->command("QUIT").startsWith("221"));
        open.erase(open.begin());
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == n; })) << n;
        EXPECT_TRUE(Client(server.port()).greeting.startsWith("220 ")) << n;
        open.clear();
        EXPECT_TRUE(other.command("QUIT").startsWith("221"));
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; })) << n;
    }
}

} // namespace
