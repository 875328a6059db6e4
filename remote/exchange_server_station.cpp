#include "remote/exchange_server_station.h"

#include "remote/exchange_server_connection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>

#include <future>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace exchange {

namespace {

using asio::ip::tcp;

constexpr std::size_t kBackoffAddresses = 4096;
constexpr auto kBackoffForget = std::chrono::minutes(15);
// Out of descriptors, the listener pauses instead of spinning on the refusal.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

QString bindRefusal(const std::error_code& ec, quint16 port) {
    if (ec == asio::error::address_in_use)
        return QStringLiteral("Could not bind socket. Address and port are already in use.");
    if (ec == asio::error::access_denied)
        return QStringLiteral("Could not bind socket. Permission denied: port %1 needs the right "
                              "to bind ports below 1024, or another port in the server settings.")
            .arg(port);
    return QStringLiteral("Could not bind socket. %1").arg(QString::fromStdString(ec.message()));
}

// Every address: both families on one socket where the system has IPv6.
tcp::endpoint endpointOf(const QHostAddress& address, quint16 port, bool* dualStack) {
    *dualStack = address == QHostAddress::Any;
    if (address == QHostAddress::Any)
        return {tcp::v6(), port};
    if (address == QHostAddress::AnyIPv4)
        return {tcp::v4(), port};
    if (address == QHostAddress::AnyIPv6)
        return {tcp::v6(), port};
    std::error_code ec;
    // Text that does not parse falls back to loopback, so the listener is then reachable from this
    // machine only.
    const auto a = asio::ip::make_address(address.toString().toStdString(), ec);
    return {ec ? asio::ip::address(asio::ip::address_v4::loopback()) : a, port};
}

template <class Handle> void closeOnExec(Handle h) {
#ifdef _WIN32
    // Asio's handle there is a class that converts to the SOCKET it holds.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(h)), HANDLE_FLAG_INHERIT,
                           0);
#else
    ::fcntl(h, F_SETFD, FD_CLOEXEC);
#endif
}

// Opens, binds and listens. On failure the acceptor is closed again, so listen() can retry with
// the same object over IPv4.
std::error_code openListener(tcp::acceptor& acceptor, const tcp::endpoint& at, bool dualStack) {
    std::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (ec)
        return ec;
    notInherited(acceptor);
#ifndef _WIN32
    // On Windows this would let another program take the port.
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    // Has to happen between open and bind: the option needs a socket and cannot be changed once it
    // is bound.
    if (dualStack)
        acceptor.set_option(asio::ip::v6_only(false), ec);
    acceptor.bind(at, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // close() is called without ec, so the error that is returned remains the one from bind or
    // listen.
    if (ec)
        acceptor.close();
    return ec;
}

// Every connection takes a descriptor or more; the soft limit is often far below the
// hard one. Windows has no such limit on sockets.
void raiseOpenFilesLimit() {
#ifndef _WIN32
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        // A process may raise its soft limit up to the hard one without special rights. If that
        // fails, the server runs with the old limit.
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
#endif
}

} // namespace

void notInherited(tcp::socket& s) {
    if (s.is_open())
        closeOnExec(s.native_handle());
}

void notInherited(tcp::acceptor& a) {
    if (a.is_open())
        closeOnExec(a.native_handle());
}

