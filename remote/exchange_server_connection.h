// One client of the exchange server: its control connection, the dialogue of commands
// and replies (exchange_server_dialogue.cpp) and its data connections
// (exchange_server_data.cpp). Lives on the server's thread. The dialogue reads the next
// command only once the replies to the last one have been taken by the system, so a
// client that does not read its replies stops being read; its deadline then ends it.
#pragma once

#include "exchange/ftp_command.h"
#include "remote/exchange_server_station.h"
#include "remote/exchange_server_waits.h"

#include <QByteArray>
#include <QString>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <memory>
#include <optional>

class QFile;

namespace exchange {

// Writes all of bytes: at once where the system takes them, else as it drains. The
// bytes written, also when ec tells why it stopped.
asio::awaitable<std::size_t> writeAll(asio::ip::tcp::socket& s, const char* bytes, std::size_t size,
                                      std::error_code& ec);

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    using Address = asio::ip::address;

    ServerConnection(ServerStation& station, asio::ip::tcp::socket control, const Address& peer,
                     const ServerLimits& limits);
    // Spawns the dialogue and its deadline; they keep the connection alive.
    static void start(std::shared_ptr<ServerConnection> c);
    // The server stops: every wait ends at once and the connection closes.
    void stop();

private:
    using Clock = ConnectionWaits::Clock;

    // The dialogue.
    asio::awaitable<void> run();
    asio::awaitable<std::optional<QByteArray>> nextLine();
    // Answers one command; false when the connection is to close.
    asio::awaitable<bool> handle(const ftp::Command& cmd);
    // The commands that only answer.
    void answer(const ftp::Command& cmd);
    asio::awaitable<bool> login(const QByteArray& password);
    asio::awaitable<void> pause(std::chrono::milliseconds d);
    void reply(int code, const QByteArray& text) { out_ += ftp::reply(code, text); }
    void send(const QByteArray& bytes) { out_ += bytes; }
    // Hands the replies written so far to the system; false when the connection broke
    // or its deadline passed first.
    asio::awaitable<bool> flush();
    asio::awaitable<void> closeControl();
    void cancelAll();
    bool gone() const { return stopping_ || !control_.is_open(); }

    // The data channel.
    // PASV, EPSV, PORT, EPRT and SIZE.
    void answerData(const ftp::Command& cmd);
    void passive(bool extended);
    void active(const ftp::Command& cmd);
    void dropData();
    asio::awaitable<bool> openData();
    // Replies 150 with opening, then opens the data connection set up before; false,
    // with 425 replied, when it cannot be opened.
    asio::awaitable<bool> beginData(const QByteArray& opening);
    // Sends size bytes of file; the bytes the system took.
    asio::awaitable<qint64> sendFile(QFile& file, qint64 size, std::error_code& ec);
    // Ends the data connection's sending side and waits for the client to close its
    // own: true only when it does so without an error.
    asio::awaitable<bool> finishData();
    asio::awaitable<void> retrieve(const QByteArray& name);
    // The file that an offer holds for name, claimed; nullopt (550 replied, the log
    // told why) when nothing waits for it here.
    std::optional<Claim> claimFile(const QByteArray& name);
    // Sends the claimed file; false when none of its bytes left (it goes back then).
    asio::awaitable<bool> sendClaimed(const QByteArray& name, const Claim& claim);
    asio::awaitable<void> list();
    asio::awaitable<void> store();
    asio::awaitable<std::optional<QByteArray>> receiveUpload();
    bool clientStillThere();
    void keepUpload(const QByteArray& bytes);
    bool dataReady();

    ServerNote summary() const;
    void event(const QString& line) { station_.event(line); }

    ServerStation& station_;
    asio::ip::tcp::socket control_;
    ConnectionWaits waits_;
    asio::steady_timer pause_;
    Address peer_;
    // The addresses as the offers name them: the one this connection reached, its peer's.
    QString local_;
    QString peerText_;
    ServerLimits limits_;
    Clock::time_point greeted_;
    ftp::LineBuffer lines_;
    std::array<char, 1024> in_{};
    QByteArray out_;

    QByteArray user_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    int failures_ = 0;
    // Data connection set up by PASV/EPSV or PORT/EPRT for the next transfer.
    std::optional<asio::ip::tcp::acceptor> passive_;
    std::optional<asio::ip::tcp::endpoint> active_;
    std::optional<asio::ip::tcp::socket> data_;
    // This connection's own upload, complete.
    QString upload_;
    bool fetchedSettings_ = false;
    bool fetchedFirmware_ = false;
    OfferId offer_ = 0; // the offer whose file was fetched
    bool stopping_ = false;
};

// A name or an argument sent by a client, fit for a log line.
QString printable(const QByteArray& bytes);

} // namespace exchange
