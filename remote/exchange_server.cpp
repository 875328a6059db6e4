#include "remote/exchange_server.h"

#include "common/effects.h"
#include "model/settings_model.h"
#include "remote/ftp_command.h"
#include "remote/upload_install.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <optional>

using ftp::Verb;

namespace {

// IPv4 addresses that reach a dual-stack socket arrive as ::ffff:a.b.c.d.
QHostAddress plain(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

// A name or an argument sent by a client, fit for a log line.
QString printable(const QByteArray& bytes) {
    QString s = QString::fromUtf8(bytes.left(64));
    for (QChar& c : s) {
        if (c.unicode() < 0x20 || c == QChar(0x7F))
            c = QLatin1Char('?');
    }
    return bytes.size() > 64 ? s + QStringLiteral("...") : s;
}

void lowDelay(QTcpSocket* s) {
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

constexpr int kChunk = 64 * 1024;
constexpr int kReadBuffer = 16 * 1024;
constexpr int kSettleMs = 20;

// Passive data ports come from the dynamic range, picked at random. Left to the system
// (port 0), the pick gets slow under load: every file served leaves its data port
// waiting out TIME_WAIT for a minute, and the system's search for a free port walks
// past all of them. An explicit port costs one look-up; one in use is passed over.
constexpr int kDataPortLow = 49152;
constexpr int kDataPortCount = 65536 - kDataPortLow;
constexpr int kDataPortTries = 16;

bool listenForData(QTcpServer* listener, const QHostAddress& local) {
    for (int i = 0; i < kDataPortTries; ++i) {
        const auto port =
            quint16(kDataPortLow + QRandomGenerator::global()->bounded(kDataPortCount));
        if (listener->listen(local, port))
            return true;
    }
    return listener->listen(local, 0);
}

} // namespace

// One client's control connection and its data connections. The dialogue is one
// coroutine (run()); it suspends in event() until something happens on this
// connection (bytes, a write drained, a data connection, a close, a deadline, a stop)
// and then looks at the state again. The object is deleted only once the coroutine
// has ended, and a resumption is always posted with this object as its context, so
// nothing ever resumes a coroutine whose objects are gone.
class ExchangeServer::Connection : public QObject {
public:
    Connection(ExchangeServer& server, QTcpSocket* control, quint64 id)
        : QObject(&server), server_(server), control_(control), id_(id),
          peer_(plain(control->peerAddress())) {
        control_->setParent(this);
        control_->setReadBufferSize(kReadBuffer);
        lowDelay(control_);
        // The control connection belongs to this object and lives as long as it does:
        // its signals resume the dialogue at once. Nothing the dialogue does deletes it.
        QObject::connect(control_, &QIODevice::readyRead, this, [this] { resumeNow(); });
        QObject::connect(control_, &QAbstractSocket::stateChanged, this, [this] { resumeNow(); });
    }

    void start() {
        // The task runs on by itself; the connection is deleted when it ends.
        QCoro::Task<> dialogue = run();
        Q_UNUSED(dialogue);
    }
    const QString& uploadPath() const { return upload_; }
    // What the connection did, for its end.
    exchange::ConnectionEnd summary() const {
        exchange::ConnectionEnd end;
        end.loggedIn = loggedIn_;
        end.fetchedSettings = fetchedSettings_;
        end.fetchedFirmware = fetchedFirmware_;
        end.stored = !upload_.isEmpty();
        return end;
    }
    // The server stops: every wait ends at once and the connection closes.
    void stop() {
        stopping_ = true;
        control_->abort();
        dropData();
        wakeUp();
    }
    // Used when the server is destroyed: the coroutine finishes now, not later.
    void finishNow() {
        stop();
        if (waiting_)
            std::exchange(waiting_, {}).resume();
    }

private:
    // Awaits the next event of this connection, at the latest at deadline. The timer
    // is only a wake-up: every wait looks at its own deadline again when it resumes,
    // so a timer armed for an earlier deadline is left running rather than set anew.
    struct Event {
        Connection& c;
        QDeadlineTimer deadline;
        bool await_ready() const noexcept { return c.pending_ || c.stopping_; }
        void await_suspend(std::coroutine_handle<> h) noexcept {
            c.waiting_ = h;
            c.watchData();
            c.armTimer(deadline);
        }
        void await_resume() noexcept { c.pending_ = false; }
    };
    Event event(const QDeadlineTimer& deadline) { return Event{*this, deadline}; }

    void armTimer(const QDeadlineTimer& deadline) {
        if (deadline.isForever() || (timerId_ != 0 && armed_ <= deadline))
            return;
        if (timerId_ != 0)
            killTimer(timerId_);
        armed_ = deadline;
        const qint64 left = std::clamp<qint64>(deadline.remainingTime(), 0, 24 * 3600 * 1000);
        timerId_ = startTimer(std::chrono::milliseconds(left));
    }
    void timerEvent(QTimerEvent* e) override {
        if (e->timerId() != timerId_)
            return QObject::timerEvent(e);
        killTimer(std::exchange(timerId_, 0));
        resumeNow();
    }

    void wakeUp() {
        pending_ = true;
        if (!waiting_ || resumePosted_)
            return;
        resumePosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                resumePosted_ = false;
                if (waiting_)
                    std::exchange(waiting_, {}).resume();
            },
            Qt::QueuedConnection);
    }

