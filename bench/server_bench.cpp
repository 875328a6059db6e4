// Exchange server benchmark: panel sessions (login, PASV, RETR "Prog.dat", QUIT) on
// loopback, 1,000 one after another and then 50 at a time. Prints sessions per second
// and the server's CPU time per session, read from the kernel's accounting of the
// server process itself (so the client's own speed does not count). Then it holds
// 10,000 logged-in idle connections from 100 loopback addresses (127.0.0.x) and
// measures sessions beside them: their CPU against that on the idle server, the
// slowest session's time, and the server's memory. Where vsftpd is installed, it meets
// the same in the same run for comparison; a server that forks per connection is held
// up to what the machine's memory and --hold-seconds (600) allow, and shown with what
// it held.
//
//   tirval_server_bench [--sequential N] [--concurrent C] [--rounds R] [--held N]
//                       [--hold-seconds S]
//                       [--vsftpd PATH|none]
//   tirval_server_bench --soak SECONDS
//       panel sessions mixed with hostile clients for SECONDS (an hour for the real soak);
//       fails unless every panel was served and the server's memory and descriptors
//       stayed flat after the first fifth of the time.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- A minimal blocking FTP client ----------------------------------------------

int connectFrom(const char* source, quint32 addr, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A server that stops answering fails the session instead of holding up the run.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &src.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(addr);
    to.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Control {
public:
    explicit Control(int fd) : fd_(fd) {}
    ~Control() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The final line of the next reply ("227 ..."), or empty on a failure.
    std::string reply() {
        for (;;) {
            const size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (line.size() >= 4 && line[3] == ' ')
                    return line;
                continue; // a middle line of a multi-line reply
            }
            char b[4096];
            const ssize_t n = ::read(fd_, b, sizeof b);
            if (n <= 0)
                return std::string();
            buf_.append(b, size_t(n));
        }
    }
    bool send(const std::string& line) {
        const std::string l = line + "\r\n";
        return ::write(fd_, l.data(), l.size()) == ssize_t(l.size());
    }
    std::string ask(const std::string& line) { return send(line) ? reply() : std::string(); }

private:
    int fd_;
    std::string buf_;
};

bool starts(const std::string& s, const char* code) {
    return s.rfind(code, 0) == 0;
}

