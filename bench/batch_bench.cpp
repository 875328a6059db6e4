// Batch benchmark: a plan of reads and writes run by "tirval-cli remote batch run" against
// "tirval-sim fleet" (its times scaled down, with panels that never call, panels that
// call late and a stranger fetching from every call-back address), held to its model:
// the modems' SMS rate or the busiest address that writes hold, whichever is longer, and
// the last wait. With --sources the plan names each panel's own address, so that a write's
// file is offered to that address alone; without, the writes share the call-back addresses. In the
// same run the same sessions one after another ("remote read" and "remote write", one process each,
// as a station without batches does them), scaled to the plan's size, give the speed-up. The
// fleet's dump proves what each panel holds afterwards: what the plan wrote to it where its write
// is done, its own settings where not; the fleet's "sms" lines, stamped as they come, give how
// closely and how often each modem sent.
//
//   tirval_batch_bench [--panels N] [--sequential N] [--time-scale X] [--modems K]
//                      [--callbacks C] [--never PCT] [--late PCT] [--no-stranger]
//                      [--rate N] [--seed S] [--sources] [--keep DIR]
//
// Targets (exit 1 when one is missed): wall time at most 1.15 times the model, at least
// 12 times quicker than one after another, no panel holding what it should not, each
// modem's SMS as far apart and as few in a minute as the run's rate allows.
#include "database/batch_journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double>(t - t0).count();
}

struct Options {
    int panels = 2000;    // the plan: odd panels read, even ones written
    int sequential = 100; // sessions one after another, for the speed-up
    double timeScale = 0.05;
    int modems = 2;
    int callbacks = 8; // 127.0.0.2 onwards
    int never = 5;
    int late = 2;
    bool stranger = true;
    int rate = 10; // SMS a modem may send a minute, in the field's time
    int seed = 1;
    bool sources = false; // the plan names each panel's address in the fleet
    QString keep;         // the work folder is kept there when given
};

