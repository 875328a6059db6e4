// The exchange server: the FTP server that panels reach over GPRS to fetch "Prog.dat"
// or the firmware image and to upload their settings. A file is fetched only where a
// write or an update waits for it (an offer, exchange_rules.h), once per offer. The sockets live on
// a thread of the server's own (exchange_server_station.h), where each connection's dialogue is a
// coroutine that awaits only its own connection; this object, on the thread that owns
// it, shows what happened. What the end of a connection does for the session under way
// (a read installs its upload) is the session's: session/server_session.h. The server
// faces the open internet: only the configured login is served; lines, replies,
// uploads, time and connections are bounded.
#pragma once

#include "exchange/exchange_rules.h"
#include "exchange/exchange_settings.h"
#include "remote/exchange_server_limits.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class Effects;
class SettingsModel;

namespace exchange {
class ServerStation;
struct ServerNote;
} // namespace exchange

class ExchangeServer : public QObject {
    Q_OBJECT
public:
    using Limits = exchange::ServerLimits;

    // Stores uploads in model's program folder; serves only what is offered; shows its
    // effects (status line, error boxes) through effects.
    ExchangeServer(SettingsModel& model, Effects& effects, QObject* parent = nullptr);
    ~ExchangeServer() override;

    // Taken by each connection when it is accepted.
    void setLimits(const Limits& limits);
    Limits limits() const;
    // The login and the connection limits in force; read from "Exchange.ini" at
    // construction and at every activate().
    void setServerSettings(const exchange::ServerSettings& settings);

    // Starts listening on port (0: any free port). Returns an empty text, or why the
    // system refused, e.g. "Could not bind socket. Address and port are already in use."
    QString activate(quint16 port, const QHostAddress& address = QHostAddress::Any);
    // The port of the settings ("Exchange.ini", 21 by default).
    QString activate();
    // After a refused activate: the cause in the user's words and what to do, for a line
    // of "Info" below the refusal's box; empty when the server listens.
    QString refusalAdvice() const;
    // Stops listening and drops every connection; each one ends as a connection does.
    void deactivate();
    bool isActive() const;
    quint16 port() const;
    QHostAddress listenAddress() const;
    int connectionCount() const;

    // The offers. Where o.place has an offer already or is held, none is made: 0, and
    // *why says which. Any thread may call these; they take effect at once.
    exchange::OfferId offer(const exchange::Offer& o, QString* why = nullptr);
    // The offer goes; what it was as it went (which files left, how often contested).
    exchange::OfferState withdraw(exchange::OfferId id);
    // A place whose panel did not come in time: its offer goes and none is taken there
    // for d, so a late panel finds nothing waiting.
    void hold(const exchange::OfferPlace& place, std::chrono::milliseconds d);
    exchange::OfferState offerState(exchange::OfferId id) const;

    // What the handlers of an end did with it, in the server's log and on its indicator.
    void tell(const QString& line) { Q_EMIT event(line); }
    void showIndicator(exchange::Indicator indicator) { Q_EMIT indicatorChanged(indicator); }

    static QString transferEndedText() { return QStringLiteral("Передача завершена"); }

Q_SIGNALS:
    void indicatorChanged(exchange::Indicator indicator);
    // A connection has ended ("Передача завершена"); end tells what it did. Its complete
    // upload, end.upload, is the handlers' to read while they run; then the server keeps
    // it as "Temp.dev", the last one received.
    void transferEnded(const exchange::ConnectionEnd& end);
    // One line for a log of what happened (connections, logins, files, uploads).
    void event(const QString& line);
    // A fetch was refused because the file of offer id had gone already: another panel
    // (or a stranger) reached its place.
    void offerContested(exchange::OfferId id);
    // A file of offer id is on its way to the panel that reached its place.
    void offerClaimed(exchange::OfferId id);

private:
    void takeNotes();
    void connectionEnded(const exchange::ConnectionEnd& end);

    SettingsModel& model_;
    Effects& effects_;
    std::unique_ptr<exchange::ServerStation> station_;
    quint16 refusedPort_ = 0;
};
