// The exchange server: the FTP server that panels reach over GPRS to fetch "Prog.dat"
// or the firmware image and to upload their settings. Event-driven on the thread that
// owns it; each connection's dialogue is a coroutine that awaits only its own
// connection's events, so no connection holds up another one, a cable or a modem wait.
// It faces the open internet: only the configured login is served, lines, uploads,
// time and connections are bounded.
#pragma once

#include "remote/exchange_rules.h"
#include "remote/exchange_settings.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class Effects;
class QTcpServer;
class SettingsModel;

class ExchangeServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int maxConnections = 128;
        int maxPerAddress = 16;
        int loginTimeoutMs = 30'000;    // from the greeting to a login
        int idleTimeoutMs = 120'000;    // between two commands once logged in
        int dataTimeoutMs = 30'000;     // for a data connection to come, or to move again
        int failedLoginDelayMs = 1'000; // times the failures of the connection so far
        int maxFailedLogins = 3;        // then the connection is closed
        qint64 maxUpload = 64 * 1024;
        qint64 maxServedFile = 16 * 1024 * 1024;
    };

    // Serves the panel that model shows, from its program folder; shows its effects
    // (status line, error boxes) through effects.
    ExchangeServer(SettingsModel& model, Effects& effects, QObject* parent = nullptr);
    ~ExchangeServer() override;

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }
    // The login in force; read from "Exchange.ini" at construction and at every activate().
    void setServerSettings(const exchange::ServerSettings& settings);

    // Starts listening on port (0: any free port). Returns an empty text, or why the
    // system refused, e.g. "Could not bind socket. Address and port are already in use."
    QString activate(quint16 port, const QHostAddress& address = QHostAddress::Any);
    // The port of the settings ("Exchange.ini", 21 by default).
    QString activate();
    // Stops listening and drops every connection; each one ends as a connection does.
    void deactivate();
    bool isActive() const;
    quint16 port() const;
    QHostAddress listenAddress() const;
    int connectionCount() const { return int(connections_.size()); }

    void setSessionKind(exchange::SessionKind kind) { sessionKind_ = kind; }
    exchange::SessionKind sessionKind() const { return sessionKind_; }

    static QString transferEndedText() { return QStringLiteral("Передача завершена"); }

Q_SIGNALS:
    void indicatorChanged(exchange::Indicator indicator);
    // A connection has ended and what its end does is done ("Передача завершена");
    // end tells what it did.
    void transferEnded(const exchange::ConnectionEnd& end);
    // An upload was installed as this device file and loaded into the model.
    void uploadInstalled(const QString& path);
    // One line for a log of what happened (connections, logins, files, uploads).
    void event(const QString& line);

private:
    class Connection;
    friend class Connection;

    // The files that requests reach, worked out again when the panel shown changes.
    const exchange::ServedFiles& servedFiles();
    void acceptPending();
    void connectionEnded(Connection* c, const QHostAddress& peer);
    // Passive listeners outlive their PASV: a connection done with one hands it back,
    // and the next PASV on the same local address takes it instead of opening a port.
    QTcpServer* takeListener(const QHostAddress& local);
    void giveBackListener(QTcpServer* listener);
    void dropIdleListeners();
    static constexpr int kIdleListeners = 8;

    SettingsModel& model_;
    Effects& effects_;
    Limits limits_;
    std::unique_ptr<exchange::LoginCheck> login_;
    QTcpServer* listener_;
    QHash<Connection*, QHostAddress> connections_;
    QList<QTcpServer*> idleListeners_;
    struct {
        QString folder;
        int startCode = -1;
        int objNum = -1;
        exchange::ServedFiles files;
    } served_;
    QHash<QHostAddress, int> perAddress_;
    exchange::SessionKind sessionKind_ = exchange::SessionKind::None;
    quint64 nextId_ = 1;
    bool dying_ = false;
};
