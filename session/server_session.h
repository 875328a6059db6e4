// The session that the exchange server serves: its kind, set by the remote session under
// way or by a station that serves without a window, and what the end of a connection
// does for it. In a read, a complete upload is checked and installed as its panel's
// device file, and the model shows that panel; the server's log and indicator tell how
// it went.
#pragma once

#include "exchange/exchange_rules.h"

#include <QObject>
#include <QString>

class Effects;
class ExchangeServer;
class SettingsModel;

class ServerSession : public QObject {
    Q_OBJECT
public:
    // Takes the end of every connection of server, for the panels of model.
    ServerSession(SettingsModel& model, Effects& effects, ExchangeServer& server,
                  QObject* parent = nullptr);

    void setKind(exchange::SessionKind kind) { kind_ = kind; }
    exchange::SessionKind kind() const { return kind_; }

Q_SIGNALS:
    // A connection has ended and what its end does for the session is done; installed is
    // the device file that its upload became, empty when none was installed.
    void transferEnded(const exchange::ConnectionEnd& end, const QString& installed);
    // An upload was installed as the device file target and loaded into the model;
    // replaced is the device file it replaced, kept as a copy (empty when none was there).
    void uploadInstalled(const QString& target, const QString& replaced);

private:
    void connectionEnded(const exchange::ConnectionEnd& end);
    // The device file that upload became, or empty (the log says why).
    QString install(const QString& upload);

    SettingsModel& model_;
    Effects& effects_;
    ExchangeServer& server_;
    exchange::SessionKind kind_ = exchange::SessionKind::None;
};
