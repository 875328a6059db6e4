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
#include <utility>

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

    // From source (host byte order; 0: the system's choice) to address and port.
    bool connectTo(const in_addr& address, quint16 port, quint32 source) {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return fail("socket");
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (source != 0) {
            // The port is taken at connect, so that many panels behind one address
            // (a carrier's NAT) are not limited by the ports one bind can hold.
            ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(source);
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
                return fail("bind");
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr = address;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 &&
            errno != EINPROGRESS)
            return fail("connect");
        if (!wait(POLLOUT))
            return false;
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
    Ftp(const std::atomic<bool>& stop, int timeoutMs, quint32 source)
        : control(stop, timeoutMs), source_(source) {}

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
        const qsizetype open = last.indexOf('(');
        const qsizetype close = last.indexOf(')', open);
        const QList<QByteArray> parts = last.mid(open + 1, close - open - 1).split(',');
        bool ok1 = false;
        bool ok2 = false;
        const int hi = parts.value(4).trimmed().toInt(&ok1);
        const int lo = parts.value(5).trimmed().toInt(&ok2);
        if (open < 0 || close < 0 || parts.size() != 6 || !ok1 || !ok2 || hi > 255 || lo > 255)
            return false;
        if (!data.connectTo(control.peer(), static_cast<quint16>(hi << 8 | lo), source_)) {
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
    quint32 source_;
};

enum class Step { Store, Fetch, FetchAndAdopt };

// The connections of one session (or of a stranger's try), as its event lines tell.
class Caller {
public:
    Caller(const GprsOptions& o, PanelState* state, const std::atomic<bool>& stop)
        : o_(o), state_(state), stop_(stop), breakNext_(o.breakLink) {}

    // Connects, logs in and does step with the file name; true when all of it worked.
    bool connection(const QByteArray& address, Step step, const QByteArray& name) {
        const QByteArray from = sourceText(o_.source);
        tell("connect " + address + ' ' + QByteArray::number(o_.port) +
             (from.isEmpty() ? QByteArray() : " from " + from));
        Ftp ftp(stop_, o_.timeoutMs, o_.source);
        if (!logIn(ftp, address))
            return false;
        if (ftp.command("TYPE I") != 200)
            return fail(ftp.error());

        Socket data(stop_, o_.timeoutMs);
        if (!ftp.passive(data))
            return fail(ftp.error());
        const bool breaks = std::exchange(breakNext_, false);
        if (step == Step::Store) {
            if (!store(ftp, data, name, breaks))
                return false;
        } else {
            QByteArray file;
            if (!fetch(ftp, data, name, breaks, step == Step::Fetch ? o_.cutAfter : -1, file))
                return false;
            if (step == Step::FetchAndAdopt && !adopt(file, name))
                return false;
        }
        ftp.command("QUIT");
        tell("end");
        return true;
    }

private:
    void tell(const QByteArray& what) const { say(o_.tag + ' ' + what); }

    bool fail(const QByteArray& why) const {
        tell("failed " + why);
        return false;
    }

    // Reaches the server and logs in as the options say; false, told, when either fails.
    bool logIn(Ftp& ftp, const QByteArray& address) const {
        in_addr a{};
        parseAddress(address, &a);
        if (!ftp.control.connectTo(a, o_.port, o_.source))
            return fail(ftp.control.error);
        if (ftp.reply() != 220)
            return fail(ftp.error());

        int code = ftp.command("USER " + o_.user);
        if (code == 331)
            code = ftp.command("PASS " + (o_.wrongPassword ? o_.password + "-wrong" : o_.password));
        if (code != 230) {
            if (code < 0)
                return fail(ftp.error());
            tell("login refused");
            ftp.command("QUIT");
            tell("end");
            return false;
        }
        tell("login OK");
        return true;
    }

    // The link breaks: both connections are reset, as when the panel's GPRS drops.
    bool breakOff(Ftp& ftp, Socket& data, const QByteArray& name, qsizetype moved) const {
        data.reset();
        ftp.control.reset();
        tell("cut " + name + ' ' + QByteArray::number(moved));
        return false;
    }

    // Uploads the panel's image as name over the open data connection; with breaks,
    // only its first half goes before the link breaks.
    bool store(Ftp& ftp, Socket& data, const QByteArray& name, bool breaks) const {
        const QByteArray file = state_->image() + "\r\n"; // as a device file holds it
        const int code = ftp.command("STOR " + name);
        if (code != 150 && code != 125)
            return fail(ftp.error());
        if (breaks) {
            const QByteArray half = file.left(file.size() / 2);
            if (!data.send(half))
                return fail("data " + data.error);
            return breakOff(ftp, data, name, half.size());
        }
        if (!data.send(file))
            return fail("data " + data.error);
        data.close(); // the end of the stream ends the upload
        if (ftp.reply() != 226)
            return fail(ftp.error());
        tell("stored " + name + ' ' + QByteArray::number(file.size()));
        return true;
    }

    // Downloads name whole into file. With breaks the link breaks once some of it has
    // come; with cutAfter 0 or more the download is reset after that many bytes
    // instead, and the fetch fails.
    bool fetch(Ftp& ftp, Socket& data, const QByteArray& name, bool breaks, int cutAfter,
               QByteArray& file) const {
        const int code = ftp.command("RETR " + name);
        if (code != 150 && code != 125)
            return fail(ftp.error());
        if (breaks) {
            while (file.isEmpty() && data.receive(file)) {
            }
            return breakOff(ftp, data, name, file.size());
        }
        if (cutAfter >= 0) {
            while (file.size() < cutAfter && data.receive(file)) {
            }
            data.reset();
            tell("cut " + name + ' ' + QByteArray::number(file.size()) + ' ' +
                 QByteArray::number(ftp.reply()));
            return false;
        }
        if (!data.receiveAll(file, kMaxFile))
            return fail("data " + data.error);
        data.close();
        if (ftp.reply() != 226)
            return fail(ftp.error());
        tell("fetched " + name + ' ' + QByteArray::number(file.size()));
        return true;
    }

    // Makes the image on the first line of the fetched file the panel's own.
    bool adopt(const QByteArray& file, const QByteArray& name) const {
        const QByteArray image = firstLine(file);
        if (image.isEmpty())
            return fail("empty " + name);
        state_->adopt(image);
        tell("adopted " + QByteArray::number(image.size()) + ' ' +
             QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex());
        return true;
    }

    const GprsOptions& o_;
    PanelState* state_; // null for a stranger, who only fetches
    const std::atomic<bool>& stop_;
    bool breakNext_;
};

} // namespace