    // Resumes the dialogue right here, from a signal of an object that the dialogue
    // never deletes (the control connection, a passive listener) or from its timer; while
    // the dialogue runs, it only notes that something happened.
    void resumeNow() {
        pending_ = true;
        if (waiting_)
            std::exchange(waiting_, {}).resume();
    }

    // A data connection's signals resume the dialogue later, from the event loop: the
    // dialogue deletes data connections, never inside their own signals. They are
    // listened to from the first wait on: a transfer that the system takes at once
    // never waits. Nothing awaits the control connection's replies draining, so only
    // a data connection wakes the dialogue for that.
    void watchData() {
        if (!data_ || dataWatched_)
            return;
        dataWatched_ = true;
        QObject::connect(data_, &QIODevice::readyRead, this, [this] { wakeUp(); });
        QObject::connect(data_, &QIODevice::bytesWritten, this, [this] { wakeUp(); });
        QObject::connect(data_, &QAbstractSocket::stateChanged, this, [this] { wakeUp(); });
    }
    void setData(QTcpSocket* s) {
        data_ = s;
        dataWatched_ = false;
    }

    bool controlOpen() const {
        return !stopping_ && control_->state() == QAbstractSocket::ConnectedState;
    }

    void send(const QByteArray& bytes) {
        if (control_->state() != QAbstractSocket::ConnectedState)
            return;
        control_->write(bytes);
        control_->flush();
    }
    void reply(int code, const QByteArray& text) { send(ftp::reply(code, text)); }

    QCoro::Task<> run();
    QCoro::Task<std::optional<QByteArray>> nextLine();
    // Answers one command; false when the connection is to close.
    QCoro::Task<bool> handle(const ftp::Command& cmd);
    QCoro::Task<bool> login(const QByteArray& password);
    QCoro::Task<> retrieve(const QByteArray& name);
    QCoro::Task<> store();
    QCoro::Task<> list();
    // The data connection of the next transfer (passive or active), or null.
    QCoro::Task<QTcpSocket*> openData();
    // Sends bytes on the data connection; false when it broke or stalled.
    QCoro::Task<bool> sendData(QTcpSocket* data, const QByteArray& bytes);
    QCoro::Task<> closeData(QTcpSocket* data);
    QCoro::Task<> closeControl();
    void passive(bool extended);
    void active(const ftp::Command& cmd);
    void dropData();
    // Hands the passive listener back to the server for a later PASV.
    void releaseListener();

