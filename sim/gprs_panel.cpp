/*
 * Plays an FTP client over plain sockets on a worker thread. GprsPanel::start checks the text,
 * then session waits out the delay and runs one connection, or up to two for 'P'. A connection
 * logs in, switches to binary, opens a passive data connection and stores or fetches one file; a
 * fetched Prog.dat then becomes the image in PanelState. Socket and Ftp keep a failure as text,
 * which a "gprs failed" line reports. The atomic stop_ tells the worker to end its waits, and
 * busy_ refuses a second session until the first is over.
 */
#include "sim/gprs_panel.h"

#include "sim/panel_image.h"
#include "sim/panel_state.h"
#include "sim/peer_core.h"

#include <QCryptographicHash>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr qsizetype kMaxFile = 1024 * 1024; // a fetched file larger than this is refused
constexpr qsizetype kMaxReply = 4096;       // one reply line

// Digits and dots only, checked first because inet_pton stops at a NUL and would accept the text
// before one. Empty text passes the loop and is refused by inet_pton.
bool parseAddress(const QByteArray& text, in_addr* out) {
    for (const char c : text)
        if ((c < '0' || c > '9') && c != '.')
            return false;
    return ::inet_pton(AF_INET, text.constData(), out) == 1;
}

// One socket with bounded waits that also end when stop is set.
class Socket {
public:
    Socket(const std::atomic<bool>& stop, int timeoutMs) : stop_(stop), timeoutMs_(timeoutMs) {}
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Stays empty when the other end closes in order, which is how receiveAll tells a whole stream
    // from a broken one. Nothing resets it, so each connection gets new Socket objects.
    QByteArray error;

    bool connectTo(const in_addr& address, quint16 port) {
        close();
        // Non-blocking, so that connect, send and recv return at once and the waiting happens in
        // wait(), where the deadline and stop are checked.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return fail("socket");
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr = address;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 &&
            errno != EINPROGRESS)
            return fail("connect");
        if (!wait(POLLOUT))
            return false;
        // A refused connection makes the socket writable too, so only SO_ERROR tells whether it
        // was made. It is copied to errno because fail() takes its text from there.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            errno = err;
            return fail("connect");
        }
        return true;
    }

    // A partial send advances done and goes on from there. The time-out starts anew at each wait,
    // so it bounds one stall and not the whole transfer. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE, which would end the process.
    bool send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLOUT))
                    return false;
            } else {
                return fail("send");
            }
        }
        return true;
    }

    // Some bytes into buffer; false at the end of the stream or on a failure (error set).
    bool receive(QByteArray& buffer) {
        for (;;) {
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer.append(chunk, n);
                return true;
            }
            if (n == 0)
                return false;
            if (errno != EAGAIN && errno != EINTR)
                return fail("receive");
            if (!wait(POLLIN))
                return false;
        }
    }

    // Everything until the other end closes, at most limit bytes.
    bool receiveAll(QByteArray& out, qsizetype limit) {
        while (receive(out)) {
            if (out.size() > limit) {
                error = "too large";
                return false;
            }
        }
        return error.isEmpty();
    }

    // Closes with a reset, as a link that breaks.
    void reset() {
        const linger abortive{1, 0};
        if (fd_ >= 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close();
    }

    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    in_addr peer() const {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        return sa.sin_addr;
    }

private:
    bool fail(const char* what) {
        error = QByteArray(what) + ": " + std::strerror(errno);
        return false;
    }

    // Waits in short slices so that a stop is seen soon.
    bool wait(short events) {
        // Fixed before the loop, so slices and interrupted polls do not extend it. With 250 ms the
        // polls last at most 100, 100 and about 50 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        for (;;) {
            if (stop_) {
                error = "stopped";
                return false;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                error = "time-out";
                return false;
            }
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, 100)));
            if (n > 0)
                return true; // errors and hang-ups show in the next call
            if (n < 0 && errno != EINTR)
                return fail("poll");
        }
    }

    const std::atomic<bool>& stop_;
    int timeoutMs_;
    int fd_ = -1;
};

// The control connection: commands and their replies.
class Ftp {
public:
    Ftp(const std::atomic<bool>& stop, int timeoutMs) : control(stop, timeoutMs) {}

    Socket control;
    QByteArray last; // the last reply line

    QByteArray error() const { return control.error.isEmpty() ? "reply " + last : control.error; }

