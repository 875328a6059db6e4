#include "remote/exchange_server_connection.h"

#include <QFileInfo>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace exchange {

using asio::ip::tcp;
using ftp::Verb;

namespace {

constexpr auto kCloseLinger = std::chrono::seconds(5);
// Tested before each read, so the drain can pass this by up to one buffer.
constexpr std::size_t kCloseDrain = 64 * 1024;

} // namespace

// Makes bytes sent by a client fit for one log line: control characters become '?'. The limit
// counts bytes, not characters: a name of 33 Cyrillic letters is 66 bytes in UTF-8, so 32 letters
// and "..." are shown.
QString printable(const QByteArray& bytes) {
    QString s = QString::fromUtf8(bytes.left(64));
    for (QChar& c : s) {
        if (c.unicode() < 0x20 || c == QChar(0x7F))
            c = QLatin1Char('?');
    }
    return bytes.size() > 64 ? s + QStringLiteral("...") : s;
}

ServerConnection::ServerConnection(ServerStation& station, tcp::socket control, const Address& peer,
                                   const ServerLimits& limits)
    : station_(station), control_(std::move(control)),
      waits_(control_.get_executor(), [this] { cancelAll(); }), pause_(control_.get_executor()),
      peer_(peer), limits_(limits) {
    std::error_code ec;
    control_.set_option(tcp::no_delay(true), ec);
    control_.non_blocking(true, ec);
    local_ = toQt(control_.local_endpoint(ec).address()).toString();
    peerText_ = toQt(peer_).toString();
}

// Both coroutines hold c, so the object lives until watch() and run() have both returned; the
// station itself keeps only a raw pointer.
void ServerConnection::start(std::shared_ptr<ServerConnection> c) {
    auto& io = c->station_.io();
    asio::co_spawn(
        io, [c]() -> asio::awaitable<void> { co_await c->waits_.watch(); }, asio::detached);
    asio::co_spawn(
        io, [c]() -> asio::awaitable<void> { co_await c->run(); }, asio::detached);
}

// Closes nothing itself: it wakes the coroutines, and run() then leaves by its usual path and
// still reports its end to the station.
void ServerConnection::stop() {
    stopping_ = true;
    cancelAll();
    waits_.end();
}

// Ends the waits but leaves the control socket open, so that after a timeout the 421 reply can
// still be written.
void ServerConnection::cancelAll() {
    std::error_code ec;
    control_.cancel(ec);
    pause_.cancel();
    if (passive_)
        passive_->cancel(ec);
    if (data_)
        data_->cancel(ec);
}

ServerNote ServerConnection::summary() const {
    ServerNote n;
    n.kind = ServerNote::Kind::Ended;
    n.end.loggedIn = loggedIn_;
    n.end.fetchedSettings = fetchedSettings_;
    n.end.fetchedFirmware = fetchedFirmware_;
    n.end.offer = offer_;
    n.end.stored = !upload_.isEmpty();
    n.end.upload = upload_;
    n.end.local = local_;
    n.end.peer = peerText_;
    return n;
}

asio::awaitable<void> ServerConnection::run() {
    greeted_ = Clock::now();
    waits_.expireAt(greeted_ + std::chrono::milliseconds(limits_.loginTimeoutMs));
    station_.note({ServerNote::Kind::Connected, {}, {}});
    event(QStringLiteral("Соединение с ") + toQt(peer_).toString());
    reply(220, "Indy FTP Server ready.");
    bool open = co_await flush();
    while (open) {
        const std::optional<QByteArray> line = co_await nextLine();
        open = line && co_await handle(ftp::parse(*line));
        // flush() stands left of && so that it runs even when open is already false; otherwise the
        // last reply, such as 221 after QUIT, would never be sent.
        open = co_await flush() && open;
    }
    dropData();
    co_await closeControl();
    // Lets watch() return and give up its share of this object; it must come after closeControl(),
    // which still relies on the deadline.
    waits_.end();
    station_.connectionEnded(this, peer_, summary());
}

// Gives the next command line, or nullopt when the dialogue has to end: line too long, timeout,
// stop, or the client gone.
asio::awaitable<std::optional<QByteArray>> ServerConnection::nextLine() {
    // The login runs from the greeting; once logged in, the idle time from the last reply.
    if (loggedIn_)
        waits_.expireIn(std::chrono::milliseconds(limits_.idleTimeoutMs));
    else
        waits_.expireAt(greeted_ + std::chrono::milliseconds(limits_.loginTimeoutMs));
    for (;;) {
        // Lines already received are served before the socket is read again, so a client may send
        // several commands at once.
        if (std::optional<QByteArray> line = lines_.takeLine())
            co_return line;
        if (lines_.overflowed()) {
            reply(500, "Command line too long.");
            co_return std::nullopt;
        }
        std::error_code ec;
        std::size_t n = 0;
        // A cancel reaches only a wait already under way. One that came earlier must be noticed
        // here, or the read would start regardless.
        if (!waits_.expired() && !gone())
            n = co_await control_.async_read_some(asio::buffer(in_),
                                                  asio::redirect_error(asio::use_awaitable, ec));
        if (n > 0) {
            lines_.append(QByteArray(in_.data(), qsizetype(n)));
            continue;
        }
        // Without bytes the cause is a timeout, a stop, a closed connection or an error; only the
        // timeout gets a reply.
        if (!gone() && waits_.expired())
            reply(421, loggedIn_ ? "Idle timeout, closing control connection."
                                 : "Login timeout, closing control connection.");
        co_return std::nullopt;
    }
}

