// Exchange server benchmark: panel sessions (login, PASV, RETR "Prog.dat", QUIT) on
// loopback, 1,000 one after another and then 50 at a time. Prints sessions per second
// and the server's CPU time per session, read from the kernel's accounting of the
// server process itself (so the client's own speed does not count). Where vsftpd is
// installed, it serves the same file in the same run for comparison.
//
//   tirval_server_bench [--sequential N] [--concurrent C] [--rounds R] [--vsftpd PATH|none]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

// One panel session; true when the file came whole.
bool session(const char* source, quint16 port, const char* user, const char* pass,
             size_t expected) {
    const quint32 loopback = 0x7F000001;
    Control c(connectFrom(source, loopback, port));
    if (!starts(c.reply(), "220") || !starts(c.ask(std::string("USER ") + user), "331") ||
        !starts(c.ask(std::string("PASS ") + pass), "230"))
        return false;
    const std::string pasv = c.ask("PASV");
    if (!starts(pasv, "227"))
        return false;
    unsigned h1, h2, h3, h4, p1, p2;
    const size_t open = pasv.find('(');
    if (open == std::string::npos ||
        std::sscanf(pasv.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        return false;
    const int data =
        connectFrom(source, (h1 << 24) | (h2 << 16) | (h3 << 8) | h4, quint16(p1 * 256 + p2));
    if (data < 0)
        return false;
    if (!starts(c.ask("RETR Prog.dat"), "150")) {
        ::close(data);
        return false;
    }
    size_t got = 0;
    char b[8192];
    for (ssize_t n; (n = ::read(data, b, sizeof b)) > 0;)
        got += size_t(n);
    ::close(data);
    const bool done = starts(c.reply(), "226");
    const bool bye = starts(c.ask("QUIT"), "221");
    return done && bye && got == expected;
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

struct Result {
    Phase sequential, concurrent;
    bool ok = false;
};

Result measure(const char* name, bool forking, QProcess& server, quint16 port, const char* user,
               const char* pass, size_t expected, int sequential, int concurrent, int rounds) {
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
    int sequential = 1000, concurrent = 50, rounds = 20;
    QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sequential"))
            sequential = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--concurrent"))
            concurrent = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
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

    std::printf("%d sequential sessions, then %d at a time x %d; each: login, PASV, RETR "
                "Prog.dat (%d bytes), QUIT\n",
                sequential, concurrent, rounds, int(file.size()));
    const quint16 ourPort = freePort();
    QProcess ours;
    ours.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ours.setStandardOutputFile(QProcess::nullDevice());
    ours.start(QStringLiteral(TIRVAL_CLI),
               {"serve", "--listen", "127.0.0.1", "--port", QString::number(ourPort), "--folder",
                dir.filePath("folder")});
    const Result a = measure("tirval", false, ours, ourPort, "Planwork", "TRKWFon",
                             size_t(file.size()), sequential, concurrent, rounds);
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
                               "pasv_enable=YES\nconnect_from_port_20=NO\n")
                    .arg(port)
                    .arg(dir.filePath("anon"))
                    .toUtf8() +
                asUser);
        c.close();
        QProcess v;
        v.setProcessChannelMode(QProcess::ForwardedChannels);
        v.start(vsftpd, {conf});
        b = measure("vsftpd", true, v, port, "anonymous", "x", size_t(file.size()), sequential,
                    concurrent, rounds);
        stop(v);
    } else {
        std::printf("vsftpd not installed: no comparison\n");
    }

    if (haveVsftpd && a.ok && b.ok) {
        const auto ratio = [](const Phase& x, const Phase& y) {
            return (y.serverUs() / y.sessions) / std::max(0.1, x.serverUs() / x.sessions);
        };
        std::printf("CPU per session, vsftpd / tirval: %.1f sequential, %.1f concurrent "
                    "(goal: at least 20)\n",
                    ratio(a.sequential, b.sequential), ratio(a.concurrent, b.concurrent));
    }
    return a.ok && (!haveVsftpd || b.ok) ? 0 : 1;
}