    ExchangeServer& server_;
    QTcpSocket* control_;
    quint64 id_;
    QHostAddress peer_;
    ftp::LineBuffer lines_;
    QByteArray user_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    int failures_ = 0;
    // Data connection set up by PASV/EPSV or PORT/EPRT for the next transfer.
    QPointer<QTcpServer> passive_;
    std::optional<std::pair<QHostAddress, quint16>> active_;
    QPointer<QTcpSocket> data_;
    bool dataWatched_ = false;
    QList<QTcpSocket*> retired_;
    // This connection's own upload, complete.
    QString upload_;
    bool fetchedSettings_ = false;
    bool fetchedFirmware_ = false;

    int timerId_ = 0; // the wake-up for the earliest deadline awaited, armed_
    QDeadlineTimer armed_;
    std::coroutine_handle<> waiting_;
    bool pending_ = false;
    bool resumePosted_ = false;
    bool stopping_ = false;
};

QCoro::Task<> ExchangeServer::Connection::run() {
    Q_EMIT server_.indicatorChanged(exchange::Indicator::Connected);
    Q_EMIT server_.event(QStringLiteral("Соединение с ") + peer_.toString());
    reply(220, "Indy FTP Server ready.");
    for (;;) {
        qDeleteAll(std::exchange(retired_, {}));
        const std::optional<QByteArray> line = co_await nextLine();
        if (!line)
            break;
        if (!co_await handle(ftp::parse(*line)))
            break;
    }
    co_await closeControl();
    dropData();
    server_.connectionEnded(this, peer_);
    // The last complete upload stays as "Temp.dev", once it has been dealt with.
    if (!upload_.isEmpty() && !server_.dying_) {
        const QString temp =
            QDir(server_.model_.programFolder()).filePath(QStringLiteral("Temp.dev"));
        QFile::remove(temp);
        if (!QFile::rename(upload_, temp))
            QFile::remove(upload_);
    }
    deleteLater();
}

QCoro::Task<std::optional<QByteArray>> ExchangeServer::Connection::nextLine() {
    const Limits& limits = server_.limits_;
    const QDeadlineTimer deadline(loggedIn_ ? limits.idleTimeoutMs : limits.loginTimeoutMs);
    for (;;) {
        if (auto line = lines_.takeLine())
            co_return line;
        if (lines_.overflowed()) {
            reply(500, "Command line too long.");
            co_return std::nullopt;
        }
        if (const qint64 n = std::min<qint64>(control_->bytesAvailable(), kReadBuffer); n > 0) {
            lines_.append(control_->read(n));
            continue;
        }
        if (!controlOpen())
            co_return std::nullopt;
        if (deadline.hasExpired()) {
            reply(421, loggedIn_ ? "Idle timeout, closing control connection."
                                 : "Login timeout, closing control connection.");
            co_return std::nullopt;
        }
        co_await event(deadline);
    }
}