// A child process with its standard input and output on pipes (or output to a file),
// its exit awaited with its resource usage.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (in_ >= 0)
            ::close(in_);
        if (reader_.joinable())
            reader_.join();
    }

    // Starts program with args and the environment plus env; its output goes to the
    // lines (piped) or to outFile, its errors to errFile.
    bool start(const QString& program, const QStringList& args, const QStringList& env, bool piped,
               const QString& outFile, const QString& errFile) {
        int inPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        if (piped && (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0))
            return false;
        std::vector<std::string> argStore{program.toStdString()};
        for (const QString& a : args)
            argStore.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e)
            envStore.emplace_back(*e);
        for (const QString& e : env)
            envStore.push_back(e.toStdString());
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out = outFile.toStdString();
        const std::string err = errFile.toStdString();
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            if (piped) {
                ::dup2(inPipe[0], 0);
                ::dup2(outPipe[1], 1);
            } else {
                const int devNull = ::open("/dev/null", O_RDONLY);
                ::dup2(devNull, 0);
                const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(o, 1);
            }
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(e, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (piped) {
            ::close(inPipe[0]);
            ::close(outPipe[1]);
            in_ = inPipe[1];
            const int fd = outPipe[0];
            reader_ = std::thread([this, fd] { readLines(fd); });
        }
        return true;
    }

    // Writes a line to its standard input.
    void say(const char* line) {
        if (in_ >= 0)
            (void)!::write(in_, line, std::strlen(line));
    }

    // Waits for its end: the exit code (-1: killed by a signal), the time it ran.
    int wait() {
        if (pid_ <= 0)
            return code_;
        int status = 0;
        rusage usage{};
        while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        ended_ = Clock::now();
        pid_ = -1;
        maxRssKiB_ = usage.ru_maxrss;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }
    // Kills it (SIGKILL) and waits for it.
    void kill() {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
        wait();
    }
    pid_t pid() const { return pid_; }
    double seconds() const { return secondsSince(started_, ended_); }
    long maxRssKiB() const { return maxRssKiB_; }

    struct Line {
        Clock::time_point at;
        std::string text;
    };
    // The lines from the piped output so far.
    std::vector<Line> lines() {
        const std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // Waits until some line satisfies found, for at most timeout; the line or nothing.
    std::optional<Line> waitForLine(const std::function<bool(const std::string&)>& found,
                                    std::chrono::milliseconds timeout, size_t from = 0) {
        std::unique_lock<std::mutex> hold(lock_);
        const Clock::time_point until = Clock::now() + timeout;
        size_t seen = from;
        for (;;) {
            for (; seen < lines_.size(); ++seen)
                if (found(lines_[seen].text))
                    return lines_[seen];
            if (ended_reading_ || Clock::now() >= until)
                return std::nullopt;
            grew_.wait_until(hold, until);
        }
    }

private:
    void readLines(int fd) {
        std::string partial;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const Clock::time_point at = Clock::now();
            partial.append(buf, size_t(n));
            const std::lock_guard<std::mutex> hold(lock_);
            size_t nl;
            while ((nl = partial.find('\n')) != std::string::npos) {
                lines_.push_back({at, partial.substr(0, nl)});
                partial.erase(0, nl + 1);
            }
            grew_.notify_all();
        }
        ::close(fd);
        const std::lock_guard<std::mutex> hold(lock_);
        ended_reading_ = true;
        grew_.notify_all();
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int code_ = -1;
    long maxRssKiB_ = 0;
    Clock::time_point started_{}, ended_{};
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable grew_;
    std::vector<Line> lines_;
    bool ended_reading_ = false;
};

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A fleet started, its modems' ports read from its first lines.
struct Fleet {
    Child process;
    QStringList modems;
    std::map<int, QString> sources; // the address each panel connects from
    // faults: the panels' faults of the options; stranger: and the stranger.
    bool start(const Options& o, int panels, int modemCount, int port, bool faults, bool stranger,
               const QString& dump, const QString& errFile) {
        QStringList args{"fleet",
                         "--panels",
                         QString::number(panels),
                         "--modems",
                         QString::number(modemCount),
                         "--time-scale",
                         QString::number(o.timeScale),
                         "--seed",
                         QString::number(o.seed),
                         "--ftp-port",
                         QString::number(port),
                         "--max-sessions",
                         "400"};
        if (faults)
            args << "--never" << QString::number(o.never) << "--late" << QString::number(o.late);
        if (stranger)
            args << "--stranger";
        if (!dump.isEmpty())
            args << "--dump" << dump;
        if (!process.start(QStringLiteral(TIRVAL_SIM), args, {}, true, {}, errFile))
            return false;
        // The modems' paths, then a line per panel.
        const auto last = process.waitForLine(
            [panels](const std::string& l) {
                return startsWith(l, "panel " + std::to_string(panels) + " ");
            },
            std::chrono::seconds(30));
        if (!last)
            return false;
        // "panel I NUMBER CODE_OBJECT SOURCE [FAULT...]"
        for (const Child::Line& l : process.lines()) {
            if (startsWith(l.text, "/"))
                modems << QString::fromStdString(l.text);
            const QStringList f = QString::fromStdString(l.text).split(' ');
            if (f.size() >= 5 && f[0] == "panel")
                sources[f[1].toInt()] = f[4];
        }
        return modems.size() == modemCount && int(sources.size()) == panels;
    }
    // "quit", and the dump where one was asked for.
    bool quit() {
        process.say("quit\n");
        const bool dumped =
            process
                .waitForLine([](const std::string& l) { return startsWith(l, "dumped "); },
                             std::chrono::seconds(60))
                .has_value();
        return process.wait() == 0 && dumped;
    }
};

// Runs tirval-cli with its program folder home; the exit code.
int runCli(Child& c, const QString& home, const QStringList& args, const QString& logStem) {
    if (!c.start(QStringLiteral(TIRVAL_CLI), args, {QStringLiteral("TIRVAL_HOME=") + home}, false,
                 logStem + ".out", logStem + ".err"))
        return -1;
    return c.wait();
}

// A port that no one listens on now; the fleet must know it before the server binds it.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t size = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

QString stem(int panel) {
    return device_file::fileName(1 + (panel - 1) % 7, 1000 + panel);
}
QString sim(int panel) {
    return QStringLiteral("916000%1").arg(panel, 4, 10, QLatin1Char('0'));
}
bool isWrite(int panel) {
    return panel % 2 == 0;
}

