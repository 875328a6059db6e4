#include "remote/exchange_server.h"

#include "common/effects.h"
#include "model/settings_model.h"
#include "remote/exchange_server_station.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>

ExchangeServer::ExchangeServer(SettingsModel& model, Effects& effects, QObject* parent)
    : QObject(parent), model_(model), effects_(effects) {
    station_ = std::make_unique<exchange::ServerStation>([this] {
        QMetaObject::invokeMethod(this, &ExchangeServer::takeNotes, Qt::QueuedConnection);
    });
    station_->setProgramFolder(model.programFolder());
    setServerSettings(exchange::loadServerSettings(model.programFolder()));
}

ExchangeServer::~ExchangeServer() {
    // Connections end with the thread; what they tell is no longer shown.
    station_.reset();
}

void ExchangeServer::setLimits(const Limits& limits) {
    station_->setLimits(limits);
}

ExchangeServer::Limits ExchangeServer::limits() const {
    return station_->limits();
}

bool ExchangeServer::isActive() const {
    return station_->isListening();
}

quint16 ExchangeServer::port() const {
    return station_->port();
}

QHostAddress ExchangeServer::listenAddress() const {
    return station_->listenAddress();
}

int ExchangeServer::connectionCount() const {
    return station_->connectionCount();
}

void ExchangeServer::setServerSettings(const exchange::ServerSettings& settings) {
    station_->setLogin(std::make_shared<exchange::LoginCheck>(settings));
    // Starts from the limits in force and replaces two of them, so what setLimits() chose for the
    // others stays.
    Limits limits = station_->limits();
    limits.maxConnections = settings.maxConnections;
    limits.maxPerAddress = settings.maxPerAddress;
    station_->setLimits(limits);
}

// The settings are applied before the check for a running server, so a call while it listens
// renews login and connection limits but leaves the port as it is.
QString ExchangeServer::activate() {
    const exchange::ServerSettings s = exchange::loadServerSettings(model_.programFolder());
    setServerSettings(s);
    return activate(s.port);
}

QString ExchangeServer::activate(quint16 port, const QHostAddress& address) {
    if (isActive())
        return QString();
    const QString refusal = station_->listen(address, port);
    refusedPort_ = refusal.isEmpty() ? 0 : port;
    if (refusal.isEmpty())
        Q_EMIT event(QStringLiteral("Сервер слушает порт %1").arg(station_->port()));
    return refusal;
}

QString ExchangeServer::refusalAdvice() const {
    using Refusal = exchange::ServerStation::Refusal;
    if (isActive() || station_->lastRefusal() == Refusal::None)
        return QString();
    const QString other = QStringLiteral("выберите другой порт кнопкой «Сервер...»");
    switch (station_->lastRefusal()) {
    case Refusal::InUse:
        return QStringLiteral("Порт %1 занят другой программой: закройте её или %2")
            .arg(refusedPort_)
            .arg(other);
    // The two-argument arg() fills both remaining places in one pass, so a "%3" inside the
    // program's path is not taken for a placeholder.
    case Refusal::Denied:
#ifdef Q_OS_UNIX
        // Below 1024 only a program with that one right of root may listen.
        return QStringLiteral("Порт %1 закрыт для программы: в Linux порты ниже 1024 открывает "
                              "программа с правом cap_net_bind_service (sudo setcap "
                              "cap_net_bind_service=+ep %2), или %3")
            .arg(refusedPort_)
            .arg(QCoreApplication::applicationFilePath(), other);
#else
        return QStringLiteral("Порт %1 закрыт для программы: %2").arg(refusedPort_).arg(other);
#endif
    default:
        return QStringLiteral("Сервер не запущен: %1").arg(other);
    }
}

void ExchangeServer::deactivate() {
    // Asked before stop(), after which it could no longer tell whether there was anything to
    // report.
    const bool was = isActive();
    station_->stop();
    if (was)
        Q_EMIT event(QStringLiteral("Сервер остановлен"));
}

exchange::OfferId ExchangeServer::offer(const exchange::Offer& o, QString* why) {
    return station_->offer(o, why);
}

exchange::OfferState ExchangeServer::withdraw(exchange::OfferId id) {
    return station_->withdraw(id);
}

void ExchangeServer::hold(const exchange::OfferPlace& place, std::chrono::milliseconds d) {
    station_->hold(place, d);
}

exchange::OfferState ExchangeServer::offerState(exchange::OfferId id) const {
    return station_->offerState(id);
}

void ExchangeServer::takeNotes() {
    using Kind = exchange::ServerNote::Kind;
    for (const exchange::ServerNote& n : station_->takeNotes()) {
        switch (n.kind) {
        case Kind::Event:
            Q_EMIT event(n.text);
            break;
        case Kind::Connected:
            Q_EMIT indicatorChanged(exchange::Indicator::Connected);
            break;
        case Kind::Receiving:
            effects_.info(QStringLiteral("Идет прием файла..."));
            break;
        case Kind::Ended:
            connectionEnded(n.end);
            break;
        case Kind::Contested:
            Q_EMIT offerContested(n.end.offer);
            break;
        case Kind::Claimed:
            Q_EMIT offerClaimed(n.end.offer);
            break;
        }
    }
}

void ExchangeServer::connectionEnded(const exchange::ConnectionEnd& end) {
    // Idle comes before transferEnded, so a handler that calls showIndicator(), say with
    // WrongSize, has the last word.
    Q_EMIT indicatorChanged(exchange::Indicator::Idle);
    effects_.info(transferEndedText());
    Q_EMIT event(transferEndedText());
    Q_EMIT transferEnded(end);
    if (end.upload.isEmpty())
        return;
    // The last complete upload stays as "Temp.dev", once it has been dealt with.
    const QString temp = QDir(model_.programFolder()).filePath(QStringLiteral("Temp.dev"));
    // QFile::rename() does not overwrite, so the former "Temp.dev" goes first. If the rename still
    // fails, the upload is deleted rather than left under its temporary name.
    QFile::remove(temp);
    if (!QFile::rename(end.upload, temp))
        QFile::remove(end.upload);
}