QCoro::Task<bool> ExchangeServer::Connection::handle(const ftp::Command& cmd) {
    if (cmd.verb == Verb::Unknown) {
        reply(500, "Syntax error, command unrecognized.");
        co_return true;
    }
    if (!loggedIn_ && !ftp::allowedBeforeLogin(cmd.verb)) {
        reply(530, "Please login with USER and PASS.");
        co_return true;
    }
    if (ftp::needsArgument(cmd.verb) && cmd.argument.trimmed().isEmpty()) {
        reply(501, "Syntax error in parameters or arguments.");
        co_return true;
    }
    const QByteArray arg = cmd.argument.trimmed();
    switch (cmd.verb) {
    case Verb::User:
        user_ = cmd.argument;
        userGiven_ = true;
        loggedIn_ = false;
        reply(331, "User name okay, need password.");
        co_return true;
    case Verb::Pass:
        co_return co_await login(cmd.argument);
    case Verb::Quit:
        reply(221, "Goodbye.");
        co_return false;
    case Verb::Syst:
        reply(215, "WIN32");
        break;
    case Verb::Type:
        switch (ftp::checkType(arg)) {
        case ftp::TypeAnswer::Accepted:
            reply(200, "Type set to " + arg.toUpper() + '.');
            break;
        case ftp::TypeAnswer::Unsupported:
            reply(504, "Command not implemented for that parameter.");
            break;
        case ftp::TypeAnswer::Malformed:
            reply(501, "Syntax error in parameters or arguments.");
            break;
        }
        break;
    case Verb::Mode:
    case Verb::Stru: {
        const QByteArray a = arg.toUpper();
        const QByteArray ours = cmd.verb == Verb::Mode ? "S" : "F";
        const QByteArray others = cmd.verb == Verb::Mode ? "BC" : "RP";
        if (a == ours)
            reply(200, (cmd.verb == Verb::Mode ? "Mode set to " : "Structure set to ") + a + '.');
        else if (a.size() == 1 && others.contains(a[0]))
            reply(504, "Command not implemented for that parameter.");
        else
            reply(501, "Syntax error in parameters or arguments.");
        break;
    }
    case Verb::Pwd:
        reply(257, "\"/\" is current directory.");
        break;
    case Verb::Cwd:
        // One folder is served; every path names it.
        reply(250, "CWD command successful.");
        break;
    case Verb::Cdup:
        reply(200, "CDUP command successful.");
        break;
    case Verb::Noop:
        reply(200, "NOOP command successful.");
        break;
    case Verb::Feat:
        send(ftp::multilineReply(211, "Features:", {"EPRT", "EPSV", "PASV", "SIZE"}, "End"));
        break;
    case Verb::Opts:
        if (arg.toUpper() == "UTF8 ON")
            reply(200, "UTF8 mode enabled.");
        else
            reply(501, "Option not understood.");
        break;
    case Verb::Pasv:
        passive(false);
        break;
    case Verb::Epsv:
        if (arg.toUpper() == "ALL")
            reply(200, "EPSV ALL command successful.");
        else if (arg.isEmpty() ||
                 arg == (peer_.protocol() == QAbstractSocket::IPv4Protocol ? "1" : "2"))
            passive(true);
        else
            reply(522, "Network protocol not supported, use (1,2)");
        break;
    case Verb::Port:
    case Verb::Eprt:
        active(cmd);
        break;
    case Verb::Retr:
        co_await retrieve(cmd.argument);
        break;
    case Verb::Stor:
        co_await store();
        break;
    case Verb::Size: {
        const QFileInfo fi(exchange::servedFile(cmd.argument, server_.servedFiles()));
        if (fi.isFile())
            reply(213, QByteArray::number(fi.size()));
        else
            reply(550, "File not found.");
        break;
    }
    case Verb::List:
    case Verb::Nlst:
        co_await list();
        break;
    case Verb::Unknown:
        break;
    }
    co_return true;
}

QCoro::Task<bool> ExchangeServer::Connection::login(const QByteArray& password) {
    if (!userGiven_) {
        reply(503, "Login with USER first.");
        co_return true;
    }
    userGiven_ = false;
    const QString user = QString::fromUtf8(user_);
    if (server_.login_->accepts(user, QString::fromUtf8(password))) {
        loggedIn_ = true;
        failures_ = 0;
        reply(230, "User logged in.");
        Q_EMIT server_.event(QStringLiteral("Вход выполнен: ") + printable(user_));
        co_return true;
    }
    ++failures_;
    Q_EMIT server_.event(QStringLiteral("Вход отклонён: %1").arg(printable(user_)));
    // Each failure of the connection waits longer before its answer.
    const QDeadlineTimer pause(qint64(server_.limits_.failedLoginDelayMs) * failures_);
    while (controlOpen() && !pause.hasExpired())
        co_await event(pause);
    if (!controlOpen())
        co_return false;
    if (failures_ >= server_.limits_.maxFailedLogins) {
        reply(421, "Too many failed logins, closing control connection.");
        co_return false;
    }
    reply(530, "Login incorrect.");
    co_return true;
}