// One panel session; true when the file came whole. Otherwise why names the step that
// failed and the system's error then ("data connect: Connection refused").
bool session(const char* source, quint16 port, const char* user, const char* pass, size_t expected,
             std::string* why = nullptr) {
    const auto failed = [why](const char* step, const std::string& reply = std::string()) {
        if (why)
            *why = std::string(step) + ": " +
                   (reply.empty() ? std::string(std::strerror(errno)) : reply.substr(0, 60));
        return false;
    };
    const quint32 loopback = 0x7F000001;
    errno = 0;
    Control c(connectFrom(source, loopback, port));
    if (const std::string r = c.reply(); !starts(r, "220"))
        return failed("greeting", r);
    if (!starts(c.ask(std::string("USER ") + user), "331") ||
        !starts(c.ask(std::string("PASS ") + pass), "230"))
        return failed("login");
    const std::string pasv = c.ask("PASV");
    unsigned h1, h2, h3, h4, p1, p2;
    const size_t open = pasv.find('(');
    if (!starts(pasv, "227") || open == std::string::npos ||
        std::sscanf(pasv.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        return failed("PASV", pasv);
    const int data =
        connectFrom(source, (h1 << 24) | (h2 << 16) | (h3 << 8) | h4, quint16(p1 * 256 + p2));
    if (data < 0)
        return failed("data connect");
    if (const std::string r = c.ask("RETR Prog.dat"); !starts(r, "150")) {
        ::close(data);
        return failed("RETR", r);
    }
    size_t got = 0;
    char b[8192];
    ssize_t n = 0;
    while ((n = ::read(data, b, sizeof b)) > 0)
        got += size_t(n);
    const bool readFailed = n < 0;
    ::close(data);
    if (readFailed || got != expected)
        return failed("data", readFailed ? std::string() : std::to_string(got) + " bytes");
    if (const std::string r = c.reply(); !starts(r, "226"))
        return failed("transfer's end", r);
    if (const std::string r = c.ask("QUIT"); !starts(r, "221"))
        return failed("QUIT", r);
    return true;
}

// ---- The server's CPU time from its own accounting --------------------------------

// utime + stime + cutime + cstime of pid, in microseconds (children count once reaped:
// a forking server's sessions are its children).
double cpuMicros(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // Fields from "state" (3) on: utime is field 14, so index 11 here.
    double ticks = 0;
    for (int i = 11; i <= 14 && i < fields.size(); ++i)
        ticks += fields[i].toDouble();
    return ticks * 1e6 / double(::sysconf(_SC_CLK_TCK));
}

// The same from the scheduler's accounting in nanoseconds (finer, but only the
// process's own threads).
double schedMicros(qint64 pid) {
    double ns = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tasks) {
        QFile f(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(t));
        if (f.open(QIODevice::ReadOnly))
            ns += f.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1000.0;
}

struct Phase {
    int sessions = 0;
    int failures = 0;
    double seconds = 0;
    double cpuUs = 0;   // from /proc/PID/stat in clock ticks, reaped children included
    double schedUs = 0; // from schedstat in nanoseconds, the process's own threads only
    bool forking = false;
    // A forking server works in its children; an event-driven one in its own threads,
    // where the finer count applies.
    double serverUs() const { return forking ? cpuUs : schedUs; }
};

Phase runPhase(qint64 pid, quint16 port, const char* user, const char* pass, size_t expected,
               int clients, int perClient) {
    Phase p;
    p.sessions = clients * perClient;
    QThread::msleep(200); // let earlier sessions be reaped and accounted
    const double cpu0 = cpuMicros(pid), sched0 = schedMicros(pid);
    std::atomic<int> failures{0};
    QElapsedTimer t;
    t.start();
    if (clients == 1) {
        for (int i = 0; i < perClient; ++i)
            failures += !session("127.0.0.1", port, user, pass, expected);
    } else {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                // Each panel from an address of its own, as panels in the field.
                const std::string source = "127.0.1." + std::to_string(10 + c);
                for (int i = 0; i < perClient; ++i)
                    failures += !session(source.c_str(), port, user, pass, expected);
            });
        }
        for (std::thread& th : threads)
            th.join();
    }
    p.seconds = t.elapsed() / 1000.0;
    QThread::msleep(300);
    p.cpuUs = cpuMicros(pid) - cpu0;
    p.schedUs = schedMicros(pid) - sched0;
    p.failures = failures;
    return p;
}

void print(const char* server, const char* phase, const Phase& p) {
    std::printf("%-7s %-16s %5d sessions %3d failed %8.0f sessions/s %9.1f us CPU/session"
                " (ticks with children: %.1f, own threads: %.1f)\n",
                server, phase, p.sessions, p.failures, p.sessions / p.seconds,
                p.serverUs() / p.sessions, p.cpuUs / p.sessions, p.schedUs / p.sessions);
    std::fflush(stdout);
}

quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool waitListening(quint16 port) {
    for (int i = 0; i < 100; ++i) {
        const int fd = connectFrom("127.0.0.1", 0x7F000001, port);
        if (fd >= 0) {
            Control c(fd);
            if (starts(c.reply(), "220")) {
                c.send("QUIT");
                return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

// Resident memory of pid and of all its descendants (a forking server's sessions and
// their helpers), in KiB.
long treeRssKiB(qint64 pid) {
    QHash<qint64, qint64> parentOf;
    QHash<qint64, long> rss;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& p : all) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray st = stat.readAll();
        parentOf.insert(p.toLongLong(),
                        st.mid(st.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
        QFile status(QStringLiteral("/proc/%1/status").arg(p));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                rss.insert(p.toLongLong(), l.mid(6).trimmed().split(' ').first().toLong());
    }
    long total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        qint64 p = it.key();
        for (int depth = 0; p > 1 && p != pid && depth < 16; ++depth)
            p = parentOf.value(p);
        if (p == pid)
            total += it.value();
    }
    return total;
}

// What the system can still give, in KiB.
long availableKiB() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("MemAvailable:"))
            return l.mid(13).trimmed().split(' ').first().toLong();
    return 0;
}

// Logged-in connections that stay idle, from 127.0.0.1 to 127.0.0.100 in turn. A server
// that forks a process per connection may exhaust the machine first: holding stops while
// a quarter of the memory is still free, or after limitMs; stopped says why.
std::vector<int> holdIdle(int count, quint16 port, const char* user, const char* pass,
                          qint64 limitMs, std::string& stopped) {
    std::vector<int> held;
    const long reserveKiB = availableKiB() / 4;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0 && availableKiB() < reserveKiB) {
            stopped = "the machine's memory ran low";
            break;
        }
        if (clock.elapsed() > limitMs) {
            stopped = "time ran out";
            break;
        }
        const std::string source = "127.0.0." + std::to_string(1 + i % 100);
        const int fd = connectFrom(source.c_str(), 0x7F000001, port);
        if (fd < 0) {
            stopped = "a connection was refused";
            break;
        }
        auto line = [&](const std::string& l) {
            const std::string out = l + "\r\n";
            return ::write(fd, out.data(), out.size()) == ssize_t(out.size());
        };
        char b[512];
        // The greeting, then the two replies of the login, read as they come.
        bool ok = ::read(fd, b, sizeof b) > 0 && line(std::string("USER ") + user) &&
                  ::read(fd, b, sizeof b) > 0 && line(std::string("PASS ") + pass);
        ok = ok && ::read(fd, b, sizeof b) > 0 && std::strncmp(b, "230", 3) == 0;
        if (!ok) {
            ::close(fd);
            stopped = "a login failed";
            break;
        }
        held.push_back(fd);
    }
    return held;
}

struct Held {
    int held = 0;
    Phase idle, beside;
    double slowestMs = 0;
    long rssBeforeKiB = 0, rssHeldKiB = 0;
};

// Sessions on the idle server, then the same beside count idle connections.
Held measureHeld(const char* name, bool forking, qint64 pid, quint16 port, const char* user,
                 const char* pass, size_t expected, int count, int sessions, qint64 holdLimitMs) {
    Held h;
    h.rssBeforeKiB = treeRssKiB(pid);
    h.idle = runPhase(pid, port, user, pass, expected, 1, sessions);
    h.idle.forking = forking;
    std::string stopped;
    const std::vector<int> held = holdIdle(count, port, user, pass, holdLimitMs, stopped);
    h.held = int(held.size());
    if (h.held < count)
        std::printf("%-7s held %d of %d idle connections: %s\n", name, h.held, count,
                    stopped.c_str());
    QThread::msleep(500);
    h.rssHeldKiB = treeRssKiB(pid);
    h.beside = runPhase(pid, port, user, pass, expected, 1, sessions);
    h.beside.forking = forking;
    QElapsedTimer t;
    for (int i = 0; i < 5; ++i) {
        t.start();
        h.beside.failures += !session("127.0.1.200", port, user, pass, expected);
        h.slowestMs = std::max(h.slowestMs, t.nsecsElapsed() / 1e6);
    }
    for (int fd : held)
        ::close(fd);
    std::printf("%-7s %d idle held: %9.1f us CPU/session beside them, %.1f on the idle server "
                "(x%.2f); slowest session %.1f ms; memory %ld MiB, %ld MiB before; %d failed\n",
                name, h.held, h.beside.serverUs() / h.beside.sessions,
                h.idle.serverUs() / h.idle.sessions,
                h.beside.serverUs() / std::max(1.0, h.idle.serverUs()), h.slowestMs,
                h.rssHeldKiB / 1024, h.rssBeforeKiB / 1024, h.beside.failures);
    std::fflush(stdout);
    return h;
}

