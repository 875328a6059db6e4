#include "sim/peer_core.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace sim {

int openTerminal(unsigned baud, const char* who, bool watchOpens) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "tirval-sim %s: pseudo-terminal: %s\n", who, std::strerror(errno));
        return -1;
    }
    const char* slaveName = ::ptsname(master);
    // Our own hold on the other end keeps the pair alive while the programmer closes
    // and reopens its port, and sets the raw line the port will have.
    const int slave = slaveName ? ::open(slaveName, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        std::fprintf(stderr, "tirval-sim %s: pseudo-terminal: %s\n", who, std::strerror(errno));
        return -1;
    }
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, static_cast<speed_t>(baud));
    ::tcsetattr(slave, TCSANOW, &tio);
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    // In packet mode every read says what it is: data, or a change on the other end
    // such as its buffers being cleared.
    int on = 1;
    if (watchOpens && ::ioctl(master, TIOCPKT, &on) != 0) {
        std::fprintf(stderr, "tirval-sim %s: packet mode: %s\n", who, std::strerror(errno));
        return -1;
    }
    say(slaveName);
    return master;
}

void say(const QByteArray& line) {
    static std::mutex lock; // the GPRS side speaks from a thread of its own
    const std::lock_guard<std::mutex> hold(lock);
    const QByteArray b = line + '\n';
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fflush(stdout);
}

void writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            return;
        }
        data += n;
        size -= n;
    }
}

bool ByteReader::take(quint8& b, int timeoutMs) {
    if (pos_ >= len_) {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN))
            return false;
        const ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n <= 0)
            return false;
        pos_ = 0;
        len_ = static_cast<int>(n);
        if (packets_) {
            // The first byte of a packet: data follows, or the other end changed.
            const int control = static_cast<quint8>(buf_[0]);
            pos_ = 1;
            if (control != TIOCPKT_DATA) {
                if (control & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
                    opened_ = true;
                len_ = 0;
                return false;
            }
            if (len_ == 1)
                return false;
        }
    }
    b = static_cast<quint8>(buf_[pos_++]);
    return true;
}

namespace {

// The earliest deadline of any side, as a poll time-out (-1: none).
int timeoutFor(const std::vector<Side*>& sides) {
    std::optional<Clock::time_point> first;
    for (Side* s : sides) {
        const Peer& p = s->peer();
        if (const std::optional<Clock::time_point> next = p.nextDue ? p.nextDue() : std::nullopt)
            first = first ? std::min(*first, *next) : *next;
    }
    if (!first)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*first - Clock::now());
    return static_cast<int>(std::max<qint64>(0, left.count()));
}

// Hands the complete lines of standard input to every side; false when one ends them.
bool dispatch(QByteArray& lines, const std::vector<Side*>& sides) {
    qsizetype end;
    while ((end = lines.indexOf('\n')) >= 0) {
        const QByteArray line = lines.left(end).trimmed();
        lines.remove(0, end + 1);
        bool goOn = true;
        for (Side* s : sides)
            if (s->peer().command && !s->peer().command(line))
                goOn = false;
        if (!goOn)
            return false;
    }
    return true;
}

} // namespace

int run(const std::vector<Side*>& sides, bool endWithInput) {
    QByteArray lines;
    bool stdinOpen = true;
    std::vector<pollfd> fds(sides.size() + 1);
    for (;;) {
        bool buffered = false;
        for (size_t i = 0; i < sides.size(); ++i) {
            fds[i] = {sides[i]->reader().fd(), POLLIN, 0};
            buffered = buffered || sides[i]->reader().buffered();
        }
        fds.back() = {STDIN_FILENO, POLLIN, 0};
        const nfds_t count = stdinOpen ? fds.size() : fds.size() - 1;
        // With stdin closed, its slot is left out (it is the last one).
        const int n = buffered ? 0 : ::poll(fds.data(), count, timeoutFor(sides));
        if (n < 0 && errno != EINTR)
            return 1;
        if (stdinOpen && n > 0 && (fds.back().revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) {
                stdinOpen = false;
                if (endWithInput)
                    return 0;
            } else {
                lines.append(buf, got);
                if (!dispatch(lines, sides))
                    return 0;
            }
        }
        for (size_t i = 0; i < sides.size(); ++i) {
            Side* s = sides[i];
            if (s->reader().buffered() || (n > 0 && (fds[i].revents & POLLIN)))
                s->peer().received(s->reader());
            if (s->peer().due)
                s->peer().due();
        }
    }
}

} // namespace sim