void ExchangeServer::Connection::passive(bool extended) {
    dropData();
    const QHostAddress local = plain(control_->localAddress());
    if (!extended && local.protocol() != QAbstractSocket::IPv4Protocol) {
        reply(425, "Passive mode needs IPv4; use EPSV.");
        return;
    }
    QTcpServer* listener = server_.takeListener(local);
    if (!listener) {
        reply(425, "Can't open data connection.");
        return;
    }
    // The dialogue hands listeners back to the server, which never deletes one at once.
    QObject::connect(listener, &QTcpServer::newConnection, this, [this] { resumeNow(); });
    passive_ = listener;
    if (extended)
        send(ftp::epsvReply(listener->serverPort()));
    else
        send(ftp::pasvReply(local.toIPv4Address(), listener->serverPort()));
}

void ExchangeServer::Connection::active(const ftp::Command& cmd) {
    dropData();
    std::optional<ftp::HostPort> hp;
    if (cmd.verb == Verb::Port) {
        hp = ftp::parsePort(cmd.argument);
    } else {
        bool unsupported = false;
        hp = ftp::parseEprt(cmd.argument.trimmed(), &unsupported);
        if (!hp && unsupported) {
            reply(522, "Network protocol not supported, use (1,2)");
            return;
        }
    }
    if (!hp) {
        reply(501, "Syntax error in parameters or arguments.");
        return;
    }
    const QHostAddress target = hp->ipv6.isEmpty()
                                    ? QHostAddress(hp->ipv4)
                                    : plain(QHostAddress(QString::fromLatin1(hp->ipv6)));
    // Data goes only back to the client itself, and never to a privileged port.
    if (target.isNull() || target != peer_ || hp->port < 1024) {
        reply(500, "Illegal PORT command.");
        return;
    }
    active_ = std::make_pair(target, hp->port);
    reply(200, (cmd.verb == Verb::Port ? "PORT" : "EPRT") + QByteArray(" command successful."));
}

void ExchangeServer::Connection::releaseListener() {
    if (!passive_)
        return;
    QObject::disconnect(passive_, nullptr, this, nullptr);
    server_.giveBackListener(passive_);
    passive_ = nullptr;
}

void ExchangeServer::Connection::dropData() {
    releaseListener();
    active_.reset();
    if (data_) {
        // A suspended transfer may still hold the socket: it is closed now and deleted
        // once the dialogue is between commands.
        data_->abort();
        retired_.push_back(data_);
        data_ = nullptr;
    }
}

QCoro::Task<QTcpSocket*> ExchangeServer::Connection::openData() {
    const QDeadlineTimer deadline(server_.limits_.dataTimeoutMs);
    if (active_) {
        const auto [address, port] = *active_;
        active_.reset();
        auto* s = new QTcpSocket(this);
        setData(s);
        s->connectToHost(address, port);
        while (s->state() != QAbstractSocket::ConnectedState) {
            if (!controlOpen() || deadline.hasExpired() ||
                s->state() == QAbstractSocket::UnconnectedState)
                co_return nullptr;
            co_await event(deadline);
        }
        lowDelay(s);
        co_return s;
    }
    if (!passive_)
        co_return nullptr;
    for (;;) {
        while (passive_ && passive_->hasPendingConnections()) {
            QTcpSocket* s = passive_->nextPendingConnection();
            // A data connection is taken only from the client of this control connection.
            if (plain(s->peerAddress()) != peer_) {
                Q_EMIT server_.event(QStringLiteral("Отклонено соединение данных с %1")
                                         .arg(plain(s->peerAddress()).toString()));
                s->abort();
                s->deleteLater();
                continue;
            }
            s->setParent(this);
            releaseListener();
            lowDelay(s);
            setData(s);
            co_return s;
        }
        if (!passive_ || !controlOpen() || deadline.hasExpired())
            co_return nullptr;
        co_await event(deadline);
    }
}