// False means that the dialogue cannot go on. Having nothing to send is a success.
asio::awaitable<bool> ServerConnection::flush() {
    // Emptied before the write, so no reply is sent twice; if the connection is gone, they are
    // dropped.
    const QByteArray bytes = std::exchange(out_, {});
    if (gone())
        co_return false;
    if (bytes.isEmpty())
        co_return true;
    std::error_code ec;
    co_await writeAll(control_, bytes.constData(), std::size_t(bytes.size()), ec);
    co_return !ec && !gone();
}

asio::awaitable<void> ServerConnection::closeControl() {
    std::error_code ec;
    // After a stop or a timeout there is no lingering: the socket is closed at once.
    if (!gone() && !waits_.expired()) {
        // The last reply reaches the client before the close: whatever it still sends
        // is read and dropped for a while, so the close does not reset the connection.
        control_.shutdown(tcp::socket::shutdown_send, ec);
        const auto linger = Clock::now() + kCloseLinger;
        // The old deadline may lie far ahead. This one makes the watcher cancel a read from a
        // client that stays silent; one that closes its side ends the loop sooner through ec.
        waits_.expireAt(linger);
        std::size_t drained = 0;
        while (!ec && !gone() && !waits_.expired() && drained < kCloseDrain)
            drained += co_await control_.async_read_some(
                asio::buffer(in_), asio::redirect_error(asio::use_awaitable, ec));
    }
    control_.close(ec);
}

// Returns false when the control connection is to be closed. The order of the checks decides the
// reply: a command not allowed before login gets 530 even if its argument is missing too.
asio::awaitable<bool> ServerConnection::handle(const ftp::Command& cmd) {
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
    switch (cmd.verb) {
    case Verb::User:
        user_ = cmd.argument;
        userGiven_ = true;
        // A new USER gives up the current login until a PASS succeeds again.
        loggedIn_ = false;
        reply(331, "User name okay, need password.");
        co_return true;
    case Verb::Pass:
        co_return co_await login(cmd.argument);
    case Verb::Quit:
        reply(221, "Goodbye.");
        co_return false;
    case Verb::Retr:
        co_await retrieve(cmd.argument);
        co_return true;
    case Verb::Stor:
        co_await store();
        co_return true;
    case Verb::List:
    case Verb::Nlst:
        co_await list();
        co_return true;
    default:
        answer(cmd);
        co_return true;
    }
}

// Returns false when the connection must close, after too many failures or an interrupted wait.
asio::awaitable<bool> ServerConnection::login(const QByteArray& password) {
    if (!userGiven_) {
        reply(503, "Login with USER first.");
        co_return true;
    }
    // Each PASS uses up its USER: after a refusal, another PASS alone gets 503.
    userGiven_ = false;
    // Fetched for each attempt, so a changed login counts from the next PASS on. Without a check
    // every login is refused.
    const std::shared_ptr<LoginCheck> check = station_.login();
    const QString user = QString::fromUtf8(user_);
    const std::string address = peer_.to_string();
    if (check && check->accepts(user, QString::fromUtf8(password))) {
        loggedIn_ = true;
        failures_ = 0;
        station_.backoff().succeeded(address);
        reply(230, "User logged in.");
        event(QStringLiteral("Вход выполнен: ") + printable(user_));
        co_return true;
    }
    // Counts this connection only and decides when to close it; the count in backoff() spans the
    // address and sets the delay.
    ++failures_;
    event(QStringLiteral("Вход отклонён: %1").arg(printable(user_)));
    // Each failure from the address, over all its connections, waits longer.
    const int failures = station_.backoff().failed(address, Clock::now());
    // With the default limits the third failure waits 1000 * 3 = 3000 ms, and from the fifteenth
    // on the wait stays at 15000 ms. The product is taken in 64 bits so that a high count cannot
    // overflow.
    const qint64 delay = std::min<qint64>(qint64(limits_.failedLoginDelayMs) * failures,
                                          limits_.maxFailedLoginDelayMs);
    co_await pause(std::chrono::milliseconds(delay));
    // The pause may have been cut short by a stop or the login deadline; then no verdict is sent.
    if (gone() || waits_.expired())
        co_return false;
    if (failures_ >= limits_.maxFailedLogins) {
        reply(421, "Too many failed logins, closing control connection.");
        co_return false;
    }
    reply(530, "Login incorrect.");
    co_return true;
}

// Suspends this connection alone; the thread goes on serving the others. The timer's error is
// dropped, so the caller must test afterwards whether the pause was cancelled.
asio::awaitable<void> ServerConnection::pause(std::chrono::milliseconds d) {
    if (gone())
        co_return;
    pause_.expires_after(d);
    std::error_code ec;
    co_await pause_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Handles the commands that need no waiting and passes the rest to answerData().
void ServerConnection::answer(const ftp::Command& cmd) {
    const QByteArray arg = cmd.argument.trimmed();
    switch (cmd.verb) {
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
        // The one value served gets 200, the other standard values 504, anything else 501. For
        // MODE, "s" is accepted, "B" gives 504 and "BX" gives 501, as the size is tested before
        // the first letter.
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
    default:
        answerData(cmd);
        break;
    }
}

} // namespace exchange
