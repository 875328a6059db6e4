// The data channel of a connection: passive and active data connections, and the
// transfers over them. A transfer counts only when every byte was taken by the system
// and the client closed its side without an error.
#include "remote/exchange_server_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace exchange {

using asio::ip::tcp;
using ftp::Verb;

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr std::size_t kUploadRead = 16 * 1024;
// A client that dropped closes its control connection about when its data connection
// ends; the close may still be on its way.
constexpr auto kSettle = std::chrono::milliseconds(20);

// Passive data ports come from the dynamic range, picked at random: left to the system
// (port 0), the pick gets slow under load, walking past every port that still waits
// out TIME_WAIT. One in use is passed over.
constexpr int kDataPortLow = 49152;
// 16384 ports; bounded() excludes its limit, so the picks run from 49152 to 65535.
constexpr int kDataPortCount = 65536 - kDataPortLow;
constexpr int kDataPortTries = 16;

bool listenForData(tcp::acceptor& acceptor, const asio::ip::address& local) {
    std::error_code ec;
    acceptor.open(local.is_v4() ? tcp::v4() : tcp::v6(), ec);
    if (ec)
        return false;
    notInherited(acceptor);
#ifndef _WIN32
    // Every data connection the server closed first waits out TIME_WAIT on its port, a
    // minute long: at some hundreds of transfers a second that is every port of the range,
    // and none could be bound again without this (on Windows it would let another
    // program take the port).
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    for (int i = 0; i <= kDataPortTries; ++i) {
        const auto port =
            i < kDataPortTries
                ? quint16(kDataPortLow + QRandomGenerator::global()->bounded(kDataPortCount))
                : quint16(0);
        acceptor.bind(tcp::endpoint(local, port), ec);
        if (!ec)
            break;
    }
    if (!ec)
        acceptor.listen(4, ec);
    return !ec;
}

} // namespace

// The socket must be non-blocking, or the first write could hold up the whole thread. Bytes taken
// at once count towards the result: if 60 of 100 are taken, async_write sends the last 40 and the
// sum is 100.
asio::awaitable<std::size_t> writeAll(tcp::socket& s, const char* bytes, std::size_t size,
                                      std::error_code& ec) {
    // Most writes are taken at once, without a turn of the loop.
    std::size_t done = s.write_some(asio::buffer(bytes, size), ec);
    // A full send buffer is no failure: the error is cleared and all the bytes go to async_write,
    // which waits for room.
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        ec.clear();
        done = 0;
    }
    if (ec || done == size)
        co_return done;
    co_return done + co_await asio::async_write(s, asio::buffer(bytes + done, size - done),
                                                asio::redirect_error(asio::use_awaitable, ec));
}

void ServerConnection::answerData(const ftp::Command& cmd) {
    const QByteArray arg = cmd.argument.trimmed();
    switch (cmd.verb) {
    case Verb::Pasv:
        passive(false);
        break;
    case Verb::Epsv:
        if (arg.toUpper() == "ALL")
            reply(200, "EPSV ALL command successful.");
        else if (arg.isEmpty() || arg == (peer_.is_v4() ? "1" : "2"))
            passive(true);
        else
            reply(522, "Network protocol not supported, use (1,2)");
        break;
    case Verb::Port:
    case Verb::Eprt:
        active(cmd);
        break;
    case Verb::Size: {
        // Only a file that waits here has a size.
        const Claim c = station_.peek(cmd.argument, local_, peerText_);
        const QFileInfo fi(c.path);
        if (c.kind == Claim::Kind::Served && fi.isFile())
            reply(213, QByteArray::number(fi.size()));
        else
            reply(550, "File not found.");
        break;
    }
    default:
        break;
    }
}