QCoro::Task<bool> ExchangeServer::Connection::sendData(QTcpSocket* data, const QByteArray& bytes) {
    data->write(bytes);
    // What the system takes now needs no turn of the event loop.
    data->flush();
    QDeadlineTimer stall(server_.limits_.dataTimeoutMs);
    qint64 left = data->bytesToWrite();
    while (data->bytesToWrite() > 0) {
        if (!controlOpen() || data->state() != QAbstractSocket::ConnectedState ||
            stall.hasExpired())
            co_return false;
        co_await event(stall);
        if (data->bytesToWrite() < left) {
            left = data->bytesToWrite();
            stall.setRemainingTime(server_.limits_.dataTimeoutMs);
        }
    }
    co_return true;
}

QCoro::Task<> ExchangeServer::Connection::closeData(QTcpSocket* data) {
    data->disconnectFromHost();
    const QDeadlineTimer deadline(server_.limits_.dataTimeoutMs);
    while (data->state() != QAbstractSocket::UnconnectedState && controlOpen() &&
           !deadline.hasExpired())
        co_await event(deadline);
    dropData();
}

QCoro::Task<> ExchangeServer::Connection::closeControl() {
    if (control_->state() == QAbstractSocket::UnconnectedState || stopping_) {
        control_->abort();
        co_return;
    }
    control_->disconnectFromHost();
    const QDeadlineTimer deadline(5000);
    while (control_->state() != QAbstractSocket::UnconnectedState && !stopping_ &&
           !deadline.hasExpired())
        co_await event(deadline);
    control_->abort();
}

QCoro::Task<> ExchangeServer::Connection::retrieve(const QByteArray& name) {
    const exchange::ServedFiles& served = server_.servedFiles();
    const QString path = exchange::servedFile(name, served);
    // Decided now: the panel shown may change while the transfer waits.
    const bool firmware = path == served.firmware;
    QFile file(path);
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() > server_.limits_.maxServedFile ||
        !file.open(QIODevice::ReadOnly)) {
        dropData();
        reply(550, "File not found.");
        Q_EMIT server_.event(QStringLiteral("Нет файла %1 для запроса %2")
                                 .arg(QDir::toNativeSeparators(path), printable(name)));
        co_return;
    }
    if (!passive_ && !active_) {
        reply(425, "Use PORT or PASV first.");
        co_return;
    }
    reply(150, "Opening data connection for " + name.left(256) + " (" +
                   QByteArray::number(fi.size()) + " bytes).");
    QTcpSocket* data = co_await openData();
    if (!data) {
        dropData();
        reply(425, "Can't open data connection.");
        co_return;
    }
    qint64 sent = 0;
    while (sent < fi.size()) {
        const QByteArray chunk = file.read(std::min<qint64>(kChunk, fi.size() - sent));
        if (chunk.isEmpty() || !co_await sendData(data, chunk)) {
            dropData();
            reply(426, "Connection closed; transfer aborted.");
            co_return;
        }
        sent += chunk.size();
    }
    co_await closeData(data);
    reply(226, "Transfer complete.");
    if (firmware)
        fetchedFirmware_ = true;
    else
        fetchedSettings_ = true;
    Q_EMIT server_.event(QStringLiteral("Отправлен файл ") + QDir::toNativeSeparators(path) +
                         QStringLiteral(" (") + QString::number(sent) + QStringLiteral(" байт)"));
}

QCoro::Task<> ExchangeServer::Connection::list() {
    if (!passive_ && !active_) {
        reply(425, "Use PORT or PASV first.");
        co_return;
    }
    reply(150, "Opening data connection for directory list.");
    QTcpSocket* data = co_await openData();
    if (!data) {
        dropData();
        reply(425, "Can't open data connection.");
        co_return;
    }
    // Nothing of the computer is listed.
    co_await closeData(data);
    reply(226, "Transfer complete.");
}