// ---- The soak -----------------------------------------------------------------------

int openDescriptors(qint64 pid) {
    return int(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
}

// One hostile client of kind 0..2: a deaf one that sends commands and never reads, a
// download cut by a reset, a stranger that connects and says nothing.
void hostileClient(int kind, const char* source, quint16 port) {
    const int fd = connectFrom(source, 0x7F000001, port);
    if (fd < 0)
        return;
    if (kind == 0) {
        const std::string burst = [] {
            std::string b;
            for (int i = 0; i < 200; ++i)
                b += "USER x\r\nNOOP\r\n";
            return b;
        }();
        for (int i = 0; i < 20; ++i)
            if (::send(fd, burst.data(), burst.size(), MSG_DONTWAIT) <= 0)
                break;
        QThread::msleep(300);
    } else if (kind == 1) {
        Control c(fd);
        if (starts(c.reply(), "220") && starts(c.ask("USER Planwork"), "331") &&
            starts(c.ask("PASS TRKWFon"), "230")) {
            const std::string pasv = c.ask("PASV");
            unsigned h1, h2, h3, h4, p1, p2;
            const size_t open = pasv.find('(');
            if (open != std::string::npos && std::sscanf(pasv.c_str() + open, "(%u,%u,%u,%u,%u,%u)",
                                                         &h1, &h2, &h3, &h4, &p1, &p2) == 6) {
                const int data = connectFrom(source, 0x7F000001, quint16(p1 * 256 + p2));
                c.send("RETR Prog.dat");
                char b[100];
                if (data >= 0 && ::read(data, b, sizeof b) > 0) {
                    const linger reset{1, 0};
                    ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                if (data >= 0)
                    ::close(data);
                c.reply();
            }
        }
        return; // Control closes fd
    } else {
        QThread::msleep(500);
    }
    ::close(fd);
}

int soak(quint16 port, qint64 pid, int seconds, size_t expected) {
    std::atomic<bool> done{false};
    std::atomic<int> served{0}, failed{0};
    std::mutex whyMutex;
    std::map<std::string, int> whys; // how many sessions failed so
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::string source = "127.0.2." + std::to_string(10 + t);
            while (!done) {
                std::string why;
                if (session(source.c_str(), port, "Planwork", "TRKWFon", expected, &why)) {
                    ++served;
                    continue;
                }
                ++failed;
                std::lock_guard lock(whyMutex);
                ++whys[why];
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            const std::string source = "127.0.3." + std::to_string(10 + t);
            while (!done)
                hostileClient(t, source.c_str(), port);
        });
    QElapsedTimer clock;
    clock.start();
    const qint64 warmUpMs = qint64(seconds) * 200;
    long rssAfterWarmUp = 0, rssMax = 0;
    int fdsAfterWarmUp = 0, fdsMax = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(1000);
        const long rss = treeRssKiB(pid);
        const int fds = openDescriptors(pid);
        if (rssAfterWarmUp == 0 && clock.elapsed() >= warmUpMs) {
            rssAfterWarmUp = rss;
            fdsAfterWarmUp = fds;
        }
        if (rssAfterWarmUp != 0) {
            rssMax = std::max(rssMax, rss);
            fdsMax = std::max(fdsMax, fds);
        }
    }
    done = true;
    for (std::thread& th : threads)
        th.join();
    // Flat: what the clients hold at any moment comes and goes; growth beyond it is a leak.
    const bool flat = rssMax - rssAfterWarmUp < 16 * 1024 && fdsMax - fdsAfterWarmUp < 64;
    std::printf("soak %d s: %d panel sessions served, %d failed; memory %ld KiB after warm-up, "
                "%ld KiB at most; descriptors %d after warm-up, %d at most: %s\n",
                seconds, int(served), int(failed), rssAfterWarmUp, rssMax, fdsAfterWarmUp, fdsMax,
                flat && failed == 0 && served > 0 ? "held" : "FAILED");
    for (const auto& [why, count] : whys)
        std::printf("  %d failed at %s\n", count, why.c_str());
    return flat && failed == 0 && served > 0 ? 0 : 1;
}