// Replaces whatever data setup an earlier command left. The reply to PASV has room only for an
// IPv4 address, hence the refusal otherwise; the plain form of the address serves that check and
// the reply, while the listener binds to the local address as it stands.
void ServerConnection::passive(bool extended) {
    dropData();
    std::error_code ec;
    const asio::ip::address local = control_.local_endpoint(ec).address();
    const asio::ip::address plain = plainAddress(local);
    if (!extended && !plain.is_v4()) {
        reply(425, "Passive mode needs IPv4; use EPSV.");
        return;
    }
    passive_.emplace(control_.get_executor());
    // ec still holds the outcome of local_endpoint() above: without a local address there is
    // nothing to listen on.
    if (ec || !listenForData(*passive_, local)) {
        passive_.reset();
        reply(425, "Can't open data connection.");
        return;
    }
    const quint16 port = passive_->local_endpoint(ec).port();
    if (extended)
        send(ftp::epsvReply(port));
    else
        send(ftp::pasvReply(plain.to_v4().to_uint(), port));
}

// Only records where to connect; openData() connects when a transfer begins. The earlier setup is
// dropped first, so a refused command leaves none in place.
void ServerConnection::active(const ftp::Command& cmd) {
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
    std::error_code ec;
    // Here ec can be set only by an IPv6 text that does not parse, which the check below then
    // refuses. The client's own address with port 50000 passes; with port 80 it gets 500.
    const asio::ip::address target =
        hp->ipv6.isEmpty() ? asio::ip::address(asio::ip::address_v4(hp->ipv4))
                           : plainAddress(asio::ip::make_address(hp->ipv6.toStdString(), ec));
    // Data goes only back to the client itself, and never to a privileged port.
    if (ec || target != peer_ || hp->port < 1024) {
        reply(500, "Illegal PORT command.");
        return;
    }
    active_ = tcp::endpoint(target, hp->port);
    reply(200, (cmd.verb == Verb::Port ? "PORT" : "EPRT") + QByteArray(" command successful."));
}

// Closes and forgets every form of data setup. With nothing set it does nothing, so the transfers
// may call it again on paths where the connection is already closed.
void ServerConnection::dropData() {
    std::error_code ec;
    if (passive_)
        passive_->close(ec);
    passive_.reset();
    active_.reset();
    if (data_)
        data_->close(ec);
    data_.reset();
}

bool ServerConnection::dataReady() {
    if (passive_ || active_)
        return true;
    reply(425, "Use PORT or PASV first.");
    return false;
}