QCoro::Task<> ExchangeServer::Connection::store() {
    if (!passive_ && !active_) {
        reply(425, "Use PORT or PASV first.");
        co_return;
    }
    server_.effects_.info(QStringLiteral("Идет прием файла..."));
    reply(150, "Opening data connection for upload.");
    QTcpSocket* data = co_await openData();
    if (!data) {
        dropData();
        reply(425, "Can't open data connection.");
        co_return;
    }
    data->setReadBufferSize(kReadBuffer);
    const qint64 max = server_.limits_.maxUpload;
    QByteArray received;
    QDeadlineTimer stall(server_.limits_.dataTimeoutMs);
    for (;;) {
        if (const qint64 n = std::min<qint64>(data->bytesAvailable(), kReadBuffer); n > 0) {
            received += data->read(n);
            stall.setRemainingTime(server_.limits_.dataTimeoutMs);
            if (received.size() > max) {
                dropData();
                reply(552, "Exceeded storage allocation.");
                Q_EMIT server_.event(QStringLiteral("Загрузка отклонена: больше %1 байт").arg(max));
                co_return;
            }
            continue;
        }
        if (data->state() != QAbstractSocket::ConnectedState)
            break;
        // The upload counts only when its control connection still stands.
        if (!controlOpen() || stall.hasExpired()) {
            dropData();
            reply(426, "Connection closed; transfer aborted.");
            co_return;
        }
        co_await event(stall);
    }
    dropData();
    // The end of the data is the end of the file only while the client is still there:
    // a client that dropped closed its control connection first, and that close may
    // still be on its way through the event loop.
    const QDeadlineTimer settle(kSettleMs);
    while (controlOpen() && !settle.hasExpired())
        co_await event(settle);
    if (!controlOpen())
        co_return;
    QTemporaryFile file(
        QDir(server_.model_.programFolder()).filePath(QStringLiteral("Temp-XXXXXX.dev")));
    file.setAutoRemove(false);
    if (!file.open() || file.write(received) != received.size() || !file.flush()) {
        file.remove();
        reply(451, "Requested action aborted: local error in processing.");
        co_return;
    }
    file.close();
    if (!upload_.isEmpty())
        QFile::remove(upload_);
    upload_ = file.fileName();
    reply(226, "Transfer complete.");
    Q_EMIT server_.event(QStringLiteral("Принят файл (%1 байт)").arg(received.size()));
}

ExchangeServer::ExchangeServer(SettingsModel& model, Effects& effects, QObject* parent)
    : QObject(parent), model_(model), effects_(effects), listener_(new QTcpServer(this)) {
    setServerSettings(exchange::loadServerSettings(model.programFolder()));
    connect(listener_, &QTcpServer::newConnection, this, &ExchangeServer::acceptPending);
}

ExchangeServer::~ExchangeServer() {
    dying_ = true;
    dropIdleListeners();
    listener_->close();
    const QList<Connection*> open = connections_.keys();
    for (Connection* c : open)
        c->finishNow();
}

void ExchangeServer::setServerSettings(const exchange::ServerSettings& settings) {
    login_ = std::make_unique<exchange::LoginCheck>(settings);
}

QString ExchangeServer::activate() {
    const exchange::ServerSettings s = exchange::loadServerSettings(model_.programFolder());
    setServerSettings(s);
    return activate(s.port);
}

QString ExchangeServer::activate(quint16 port, const QHostAddress& address) {
    if (listener_->isListening())
        return QString();
    if (listener_->listen(address, port)) {
        Q_EMIT event(QStringLiteral("Сервер слушает порт %1").arg(listener_->serverPort()));
        return QString();
    }
    switch (listener_->serverError()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Could not bind socket. Address and port are already in use.");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Could not bind socket. Permission denied: port %1 needs the right "
                              "to bind ports below 1024, or another port in the server settings.")
            .arg(port);
    default:
        return QStringLiteral("Could not bind socket. %1").arg(listener_->errorString());
    }
}

const exchange::ServedFiles& ExchangeServer::servedFiles() {
    const QString& folder = model_.programFolder();
    const Settings& s = model_.settings();
    if (served_.folder != folder || served_.startCode != s.startCode ||
        served_.objNum != s.objNum) {
        served_ = {folder, s.startCode, s.objNum,
                   exchange::servedFiles(folder, s.startCode, s.objNum)};
    }
    return served_.files;
}