// The settings of a device file, its date field left out; nothing when it cannot be read.
std::optional<Settings> settingsOf(const QString& path, const QString& programFolder) {
    const device_file::ReadResult r = device_file::readFirstLine(path);
    if (!r.ok())
        return std::nullopt;
    SettingsModel model(programFolder);
    if (!image::decodeInto(model, r.firstLine).isEmpty())
        return std::nullopt;
    Settings s = model.settings();
    s.when.clear();
    return s;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The plan's settings for written panels: each panel's own, from the fleet's dump of
// itself at the start, with its object name changed; with --sources every row names the
// address its panel connects from.
bool writePlan(const Options& o, const std::map<int, QString>& sources, const QString& originals,
               const QString& work, const QString& plan) {
    QDir().mkpath(work + "/settings");
    QByteArray csv = "action,sim,object,start_code,settings,firmware,source\n";
    for (int i = 1; i <= o.panels; ++i) {
        const int code = 1 + (i - 1) % 7;
        QString settings;
        if (isWrite(i)) {
            std::optional<Settings> s = settingsOf(originals + '/' + stem(i), work);
            if (!s) {
                std::fprintf(stderr, "cannot read the fleet's %s\n", qPrintable(stem(i)));
                return false;
            }
            s->objName = QStringLiteral("Пакет %1").arg(i);
            const image::EncodeResult e = image::encode(*s, image::todayDateText());
            settings = QStringLiteral("settings/") + stem(i);
            if (!e.ok() || !device_file::write(work + '/' + settings, e.image).isEmpty())
                return false;
        }
        const QString source = o.sources ? sources.at(i) : QString();
        csv += QStringLiteral("%1,%2,%3,%4,%5,,%6\n")
                   .arg(isWrite(i) ? "W" : "R", sim(i))
                   .arg(1000 + i)
                   .arg(code)
                   .arg(settings, source)
                   .toUtf8();
    }
    QFile f(plan);
    return f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size();
}

QString duration(double s) {
    if (s < 120)
        return QStringLiteral("%1 s").arg(s, 0, 'f', 1);
    const int m = int(std::lround(s / 60));
    return m < 120 ? QStringLiteral("%1 min").arg(m)
                   : QStringLiteral("%1 h %2 min").arg(m / 60).arg(m % 60);
}

// The most of times (seconds, sorted) within any window of length seconds, and where the
// first such window starts.
std::pair<int, double> mostInWindow(const std::vector<double>& times, double window) {
    int most = 0;
    double from = 0;
    size_t first = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        while (times[i] - times[first] >= window)
            ++first;
        if (int(i - first + 1) > most) {
            most = int(i - first + 1);
            from = times[first];
        }
    }
    return {most, from};
}

bool parse(const QStringList& args, Options& o) {
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == "--no-stranger") {
            o.stranger = false;
            continue;
        }
        if (a == "--sources") {
            o.sources = true;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString v = args[++i];
        bool ok = true;
        if (a == "--panels")
            o.panels = v.toInt(&ok);
        else if (a == "--sequential")
            o.sequential = v.toInt(&ok);
        else if (a == "--time-scale")
            o.timeScale = v.toDouble(&ok);
        else if (a == "--modems")
            o.modems = v.toInt(&ok);
        else if (a == "--callbacks")
            o.callbacks = v.toInt(&ok);
        else if (a == "--never")
            o.never = v.toInt(&ok);
        else if (a == "--late")
            o.late = v.toInt(&ok);
        else if (a == "--rate")
            o.rate = v.toInt(&ok);
        else if (a == "--seed")
            o.seed = v.toInt(&ok);
        else if (a == "--keep")
            o.keep = v;
        else
            return false;
        if (!ok)
            return false;
    }
    return o.panels >= 2 && o.panels <= 9000 && o.sequential >= 2 && o.sequential <= o.panels &&
           o.timeScale > 0 && o.modems >= 1 && o.callbacks >= 1 && o.callbacks <= 250 &&
           o.rate >= 1;
}