// Uses up the setup: active_ is taken out and passive_ reset, so each transfer needs a PORT or
// PASV of its own. The deadline is set once, before the accept loop, so strangers that connect do
// not extend the client's time.
asio::awaitable<bool> ServerConnection::openData() {
    waits_.expireIn(std::chrono::milliseconds(limits_.dataTimeoutMs));
    std::error_code ec;
    if (active_) {
        const tcp::endpoint to = *std::exchange(active_, std::nullopt);
        data_.emplace(control_.get_executor());
        co_await data_->async_connect(to, asio::redirect_error(asio::use_awaitable, ec));
    } else {
        while (passive_ && !gone()) {
            // async_accept needs a socket that is not open, so each round starts with a new one.
            data_.emplace(control_.get_executor());
            co_await passive_->async_accept(*data_, asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                break;
            // A data connection is taken only from the client of this control connection.
            const asio::ip::address from = plainAddress(data_->remote_endpoint(ec).address());
            if (!ec && from == peer_)
                break;
            event(QStringLiteral("Отклонено соединение данных с %1").arg(toQt(from).toString()));
            data_->close(ec);
            // Stands until the next accept overwrites it: if the loop ends because the connection
            // is gone, the check below still finds an error.
            ec = asio::error::connection_refused;
        }
        // No listening port outlives its transfer.
        if (passive_)
            passive_->close();
        passive_.reset();
    }
    if (ec || gone() || !data_) {
        dropData();
        co_return false;
    }
    notInherited(*data_);
    data_->set_option(tcp::no_delay(true), ec);
    // writeAll() first tries a direct write, which must not block the thread.
    data_->non_blocking(true, ec);
    co_return true;
}

asio::awaitable<bool> ServerConnection::beginData(const QByteArray& opening) {
    reply(150, opening);
    // Each awaited value is taken into a local before it is tested: GCC 12 miscompiles a
    // co_await of an asio::awaitable in the condition of an if, a while or a switch (the
    // resumed coroutine reaches its trap).
    bool opened = co_await flush();
    if (opened)
        opened = co_await openData();
    if (!opened)
        reply(425, "Can't open data connection.");
    co_return opened;
}

// The caller fixes size, so bytes added to the file meanwhile are not sent. 150000 bytes go out as
// chunks of 65536, 65536 and 18928; the deadline is set anew for each, so it bounds a stall and
// not the whole transfer.
asio::awaitable<qint64> ServerConnection::sendFile(QFile& file, qint64 size, std::error_code& ec) {
    qint64 sent = 0;
    while (sent < size && !ec) {
        const QByteArray chunk = file.read(std::min(kChunk, size - sent));
        // The file ended before size bytes, as when it was shortened during the transfer; the
        // error makes the caller report an abort.
        if (chunk.isEmpty()) {
            ec = asio::error::eof;
            break;
        }
        waits_.expireIn(std::chrono::milliseconds(limits_.dataTimeoutMs));
        sent += qint64(co_await writeAll(*data_, chunk.constData(), chunk.size(), ec));
    }
    co_return sent;
}

// Shutting down the sending side tells the client that the data are complete; its own close then
// arrives as eof, the one outcome that counts as success. The data connection is closed afterwards
// in either case.
asio::awaitable<bool> ServerConnection::finishData() {
    std::error_code ec;
    data_->shutdown(tcp::socket::shutdown_send, ec);
    waits_.expireIn(std::chrono::milliseconds(limits_.dataTimeoutMs));
    // Whatever the client sends back is dropped until it closes; a reset or the
    // deadline means it did not take the whole file.
    while (!ec && !gone())
        co_await data_->async_read_some(asio::buffer(in_),
                                        asio::redirect_error(asio::use_awaitable, ec));
    const bool clean = ec == asio::error::eof && !gone();
    dropData();
    co_return clean;
}

std::optional<Claim> ServerConnection::claimFile(const QByteArray& name) {
    // Decided now: what waits here may be withdrawn while the transfer runs.
    const Claim claim = station_.claim(name, local_, peerText_);
    if (claim.kind == Claim::Kind::Served) {
        ServerNote n{ServerNote::Kind::Claimed, {}, {}};
        n.end.offer = claim.offer;
        station_.note(std::move(n));
        return claim;
    }
    dropData();
    reply(550, "File not found.");
    event(refusedClaimText(claim, printable(name), local_, peerText_));
    if (claim.kind == Claim::Kind::FetchedAlready) {
        ServerNote n{ServerNote::Kind::Contested, {}, {}};
        n.end.offer = claim.offer;
        station_.note(std::move(n));
    }
    return std::nullopt;
}

asio::awaitable<void> ServerConnection::retrieve(const QByteArray& name) {
    const std::optional<Claim> claim = claimFile(name);
    if (!claim)
        co_return;
    const bool left = co_await sendClaimed(name, *claim);
    if (!left)
        station_.release(claim->offer, claim->firmware);
}

asio::awaitable<bool> ServerConnection::sendClaimed(const QByteArray& name, const Claim& claim) {
    const QString& path = claim.path;
    QFile file(path);
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() > limits_.maxServedFile || !file.open(QIODevice::ReadOnly)) {
        dropData();
        reply(550, "File not found.");
        event(QStringLiteral("Нет файла %1 для запроса %2")
                  .arg(QDir::toNativeSeparators(path), printable(name)));
        co_return false;
    }
    if (!dataReady())
        co_return false;
    const bool opened = co_await beginData("Opening data connection for " + name.left(256) + " (" +
                                           QByteArray::number(fi.size()) + " bytes).");
    if (!opened)
        co_return false;
    std::error_code ec;
    const qint64 sent = co_await sendFile(file, fi.size(), ec);
    bool whole = !ec && sent == fi.size();
    if (whole)
        whole = co_await finishData();
    dropData();
    if (!whole) {
        reply(426, "Connection closed; transfer aborted.");
        event(QStringLiteral("Передача прервана: файл %1 (%2 из %3 байт)")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(sent)
                  .arg(fi.size()));
        co_return sent > 0;
    }
    reply(226, "Transfer complete.");
    (claim.firmware ? fetchedFirmware_ : fetchedSettings_) = true;
    offer_ = claim.offer;
    event(QStringLiteral("Отправлен файл ") + QDir::toNativeSeparators(path) +
          QStringLiteral(" (") + QString::number(sent) + QStringLiteral(" байт)"));
    co_return true;
}

