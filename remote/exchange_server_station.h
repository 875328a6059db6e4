// The exchange server's network side: its own thread running the event loop of the
// sockets (epoll on Linux, IOCP on Windows), the listener and the admission of each
// connection, the limits, and an outbox of what happened for the thread of the
// window. The window's thread never touches a socket; the server's thread never waits
// on the window.
#pragma once

#include "exchange/exchange_rules.h"
#include "exchange/exchange_settings.h"
#include "remote/exchange_server_backoff.h"
#include "remote/exchange_server_limits.h"

#include <QHostAddress>
#include <QString>

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace exchange {

// What the server's thread tells the window's thread, in order.
struct ServerNote {
    // Contested: a fetch was refused because the file of offer end.offer had gone.
    // Claimed: a file of offer end.offer is being sent.
    enum class Kind { Event, Connected, Receiving, Ended, Contested, Claimed };
    Kind kind = Kind::Event;
    QString text;      // Event: the log line
    ConnectionEnd end; // Ended: what the connection did
};

class ServerConnection;

class ServerStation {
public:
    using Address = asio::ip::address;

    // wake is called on the server's thread when the outbox gets a first note.
    explicit ServerStation(std::function<void()> wake);
    ~ServerStation();

    // Called from the window's thread.
    QString listen(const QHostAddress& address, quint16 port);
    // Why the last listen was refused (None when it was not).
    enum class Refusal { None, InUse, Denied, Other };
    Refusal lastRefusal() const { return lastRefusal_; }
    // Stops listening and ends every connection; their ends come as notes.
    void stop();
    bool isListening() const { return port_.load() != 0; }
    quint16 port() const { return port_.load(); }
    QHostAddress listenAddress() const { return listenAddress_; }
    int connectionCount() const { return count_.load(); }
    void setLimits(const ServerLimits& limits);
    ServerLimits limits() const;
    void setLogin(std::shared_ptr<LoginCheck> login);
    // The offers (exchange_rules.h), from any thread.
    OfferId offer(const Offer& o, QString* why);
    OfferState withdraw(OfferId id);
    void hold(const OfferPlace& place, std::chrono::milliseconds d);
    OfferState offerState(OfferId id) const;
    // Where uploads are stored.
    void setProgramFolder(const QString& folder);
    std::vector<ServerNote> takeNotes();

    // Called from the server's thread, by connections.
    std::shared_ptr<LoginCheck> login() const;
    Claim claim(QByteArrayView requested, const QString& local, const QString& peer);
    Claim peek(QByteArrayView requested, const QString& local, const QString& peer) const;
    void release(OfferId id, bool firmware);
    QString programFolder() const;
    void note(ServerNote n);
    void event(const QString& line);
    void connectionEnded(ServerConnection* c, const Address& peer, ServerNote end);
    LoginBackoff& backoff() { return backoff_; }
    asio::io_context& io() { return io_; }

private:
    template <class F> auto onServerThread(F f);
    asio::awaitable<void> acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acceptor);
    void admit(asio::ip::tcp::socket socket);
    void stopHere();

    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::function<void()> wake_;

    mutable std::mutex mutex_; // guards what both threads read: limits, login, offers, notes
    ServerLimits limits_;
    std::shared_ptr<LoginCheck> login_;
    OfferTable offers_;
    QString folder_;
    std::vector<ServerNote> notes_;

    // The server's thread only.
    std::shared_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unordered_set<ServerConnection*> connections_;
    std::unordered_map<Address, int> perAddress_;
    LoginBackoff backoff_;
    quint64 nextId_ = 1;

    std::atomic<quint16> port_{0};
    Refusal lastRefusal_ = Refusal::None;
    std::atomic<int> count_{0};
    QHostAddress listenAddress_;
    std::thread thread_;
};

// Programs that the process starts must not inherit the server's sockets: a child
// holding one would keep its port bound or its connection open.
void notInherited(asio::ip::tcp::socket& s);
void notInherited(asio::ip::tcp::acceptor& a);

// IPv4 peers of a dual-stack socket arrive as ::ffff:a.b.c.d.
asio::ip::address plainAddress(const asio::ip::address& a);
QHostAddress toQt(const asio::ip::address& a);

} // namespace exchange