// Gives an IPv4 client the same key in the address counts and in the login backoff whichever kind
// of socket accepted it.
asio::ip::address plainAddress(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

QHostAddress toQt(const asio::ip::address& a) {
    return QHostAddress(QString::fromStdString(plainAddress(a).to_string()));
}

// The work guard keeps io_.run() from returning while there is nothing to do. The thread starts
// last, once the members it uses exist.
ServerStation::ServerStation(std::function<void()> wake)
    : work_(asio::make_work_guard(io_)), wake_(std::move(wake)),
      backoff_(kBackoffAddresses, kBackoffForget) {
    static std::once_flag raised;
    std::call_once(raised, raiseOpenFilesLimit);
    thread_ = std::thread([this] { io_.run(); });
}

// The order matters: stop() needs the running loop, the reset lets run() return once the remaining
// coroutines are done, and join() waits for that. Connections refer to this station until then,
// and wake_ may still be called, so whatever it uses must outlive this destructor.
ServerStation::~ServerStation() {
    stop();
    work_.reset();
    thread_.join();
}

// Runs f on the server's thread and blocks until its result is there, which is why f may capture
// the caller's locals by reference. Never call it from the server's thread: it would wait for
// itself.
template <class F> auto ServerStation::onServerThread(F f) {
    using R = decltype(f());
    std::promise<R> done;
    asio::post(io_, [&] {
        if constexpr (std::is_void_v<R>) {
            f();
            done.set_value();
        } else {
            done.set_value(f());
        }
    });
    return done.get_future().get();
}

// While already listening this changes nothing, even for another address or port; call stop()
// first to move the listener.
QString ServerStation::listen(const QHostAddress& address, quint16 port) {
    if (isListening())
        return QString();
    bool dualStack = false;
    const tcp::endpoint at = endpointOf(address, port, &dualStack);
    return onServerThread([&] {
        auto acceptor = std::make_shared<tcp::acceptor>(io_);
        std::error_code ec = openListener(*acceptor, at, dualStack);
        if (ec && dualStack) // no IPv6 here
            ec = openListener(*acceptor, tcp::endpoint(tcp::v4(), port), false);
        lastRefusal_ = !ec                                 ? Refusal::None
                       : ec == asio::error::address_in_use ? Refusal::InUse
                       : ec == asio::error::access_denied  ? Refusal::Denied
                                                           : Refusal::Other;
        if (ec)
            return bindRefusal(ec, port);
        acceptor_ = acceptor;
        listenAddress_ = address;
        // Read back from the socket, because port 0 lets the system choose one. isListening()
        // relies on this being nonzero.
        port_ = acceptor->local_endpoint().port();
        asio::co_spawn(io_, acceptLoop(acceptor), asio::detached);
        return QString();
    });
}

void ServerStation::stop() {
    onServerThread([this] { stopHere(); });
}

// Connections are only told to end here. Each leaves through connectionEnded() later, so
// connectionCount() can still be above zero when stop() returns.
void ServerStation::stopHere() {
    if (acceptor_) {
        std::error_code ec;
        // Wakes the pending accept in acceptLoop(), which holds its own reference and so can still
        // look at the closed acceptor.
        acceptor_->close(ec);
        acceptor_.reset();
    }
    port_ = 0;
    // A copy, so the loop does not depend on connections_ staying unchanged while connections are
    // being stopped.
    const std::vector<ServerConnection*> open(connections_.begin(), connections_.end());
    for (ServerConnection* c : open)
        c->stop();
}

asio::awaitable<void> ServerStation::acceptLoop(std::shared_ptr<tcp::acceptor> acceptor) {
    asio::steady_timer pause(io_);
    for (;;) {
        std::error_code ec;
        tcp::socket s =
            co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
        // Tested before ec: an accept may have succeeded just before the listener was closed, and
        // that client must not be admitted any more.
        if (!acceptor->is_open())
            co_return;
        if (!ec) {
            admit(std::move(s));
            continue;
        }
        if (ec == asio::error::operation_aborted)
            co_return;
        // Out of descriptors or memory: the waiting clients stay queued meanwhile.
        pause.expires_after(kAcceptPause);
        // stop() does not cut this pause short; the next accept on the closed acceptor ends the
        // loop.
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

void ServerStation::admit(tcp::socket socket) {
    notInherited(socket);
    std::error_code ec;
    // Fails if the client has already left; the socket is then closed by its destructor.
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    const Address peer = plainAddress(remote.address());
    // The connection works with this copy, so setLimits() affects later connections only.
    const ServerLimits l = limits();
    const char* refusal = nullptr;
    if (int(connections_.size()) >= l.maxConnections)
        refusal = "421 Too many connections, try later.\r\n";
    else if (perAddress_[peer] >= l.maxPerAddress)
        refusal = "421 Too many connections from your address.\r\n";
    if (refusal) {
        // The lookups above create an entry of zero for an unknown address. Without this, each
        // refused address would leave one behind.
        if (perAddress_[peer] == 0)
            perAddress_.erase(peer);
        // One write that cannot block: a refused client must not hold up the thread that serves
        // all the others.
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(refusal, std::strlen(refusal)), ec);
        socket.close(ec);
        return;
    }
    // Counted before the start, because connectionEnded() takes exactly these entries back.
    ++perAddress_[peer];
    auto c = std::make_shared<ServerConnection>(*this, std::move(socket), peer, l);
    connections_.insert(c.get());
    count_ = int(connections_.size());
    // From here on the coroutines own the connection; connections_ holds only a raw pointer.
    ServerConnection::start(std::move(c));
}

// run() calls this as its last step. The count drops before the note is written, so the window
// finds the lower number when it reads the note.
void ServerStation::connectionEnded(ServerConnection* c, const Address& peer, ServerNote end) {
    connections_.erase(c);
    count_ = int(connections_.size());
    // At zero the entry goes, so the map holds only addresses with open connections.
    if (auto it = perAddress_.find(peer); it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
    note(std::move(end));
}

void ServerStation::setLimits(const ServerLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

ServerLimits ServerStation::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

void ServerStation::setLogin(std::shared_ptr<LoginCheck> login) {
    std::lock_guard lock(mutex_);
    login_ = std::move(login);
}

std::shared_ptr<LoginCheck> ServerStation::login() const {
    std::lock_guard lock(mutex_);
    // The caller shares ownership, so a check in use survives its replacement by setLogin().
    return login_;
}

OfferId ServerStation::offer(const Offer& o, QString* why) {
    std::lock_guard lock(mutex_);
    return offers_.offer(o, OfferTable::Clock::now(), why);
}

OfferState ServerStation::withdraw(OfferId id) {
    std::lock_guard lock(mutex_);
    return offers_.withdraw(id);
}

void ServerStation::hold(const OfferPlace& place, std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    offers_.hold(place, d, OfferTable::Clock::now());
}

OfferState ServerStation::offerState(OfferId id) const {
    std::lock_guard lock(mutex_);
    return offers_.state(id);
}

Claim ServerStation::claim(QByteArrayView requested, const QString& local, const QString& peer) {
    std::lock_guard lock(mutex_);
    return offers_.claim(requested, local, peer, OfferTable::Clock::now());
}

Claim ServerStation::peek(QByteArrayView requested, const QString& local,
                          const QString& peer) const {
    std::lock_guard lock(mutex_);
    return offers_.peek(requested, local, peer, OfferTable::Clock::now());
}

void ServerStation::release(OfferId id, bool firmware) {
    std::lock_guard lock(mutex_);
    offers_.release(id, firmware);
}

void ServerStation::setProgramFolder(const QString& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

QString ServerStation::programFolder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

// Only the note that finds the outbox empty wakes the window: three notes written before it runs
// cause one call.
void ServerStation::note(ServerNote n) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = notes_.empty();
        notes_.push_back(std::move(n));
    }
    // One wake-up of the window's thread carries every note written before it runs.
    if (first)
        wake_();
}

void ServerStation::event(const QString& line) {
    note({ServerNote::Kind::Event, line, {}});
}

std::vector<ServerNote> ServerStation::takeNotes() {
    std::lock_guard lock(mutex_);
    // Takes everything at once. The emptied outbox is what makes the next note wake the window
    // again.
    return std::exchange(notes_, {});
}

} // namespace exchange