QTcpServer* ExchangeServer::takeListener(const QHostAddress& local) {
    for (qsizetype i = 0; i < idleListeners_.size(); ++i) {
        QTcpServer* l = idleListeners_[i];
        if (l->serverAddress() != local)
            continue;
        idleListeners_.removeAt(i);
        // Whatever reached it while it waited here belongs to nobody.
        while (QTcpSocket* stray = l->nextPendingConnection()) {
            stray->abort();
            delete stray;
        }
        return l;
    }
    auto* l = new QTcpServer(this);
    l->setMaxPendingConnections(4);
    if (listenForData(l, local))
        return l;
    delete l;
    return nullptr;
}

void ExchangeServer::giveBackListener(QTcpServer* listener) {
    if (isActive() && !dying_ && listener->isListening() && idleListeners_.size() < kIdleListeners)
        idleListeners_.push_back(listener);
    else {
        listener->close();
        listener->deleteLater(); // it may be inside its own signal
    }
}

void ExchangeServer::dropIdleListeners() {
    qDeleteAll(std::exchange(idleListeners_, {}));
}

void ExchangeServer::deactivate() {
    dropIdleListeners();
    if (listener_->isListening()) {
        listener_->close();
        Q_EMIT event(QStringLiteral("Сервер остановлен"));
    }
    const QList<Connection*> open = connections_.keys();
    for (Connection* c : open)
        c->stop();
}

bool ExchangeServer::isActive() const {
    return listener_->isListening();
}

quint16 ExchangeServer::port() const {
    return listener_->serverPort();
}

QHostAddress ExchangeServer::listenAddress() const {
    return listener_->serverAddress();
}

void ExchangeServer::acceptPending() {
    while (QTcpSocket* s = listener_->nextPendingConnection()) {
        const QHostAddress peer = plain(s->peerAddress());
        const char* refusal = nullptr;
        if (connections_.size() >= limits_.maxConnections)
            refusal = "421 Too many connections, try later.\r\n";
        else if (perAddress_.value(peer) >= limits_.maxPerAddress)
            refusal = "421 Too many connections from your address.\r\n";
        if (refusal) {
            s->write(refusal);
            s->flush();
            s->abort();
            s->deleteLater();
            continue;
        }
        auto* c = new Connection(*this, s, nextId_++);
        connections_.insert(c, peer);
        ++perAddress_[peer];
        c->start();
    }
}

void ExchangeServer::connectionEnded(Connection* c, const QHostAddress& peer) {
    connections_.remove(c);
    if (--perAddress_[peer] <= 0)
        perAddress_.remove(peer);
    if (dying_)
        return;
    Q_EMIT indicatorChanged(exchange::Indicator::Idle);
    effects_.info(transferEndedText());
    Q_EMIT event(transferEndedText());
    exchange::ConnectionEnd end = c->summary();
    if (sessionKind_ == exchange::SessionKind::Read && !c->uploadPath().isEmpty()) {
        const exchange::InstallResult r =
            exchange::acceptUploadedSettings(c->uploadPath(), model_, effects_);
        switch (r.kind) {
        case exchange::InstallResult::Kind::Installed:
            Q_EMIT event(QStringLiteral("Установлен файл %1").arg(r.message));
            end.installed = r.target;
            Q_EMIT uploadInstalled(r.target);
            break;
        case exchange::InstallResult::Kind::WrongSize:
            Q_EMIT indicatorChanged(exchange::Indicator::WrongSize);
            Q_EMIT event(QStringLiteral("Загрузка не установлена: %1").arg(r.message));
            break;
        case exchange::InstallResult::Kind::NotAnImage:
            Q_EMIT event(QStringLiteral("Загрузка не установлена: это не образ параметров"));
            break;
        default:
            Q_EMIT event(QStringLiteral("Загрузка не установлена: %1").arg(r.message));
            break;
        }
    }
    Q_EMIT transferEnded(end);
}