    // The code of the next whole reply (its last line for a multi-line one), or -1.
    int reply() {
        // Empty until the first line gives the code. After "230-Welcome" lines are skipped until
        // one is "230" or starts with "230 "; text between them may itself start with other
        // digits.
        QByteArray first;
        for (;;) {
            const QByteArray line = nextLine();
            if (line.isNull())
                return -1;
            last = line;
            if (first.isEmpty()) {
                if (line.size() < 3)
                    return -1;
                first = line.left(3);
                if (line.size() > 3 && line[3] == '-')
                    continue;
                return first.toInt();
            }
            if (line.startsWith(first) && (line.size() == 3 || line[3] == ' '))
                return first.toInt();
        }
    }

    int command(const QByteArray& line) { return control.send(line + "\r\n") ? reply() : -1; }

    // PASV, and the data connection to the port it names, on the control's address
    // (a server behind NAT may name an address of its own network).
    bool passive(Socket& data) {
        if (command("PASV") != 227)
            return false;
        // The port is the last two of six numbers: (127,0,0,1,8,73) gives 8 << 8 | 73 = 2121.
        const qsizetype open = last.indexOf('(');
        const qsizetype close = last.indexOf(')', open);
        const QList<QByteArray> parts = last.mid(open + 1, close - open - 1).split(',');
        bool ok1 = false;
        bool ok2 = false;
        const int hi = parts.value(4).trimmed().toInt(&ok1);
        const int lo = parts.value(5).trimmed().toInt(&ok2);
        if (open < 0 || close < 0 || parts.size() != 6 || !ok1 || !ok2 || hi > 255 || lo > 255)
            return false;
        if (!data.connectTo(control.peer(), static_cast<quint16>(hi << 8 | lo))) {
            // Copied across because the caller reports ftp.error(), which looks only at the
            // control socket.
            control.error = "data " + data.error;
            return false;
        }
        return true;
    }

private:
    QByteArray nextLine() {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n');
            if (end >= 0) {
                QByteArray line = buffer_.left(end);
                buffer_.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            // Tested only while no line feed is held, so a server that never ends its line cannot
            // grow the buffer without bound.
            if (buffer_.size() > kMaxReply) {
                control.error = "reply too long";
                return QByteArray();
            }
            if (!control.receive(buffer_)) {
                // An orderly close sets no error, and error() would then show the previous reply
                // as the cause.
                if (control.error.isEmpty())
                    control.error = "closed";
                return QByteArray();
            }
        }
    }

    QByteArray buffer_;
};

bool fail(const QByteArray& why) {
    say("gprs failed " + why);
    return false;
}

// Reaches the server and logs in as the options say; false, told, when either fails.
bool logIn(Ftp& ftp, const QByteArray& address, const GprsOptions& o) {
    in_addr a{};
    // The result can be ignored: start() lets only text through whose address has parsed.
    parseAddress(address, &a);
    if (!ftp.control.connectTo(a, o.port))
        return fail(ftp.control.error);
    // The server speaks first. Its greeting has to be read before USER, or every later reply would
    // be matched to the wrong command.
    if (ftp.reply() != 220)
        return fail(ftp.error());

    int code = ftp.command("USER " + o.user);
    if (code == 331)
        code = ftp.command("PASS " + (o.wrongPassword ? o.password + "-wrong" : o.password));
    if (code != 230) {
        if (code < 0)
            return fail(ftp.error());
        say("gprs login refused");
        ftp.command("QUIT");
        say("gprs end");
        return false;
    }
    say("gprs login OK");
    return true;
}

// Uploads the panel's image as name over the open data connection.
bool store(Ftp& ftp, Socket& data, const QByteArray& name, PanelState& state) {
    const QByteArray file = state.image() + "\r\n"; // as a device file holds it
    const int code = ftp.command("STOR " + name);
    if (code != 150 && code != 125)
        return fail(ftp.error());
    if (!data.send(file))
        return fail("data " + data.error);
    data.close(); // the end of the stream ends the upload
    // The server confirms with 226 only after it has seen the stream end, so this wait has to come
    // after the close.
    if (ftp.reply() != 226)
        return fail(ftp.error());
    say("gprs stored " + name + ' ' + QByteArray::number(file.size()));
    return true;
}