// The sessions one after another: each panel of a fleet of its own (the same times and
// faults, no stranger: a single write cannot tell its panel from one) read or written by
// a process of its own. The seconds they took in all, or a negative number.
double oneAfterAnother(const Options& o, const QString& work, int port, int* failed) {
    const QString home = work + "/single";
    QDir().mkpath(home);
    Fleet fleet;
    if (!fleet.start(o, o.sequential, 1, port, true, false, {}, work + "/single-fleet.err"))
        return -1;
    const int readWait = int(std::ceil(150 * o.timeScale));
    const int writeWait = int(std::ceil(120 * o.timeScale));
    const Clock::time_point t0 = Clock::now();
    *failed = 0;
    for (int i = 1; i <= o.sequential; ++i) {
        QStringList args{"remote"};
        if (isWrite(i))
            args << "write" << work + "/settings/" + stem(i) << "--yes";
        else
            args << "read";
        args << "--modem" << fleet.modems[0] << "--sim" << sim(i) << "--ip"
             << "127.0.0.1"
             << "--port" << QString::number(port) << "--folder" << home << "--wait"
             << QString::number(isWrite(i) ? writeWait : readWait) << "--time-scale"
             << QString::number(o.timeScale);
        Child c;
        if (runCli(c, home, args, work + "/single-" + QString::number(i)) != 0)
            ++*failed;
    }
    const double seconds = secondsSince(t0, Clock::now());
    fleet.process.say("quit\n");
    fleet.process.wait();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::signal(SIGPIPE, SIG_IGN); // a fleet that ended is told so by its exit, not by a signal
    Options o;
    if (!parse(app.arguments(), o)) {
        std::fprintf(stderr, "usage: tirval_batch_bench [--panels N] [--sequential N] "
                             "[--time-scale X] [--modems K] [--callbacks C] [--never PCT] "
                             "[--late PCT] [--no-stranger] [--rate N] [--seed S] [--sources] "
                             "[--keep DIR]\n");
        return 2;
    }
    QTemporaryDir temp;
    const QString work = o.keep.isEmpty() ? temp.path() : QDir(o.keep).absolutePath();
    QDir().mkpath(work);
    const int port = freePort();
    const QString configuration =
        o.sources ? QStringLiteral("each row names its panel's source address")
                  : QStringLiteral("no source addresses, the writes share the call-back addresses");
    std::printf("Plan: %d panels (%d reads, %d writes), %d modems at %d SMS a minute, "
                "%d call-back addresses, %s; fleet at time scale %g, never %d%%, late %d%%%s\n",
                o.panels, (o.panels + 1) / 2, o.panels / 2, o.modems, o.rate, o.callbacks,
                qPrintable(configuration), o.timeScale, o.never, o.late,
                o.stranger ? ", a stranger" : "");
    std::fflush(stdout);

    // Every panel's own settings, as the fleet starts them.
    const QString originals = work + "/originals";
    std::map<int, QString> sources;
    {
        Fleet first;
        if (!first.start(o, o.panels, 1, port, false, false, originals, work + "/originals.err") ||
            !first.quit()) {
            std::fprintf(stderr, "tirval-sim fleet did not start or dump\n");
            return 1;
        }
        sources = first.sources;
    }
    const QString plan = work + "/plan.csv";
    if (!writePlan(o, sources, originals, work, plan))
        return 1;

    int singleFailed = 0;
    const double single = oneAfterAnother(o, work, port, &singleFailed);
    if (single < 0) {
        std::fprintf(stderr, "the fleet for the sessions one after another did not start\n");
        return 1;
    }
    const double perSession = single / o.sequential;
    std::printf("One after another: %d sessions in %.1f s (%.2f s each, %d failed); "
                "%d would take %s (in the field: %s)\n",
                o.sequential, single, perSession, singleFailed, o.panels,
                qPrintable(duration(perSession * o.panels)),
                qPrintable(duration(perSession * o.panels / o.timeScale)));
    std::fflush(stdout);

    // The batch.
    const QString dump = work + "/dump";
    const QString batchDir = work + "/batch";
    const QString program = work + "/program";
    QDir().mkpath(program);
    Fleet fleet;
    if (!fleet.start(o, o.panels, o.modems, port, true, o.stranger, dump, work + "/fleet.err")) {
        std::fprintf(stderr, "tirval-sim fleet did not start\n");
        return 1;
    }
    const double wait = 150 * o.timeScale;
    const double hold = 300 * o.timeScale;
    const int smsPerMinute = int(std::lround(o.rate / o.timeScale));
    QStringList args{"remote", "batch", "run", plan, "--batch", batchDir};
    for (const QString& m : fleet.modems)
        args << "--modem" << m;
    for (int c = 0; c < o.callbacks; ++c)
        args << "--callback" << QStringLiteral("127.0.0.%1").arg(2 + c);
    args << "--port" << QString::number(port) << "--wait" << QString::number(wait) << "--hold"
         << QString::number(hold) << "--sms-per-minute" << QString::number(smsPerMinute)
         << "--attempts"
         << "1"
         << "--folder" << program << "--time-scale" << QString::number(o.timeScale);
    const size_t linesBefore = fleet.process.lines().size();
    Child run;
    const int code = runCli(run, program, args, work + "/batch-run");
    const double wall = run.seconds();
    const std::vector<Child::Line> lines = fleet.process.lines();
    if (!fleet.quit()) {
        std::fprintf(stderr, "tirval-sim fleet did not end with its dump\n");
        return 1;
    }
    const batch::Replay replay = batch::replay(batchDir);
    if (!replay.error.isEmpty() || replay.rows.size() != o.panels) {
        std::fprintf(stderr, "batch run exited %d; journal: %s, %d rows (see %s)\n", code,
                     qPrintable(replay.error), int(replay.rows.size()),
                     qPrintable(work + "/batch-run.err"));
        return 1;
    }

    // The SMS, per modem, as the fleet told them.
    std::map<int, std::vector<double>> smsTimes;
    int smsCount = 0;
    const Clock::time_point t0 = lines.empty() ? Clock::now() : lines.front().at;
    for (size_t i = linesBefore; i < lines.size(); ++i) {
        int modem = 0;
        if (std::sscanf(lines[i].text.c_str(), "sms %d ", &modem) == 1) {
            smsTimes[modem].push_back(secondsSince(t0, lines[i].at));
            ++smsCount;
        }
    }
    // In the field's time a modem sends at most --rate in any minute; at this scale the
    // run's rate is rate / scale in real minutes, its SMS no closer than 60 / that apart
    // but for a modem's first two, which go together. A scaled minute may then hold the
    // rate and one: the first two and the rest spaced (the field's per-minute count, which
    // would hold back the last, counts in real minutes here). So the rule is checked as
    // the run keeps it, and the most in a scaled minute told beside it.
    const double minute = 60 * o.timeScale;
    const double spacing = 60.0 / smsPerMinute;
    int mostPerMinute = 0;
    int mostPerRealMinute = 0;
    double mostFrom = 0;
    double closest = 1e9; // the closest two SMS of a modem after its first two, in seconds
    for (auto& [modem, times] : smsTimes) {
        const auto [most, from] = mostInWindow(times, minute);
        if (most > mostPerMinute) {
            mostPerMinute = most;
            mostFrom = from - times.front();
        }
        mostPerRealMinute = std::max(mostPerRealMinute, mostInWindow(times, 60).first);
        for (size_t i = 2; i < times.size(); ++i)
            closest = std::min(closest, times[i] - times[i - 1]);
    }
    // The fleet's line of an SMS comes a few milliseconds after the send began.
    const bool rateKept = closest >= spacing * 0.97 && mostPerRealMinute <= smsPerMinute;
    {
        // The fleet's lines as they came, for a look afterwards.
        QFile log(work + "/fleet.log");
        if (log.open(QIODevice::WriteOnly))
            for (size_t i = linesBefore; i < lines.size(); ++i)
                log.write(QByteArray::number(secondsSince(t0, lines[i].at), 'f', 3) + ' ' +
                          QByteArray::fromStdString(lines[i].text) + '\n');
    }

    // The busiest address that writes hold: a panel's own where the plan names it, else
    // the call-back address it was given. Its writes go one after another, each from its
    // SMS to its end, with the hold after each whose panel did not call. On a shared
    // address a write whose file was fetched (done, or contested by a second fetch) holds
    // it until its wait and the hold after it have passed since its SMS: whoever fetched
    // first may have been a stranger, its panel still on its way.
    std::map<QString, double> busy;
    std::map<batch::State, int> counts;
    for (const batch::RowState& r : replay.rows) {
        ++counts[r.state];
        if (r.action != "W" || r.callback.isEmpty() || !r.started.isValid() || !r.ended.isValid())
            continue;
        const bool shared = !o.sources;
        const QString place = shared ? r.callback : sources.at(r.row);
        const double ran = r.started.msecsTo(r.ended) / 1000.0;
        if (shared && (r.state == batch::State::Done || r.state == batch::State::Contested))
            busy[place] += std::max(ran, wait + hold);
        else
            busy[place] += ran + (r.state == batch::State::Done ? 0 : hold);
    }
    double addressTime = 0;
    QString busiest;
    for (const auto& [address, seconds] : busy)
        if (seconds > addressTime) {
            addressTime = seconds;
            busiest = address;
        }
    const double smsTime = smsCount / (o.modems * smsPerMinute / 60.0);
    const double model = std::max(smsTime, addressTime) + wait;

    // What each panel holds: the plan's settings where its write is done, its own where
    // its row did nothing to it; a contested write may have reached it or not.
    int differ = 0;
    QStringList differing;
    for (const batch::RowState& r : replay.rows) {
        const int i = r.row;
        const QString held = dump + '/' + stem(i);
        const QByteArray own = fileBytes(originals + '/' + stem(i));
        const std::optional<Settings> now = settingsOf(held, work);
        const std::optional<Settings> planned =
            isWrite(i) ? settingsOf(work + "/settings/" + stem(i), work) : std::nullopt;
        const bool holdsOwn = fileBytes(held) == own && !own.isEmpty();
        const bool holdsPlanned = planned && now && *now == *planned;
        bool right = false;
        if (r.action == "W" && r.state == batch::State::Done)
            right = holdsPlanned;
        else if (r.action == "W" && r.state == batch::State::Contested)
            right = holdsPlanned || holdsOwn;
        else
            right = holdsOwn;
        if (!right) {
            ++differ;
            if (differing.size() < 10)
                differing << QStringLiteral("%1 (%2)").arg(stem(i), batch::stateName(r.state));
        }
    }

    QStringList stateCounts;
    for (const auto& [state, n] : counts)
        stateCounts << QStringLiteral("%1 %2").arg(batch::stateName(state)).arg(n);
    const double ratio = wall / model;
    const double speedUp = perSession * o.panels / wall;
    std::printf("Batch: exit %d, %s; %d SMS; peak memory of the run %.1f MiB\n", code,
                qPrintable(stateCounts.join(", ")), smsCount, run.maxRssKiB() / 1024.0);
    std::printf("Wall time %.1f s (in the field: %s)\n", wall,
                qPrintable(duration(wall / o.timeScale)));
    std::printf("Model %.1f s: SMS time %.1f s (%d SMS / %d modems at %d a minute), address "
                "time %.1f s (%s, its writes one after another with their holds), last wait "
                "%.1f s\n",
                model, smsTime, smsCount, o.modems, smsPerMinute, addressTime, qPrintable(busiest),
                wait);
    std::printf("Wall / model: %.3f (target at most 1.15)\n", ratio);
    std::printf("Speed-up against one after another: %.1f (target at least 12)\n", speedUp);
    std::printf("Panels holding other settings than planned: %d (target 0)%s%s\n", differ,
                differing.isEmpty() ? "" : ": ", qPrintable(differing.join(", ")));
    std::printf("SMS per modem: the closest two after the first two %.3f s apart (at least %.3f), "
                "the most in any 60 s %d (at most %d); the most in a scaled minute (%.1f s) %d "
                "against the rate %d, from %.1f s after the modem's first\n",
                closest, spacing, mostPerRealMinute, smsPerMinute, minute, mostPerMinute, o.rate,
                mostFrom);
    const bool met = ratio <= 1.15 && speedUp >= 12 && differ == 0 && rateKept && code >= 0;
    std::printf("%s (%s)\n", met ? "All targets met" : "A target was missed",
                qPrintable(configuration));
    return met ? 0 : 1;
}