bool isGprsSessionText(const QByteArray& text) {
    in_addr a{};
    return text.size() > 1 && (text[0] == 'R' || text[0] == 'W' || text[0] == 'P') &&
           parseAddress(text.mid(1), &a);
}

QByteArray sourceText(quint32 source) {
    if (source == 0)
        return QByteArray();
    return QByteArray::number(source >> 24) + '.' + QByteArray::number(source >> 16 & 0xFF) + '.' +
           QByteArray::number(source >> 8 & 0xFF) + '.' + QByteArray::number(source & 0xFF);
}

void runGprsSession(const GprsOptions& o, PanelState& state, char kind, const QByteArray& address,
                    const std::atomic<bool>& stop) {
    const auto until = Clock::now() + std::chrono::milliseconds(o.delayMs);
    while (Clock::now() < until) {
        if (stop)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Caller caller(o, &state, stop);
    switch (kind) {
    case 'R':
        caller.connection(address, Step::Store, "Param.dev");
        break;
    case 'W':
        caller.connection(address, Step::FetchAndAdopt, "Prog.dat");
        break;
    case 'P':
        if (caller.connection(address, Step::Fetch, "Firmware.fmw"))
            caller.connection(address, Step::FetchAndAdopt, "Prog.dat");
        break;
    }
}

void runGprsFetch(const GprsOptions& o, const QByteArray& address, const QByteArray& name,
                  const std::atomic<bool>& stop) {
    Caller(o, nullptr, stop).connection(address, Step::Fetch, name);
}

GprsPanel::GprsPanel(GprsOptions options, PanelState& state)
    : o_(std::move(options)), state_(state) {}

GprsPanel::~GprsPanel() {
    // Set before the join, which would otherwise last as long as the session's delays and
    // time-outs. A std::thread still joinable at its destruction would end the program.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

void GprsPanel::start(const QByteArray& text) {
    if (!isGprsSessionText(text))
        return;
    if (o_.never)
        return;
    if (busy_) {
        say(o_.tag + " failed busy");
        return;
    }
    if (worker_.joinable())
        worker_.join(); // the last session has ended
    busy_ = true;
    worker_ = std::thread([this, kind = text[0], address = text.mid(1)] {
        runGprsSession(o_, state_, kind, address, stop_);
        busy_ = false;
    });
}

} // namespace sim