// Downloads name whole into file. With cutAfter 0 or more the download is reset after
// that many bytes instead, and the fetch fails.
bool fetch(Ftp& ftp, Socket& data, const QByteArray& name, int cutAfter, QByteArray& file) {
    const int code = ftp.command("RETR " + name);
    if (code != 150 && code != 125)
        return fail(ftp.error());
    if (cutAfter >= 0) {
        // Whole chunks are kept, so the count may pass cutAfter: a cut at 100 can report 4096. A
        // shorter file ends the loop at its end.
        while (file.size() < cutAfter && data.receive(file)) {
        }
        data.reset();
        say("gprs cut " + name + ' ' + QByteArray::number(file.size()) + ' ' +
            QByteArray::number(ftp.reply()));
        return false;
    }
    if (!data.receiveAll(file, kMaxFile))
        return fail("data " + data.error);
    data.close();
    if (ftp.reply() != 226)
        return fail(ftp.error());
    say("gprs fetched " + name + ' ' + QByteArray::number(file.size()));
    return true;
}

// Makes the image on the first line of the fetched file the panel's own.
bool adopt(const QByteArray& file, const QByteArray& name, PanelState& state) {
    const QByteArray image = firstLine(file);
    if (image.isEmpty())
        return fail("empty " + name);
    state.adopt(image);
    say("gprs adopted " + QByteArray::number(image.size()) + ' ' +
        QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex());
    return true;
}

} // namespace

GprsPanel::GprsPanel(GprsOptions options, PanelState& state)
    : o_(std::move(options)), state_(state) {}

GprsPanel::~GprsPanel() {
    // Set before the join, which would otherwise last as long as the session's delays and
    // time-outs. A std::thread still joinable at its destruction would end the program.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool GprsPanel::isSessionText(const QByteArray& text) {
    in_addr a{};
    return text.size() > 1 && (text[0] == 'R' || text[0] == 'W' || text[0] == 'P') &&
           parseAddress(text.mid(1), &a);
}

void GprsPanel::start(const QByteArray& text) {
    if (!isSessionText(text))
        return;
    if (o_.never)
        return;
    if (busy_) {
        say("gprs failed busy");
        return;
    }
    // A finished thread stays joinable until joined, and assigning to a joinable std::thread ends
    // the program.
    if (worker_.joinable())
        worker_.join(); // the last session has ended
    // Set before the thread exists: set afterwards, it could overwrite the false of a session that
    // was already over and refuse all later ones.
    busy_ = true;
    worker_ = std::thread([this, kind = text[0], address = text.mid(1)] {
        session(kind, address);
        busy_ = false;
    });
}

void GprsPanel::session(char kind, QByteArray address) {
    const auto until = Clock::now() + std::chrono::milliseconds(o_.delayMs);
    while (Clock::now() < until) {
        if (stop_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    switch (kind) {
    case 'R':
        connection(address, Step::Store, "Param.dev");
        break;
    case 'W':
        connection(address, Step::FetchAndAdopt, "Prog.dat");
        break;
    case 'P':
        // The second connection runs only if the first returned true, so a cut or failed firmware
        // download leaves the image unchanged.
        if (connection(address, Step::Fetch, "Firmware.fmw"))
            connection(address, Step::FetchAndAdopt, "Prog.dat");
        break;
    }
}

bool GprsPanel::connection(const QByteArray& address, Step step, const QByteArray& name) {
    say("gprs connect " + address + ' ' + QByteArray::number(o_.port));
    Ftp ftp(stop_, o_.timeoutMs);
    if (!logIn(ftp, address, o_))
        return false;
    // From here on a failure returns at once, without QUIT, and the destructors close the sockets.
    // Binary type comes before the transfer so that the server converts no line ends.
    if (ftp.command("TYPE I") != 200)
        return fail(ftp.error());

    Socket data(stop_, o_.timeoutMs);
    if (!ftp.passive(data))
        return fail(ftp.error());
    if (step == Step::Store) {
        if (!store(ftp, data, name, state_))
            return false;
    } else {
        QByteArray file;
        if (!fetch(ftp, data, name, step == Step::Fetch ? o_.cutAfter : -1, file))
            return false;
        if (step == Step::FetchAndAdopt && !adopt(file, name, state_))
            return false;
    }
    ftp.command("QUIT");
    say("gprs end");
    return true;
}

} // namespace sim
