#include "session/server_session.h"

#include "exchange/upload_install.h"
#include "remote/exchange_server.h"

ServerSession::ServerSession(SettingsModel& model, Effects& effects, ExchangeServer& server,
                             QObject* parent)
    : QObject(parent), model_(model), effects_(effects), server_(server) {
    connect(&server_, &ExchangeServer::transferEnded, this, &ServerSession::connectionEnded);
}

void ServerSession::connectionEnded(const exchange::ConnectionEnd& end) {
    // The upload is there only while the server's end runs: it is installed at once.
    const bool installing = kind_ == exchange::SessionKind::Read && !end.upload.isEmpty();
    const QString installed = installing ? install(end.upload) : QString();
    Q_EMIT transferEnded(end, installed);
}

QString ServerSession::install(const QString& upload) {
    using Kind = exchange::InstallResult::Kind;
    const exchange::InstallResult r = exchange::acceptUploadedSettings(upload, model_, effects_);
    switch (r.kind) {
    case Kind::Installed:
        server_.tell(QStringLiteral("Установлен файл %1").arg(r.message));
        Q_EMIT uploadInstalled(r.target, r.replaced);
        return r.target;
    case Kind::WrongSize:
        server_.showIndicator(exchange::Indicator::WrongSize);
        server_.tell(QStringLiteral("Загрузка не установлена: %1").arg(r.message));
        break;
    case Kind::NotAnImage:
        server_.tell(QStringLiteral("Загрузка не установлена: это не образ параметров"));
        break;
    default:
        server_.tell(QStringLiteral("Загрузка не установлена: %1").arg(r.message));
        break;
    }
    return QString();
}