struct Result {
    Phase sequential, concurrent;
    Held held;
    bool ok = false;
};

Result measure(const char* name, bool forking, QProcess& server, quint16 port, const char* user,
               const char* pass, size_t expected, int sequential, int concurrent, int rounds,
               int held, qint64 holdLimitMs) {
    Result r;
    if (!server.waitForStarted(5000) || !waitListening(port)) {
        std::fprintf(stderr, "%s did not start: %s\n", name,
                     server.readAllStandardError().constData());
        return r;
    }
    const qint64 pid = server.processId();
    // A few sessions first, so that start-up costs do not count.
    runPhase(pid, port, user, pass, expected, 1, 20);
    r.sequential = runPhase(pid, port, user, pass, expected, 1, sequential);
    r.sequential.forking = forking;
    print(name, "sequential", r.sequential);
    r.concurrent = runPhase(pid, port, user, pass, expected, concurrent, rounds);
    r.concurrent.forking = forking;
    print(name, ("concurrent x" + std::to_string(concurrent)).c_str(), r.concurrent);
    r.ok = r.sequential.failures == 0 && r.concurrent.failures == 0;
    if (held > 0) {
        r.held =
            measureHeld(name, forking, pid, port, user, pass, expected, held, 200, holdLimitMs);
        // The server compared with may give out before it holds them all; it is shown
        // with what it held.
        r.ok = r.ok && (forking || r.held.held == held) && r.held.beside.failures == 0;
    }
    return r;
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int sequential = 1000, concurrent = 50, rounds = 20, held = 10'000, soakSeconds = 0;
    qint64 holdLimitMs = 600'000;
    // Each held connection is a descriptor here too.
    if (rlimit l{}; ::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
    QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sequential"))
            sequential = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--concurrent"))
            concurrent = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--soak"))
            soakSeconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--held"))
            held = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--hold-seconds"))
            holdLimitMs = args[i + 1].toLongLong() * 1000;
        else if (args[i] == QLatin1String("--vsftpd"))
            vsftpd = args[i + 1];
    }

    QTemporaryDir dir;
    // A device file of the usual size for the panel shown (start code 1, object 1001).
    const QByteArray image = "050103E91" + QByteArray(1051 - 9, '^');
    const QByteArray file = image + "\r\n";
    QDir(dir.path()).mkpath(QStringLiteral("folder/Device"));
    QDir(dir.path()).mkpath(QStringLiteral("anon"));
    for (const QString& p :
         {QStringLiteral("folder/Device/1_01001.dev"), QStringLiteral("anon/Prog.dat")}) {
        QFile f(dir.filePath(p));
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(dir.filePath("anon"), QFile::permissions(dir.filePath("anon")) |
                                                    QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(dir.filePath("anon/Prog.dat"),
                          QFile::permissions(dir.filePath("anon/Prog.dat")) | QFile::ReadOther);

    if (soakSeconds > 0) {
        const quint16 port = freePort();
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.start(QStringLiteral(TIRVAL_CLI),
                     {"serve", "--listen", "127.0.0.1", "--port", QString::number(port), "--folder",
                      dir.filePath("folder")});
        if (!server.waitForStarted(5000) || !waitListening(port))
            return 1;
        const int rc = soak(port, server.processId(), soakSeconds, size_t(file.size()));
        stop(server);
        return rc;
    }
    std::printf("%d sequential sessions, then %d at a time x %d; each: login, PASV, RETR "
                "Prog.dat (%d bytes), QUIT\n",
                sequential, concurrent, rounds, int(file.size()));
    const quint16 ourPort = freePort();
    QProcess ours;
    ours.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ours.setStandardOutputFile(QProcess::nullDevice());
    ours.start(QStringLiteral(TIRVAL_CLI),
               {"serve", "--listen", "127.0.0.1", "--port", QString::number(ourPort), "--folder",
                dir.filePath("folder"), "--max-connections", "0"});
    const Result a =
        measure("tirval", false, ours, ourPort, "Planwork", "TRKWFon", size_t(file.size()),
                sequential, concurrent, rounds, held, holdLimitMs);
    stop(ours);

    Result b;
    const bool haveVsftpd = vsftpd != QLatin1String("none") && QFileInfo(vsftpd).isExecutable();
    if (haveVsftpd) {
        const quint16 port = freePort();
        const QString conf = dir.filePath("vsftpd.conf");
        QFile c(conf);
        c.open(QIODevice::WriteOnly);
        // Anonymous login with a password asked for (USER gets 331, then PASS), so
        // that both servers meet the same dialogue. Started by a user other than root,
        // vsftpd cannot change user or chroot and must be told to stay as it is.
        const QByteArray asUser = ::geteuid() == 0 ? QByteArray() : "run_as_launching_user=YES\n";
        c.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                               "listen_port=%1\nbackground=NO\nanonymous_enable=YES\n"
                               "local_enable=NO\nwrite_enable=NO\n"
                               "anon_root=%2\nmax_clients=0\nmax_per_ip=0\nxferlog_enable=NO\n"
                               "pasv_enable=YES\nconnect_from_port_20=NO\n"
                               // Held connections stay for the whole run, not its 300 s.
                               "idle_session_timeout=3600\n")
                    .arg(port)
                    .arg(dir.filePath("anon"))
                    .toUtf8() +
                asUser);
        c.close();
        QProcess v;
        v.setProcessChannelMode(QProcess::ForwardedChannels);
        v.start(vsftpd, {conf});
        b = measure("vsftpd", true, v, port, "anonymous", "x", size_t(file.size()), sequential,
                    concurrent, rounds, held, holdLimitMs);
        stop(v);
    } else {
        std::printf("vsftpd not installed: no comparison\n");
    }

    if (haveVsftpd && a.ok && b.ok) {
        const auto ratio = [](const Phase& x, const Phase& y) {
            return (y.serverUs() / y.sessions) / std::max(0.1, x.serverUs() / x.sessions);
        };
        std::printf("CPU per session, vsftpd / tirval: %.1f sequential (goal: at least 15), "
                    "%.1f concurrent\n",
                    ratio(a.sequential, b.sequential), ratio(a.concurrent, b.concurrent));
    }
    if (held > 0 && haveVsftpd && a.ok && b.ok) {
        const auto perSession = [](const Held& h) {
            return h.beside.serverUs() / h.beside.sessions;
        };
        std::printf("beside idle connections, tirval / vsftpd: %d / %d held, %.1f / %.1f us CPU "
                    "per session, %ld / %ld MiB\n",
                    a.held.held, b.held.held, perSession(a.held), perSession(b.held),
                    a.held.rssHeldKiB / 1024, b.held.rssHeldKiB / 1024);
    }
    if (held > 0 && a.ok) {
        const double factor = a.held.beside.serverUs() / std::max(1.0, a.held.idle.serverUs());
        std::printf("tirval beside %d idle: CPU x%.2f (goal: at most 2), slowest session %.0f ms "
                    "(goal: under 1000)\n",
                    a.held.held, factor, a.held.slowestMs);
    }
    return a.ok && (!haveVsftpd || b.ok) ? 0 : 1;
}