asio::awaitable<void> ServerConnection::list() {
    if (!dataReady())
        co_return;
    const bool opened = co_await beginData("Opening data connection for directory list.");
    if (!opened)
        co_return;
    // Nothing of the computer is listed.
    const bool clean = co_await finishData();
    if (clean)
        reply(226, "Transfer complete.");
    else
        reply(426, "Connection closed; transfer aborted.");
}

asio::awaitable<void> ServerConnection::store() {
    if (!dataReady())
        co_return;
    station_.note({ServerNote::Kind::Receiving, {}, {}});
    const bool opened = co_await beginData("Opening data connection for upload.");
    if (!opened)
        co_return;
    const std::optional<QByteArray> received = co_await receiveUpload();
    dropData();
    if (!received)
        co_return;
    // The end of the data is the end of the file only while the client is still there.
    co_await pause(kSettle);
    if (clientStillThere())
        keepUpload(*received);
}

// Gathers the upload in memory, so a broken one never reaches the disk. The limit is checked after
// each read of at most 16384 bytes: exactly maxUpload bytes pass, one more gives 552, and the
// buffer overshoots by no more than one read.
asio::awaitable<std::optional<QByteArray>> ServerConnection::receiveUpload() {
    QByteArray received;
    std::array<char, kUploadRead> buffer;
    for (;;) {
        waits_.expireIn(std::chrono::milliseconds(limits_.dataTimeoutMs));
        std::error_code ec;
        const std::size_t n = co_await data_->async_read_some(
            asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        if (n > 0) {
            received.append(buffer.data(), qsizetype(n));
            if (received.size() > limits_.maxUpload) {
                reply(552, "Exceeded storage allocation.");
                event(QStringLiteral("Загрузка отклонена: больше %1 байт").arg(limits_.maxUpload));
                co_return std::nullopt;
            }
            continue;
        }
        if (ec == asio::error::eof && !gone())
            co_return received;
        // A reset, a stall or a stop: the upload is not whole.
        reply(426, "Connection closed; transfer aborted.");
        event(QStringLiteral("Приём прерван (%1 байт)").arg(received.size()));
        co_return std::nullopt;
    }
}

// Peeks, so a command that is already waiting stays in the socket for the dialogue. Would_block
// means open but silent; a connection the client has closed gives eof and thus false.
bool ServerConnection::clientStillThere() {
    if (gone())
        return false;
    char b = 0;
    std::error_code ec;
    control_.receive(asio::buffer(&b, 1), tcp::socket::message_peek, ec);
    return !ec || ec == asio::error::would_block || ec == asio::error::try_again;
}

// The random part of the name keeps the uploads of different connections apart until each has
// ended.
void ServerConnection::keepUpload(const QByteArray& bytes) {
    QTemporaryFile file(QDir(station_.programFolder()).filePath(QStringLiteral("Temp-XXXXXX.dev")));
    // The file must outlive this function, so it is not removed automatically; the failure path
    // below removes it itself.
    file.setAutoRemove(false);
    // flush() belongs to the test because write() may only fill a buffer, and a full disk would
    // show up later, after the 226.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        reply(451, "Requested action aborted: local error in processing.");
        return;
    }
    file.close();
    // The connection's earlier upload goes only once the new file is written, so a failed second
    // upload leaves the first in place.
    if (!upload_.isEmpty())
        QFile::remove(upload_);
    upload_ = file.fileName();
    reply(226, "Transfer complete.");
    event(QStringLiteral("Принят файл (%1 байт)").arg(bytes.size()));
}

} // namespace exchange
