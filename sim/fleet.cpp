#include "sim/fleet.h"

#include "sim/gprs_panel.h"
#include "sim/modem_sim.h"
#include "sim/panel_image.h"
#include "sim/panel_state.h"
#include "sim/peer_core.h"
#include "sim/peer_options.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace sim {
namespace {

const char* const kHelp = R"(Usage: tirval-sim fleet [options]

Plays a fleet of panels behind GSM modems, for a station that programs many panels
remotely. Prints the path of each modem's port, one a line (modem 1 first), then a
line per panel, then one line per event; "quit" on standard input, or its end, ends
the fleet. Each modem speaks as "tirval-sim modem" does. A message sent through any of
them to a panel's number (+7 and the panel's SIM number) reaches that panel: a command
(up to three characters) is answered by a status from the panel's number into the
modem that sent it; a session message ("R", "W" or "P" directly followed by an IPv4
address, see "tirval-sim modem --help") makes the panel connect to the exchange server
at that address, from an address of its own.

Panel I (1..N) has object number 1000 + I, start code 1 + (I - 1) % 7, the name
"Панель I", SIM number 916000 and I in four digits, and the rest of its settings from
the built-in image: panel 3 is object 1003 with start code 3 (device file 3_01003.dev)
and SIM number 9160000003. It connects from 127.1.X.Y, X.Y being I in two bytes
(127.1.0.3 for panel 3; Linux needs no set-up for addresses of 127.0.0.0/8).

Times, each multiplied by --time-scale: a message reaches a panel, or a status the
modem, 2 to 5 s after it was sent; a status is answered 1 s after its command; a
session starts 20 to 40 s after its message came (a panel registers on the network
and opens its GPRS connection first), a late one 200 s later still, so after the
programmer's wait of 150 s has ended. The panels' waits on the network are 30 s
whatever the scale.

Lines:
  PATH                      the port of a modem, one per modem, first
  panel I NUMBER CODE_OBJECT SOURCE [FAULT...]
                            panel I: its number (+79160000003), the name of its
                            device file without ".dev" (3_01003), the address it
                            connects from and its faults (never, late, cut,
                            wrong-password)
  sms M NUMBER TEXT         modem M was given TEXT to send to NUMBER
  error M NUMBER            modem M answered "ERROR" to it: it goes nowhere
  undelivered M NUMBER      no panel has that number
  delivered I M TEXT        the message sent through modem M reached panel I
  stored M INDEX NUMBER     a status from NUMBER came into modem M's store
  gprs I never              panel I was told to connect and never will
  gprs I late MS            it will connect, MS later than a panel on time
  gprs I connect ADDR PORT from SOURCE    a connection to the exchange server
  gprs I login OK|refused
  gprs I stored NAME BYTES  it uploaded its settings as NAME ("R")
  gprs I fetched NAME BYTES it fetched NAME ("W", "P")
  gprs I adopted BYTES SHA1 it took the first line of "Prog.dat" as its settings
  gprs I cut NAME BYTES     its link broke after BYTES of NAME had gone
  gprs I end                a connection ended after QUIT
  gprs I failed REASON      a connection failed and was dropped; "busy": a session
                            message came while one was under way or due
  stranger ...              the stranger's connections, told as a panel's
  dumped N DIR              --dump wrote N device files into DIR

  --panels N           the number of panels (1..9999; default 10)
  --modems K           the number of modems (1..256; default 1)
  --time-scale X       multiplies every time above (over 0, up to 100; default 1;
                       0.05 makes 20 s into 1 s)
  --seed S             chooses the faulty panels, the delays and the modems' errors
                       (default 1)
  --ftp-port P         the exchange server's port (default 21)
  --ftp-user U         the panels' user name (default Planwork)
  --ftp-password W     the panels' password (default TRKWFon)
  --image FILE         the settings that every panel's are made from (a device file;
                       default: the built-in image)
  --revision 0|1       the layout revision of the built-in image (default 1)
  --shared-source      every panel connects from 127.2.0.1, as a carrier's NAT
                       shows them
  --max-sessions M     at most M sessions at once, the others waiting their turn
                       (1..4096; default 100)
  --dump DIR           at the end, every panel's settings as the device file
                       DIR/CODE_OBJECT.dev ("%d_%05d.dev"), named by the identity it
                       started with
  --verbose            also the modems' lines of every command, PDU and listing
  Faults of the panels, each given to PCT percent of them (0..100, default 0) chosen
  from --seed; a panel may have several:
  --never PCT          never connect
  --late PCT           connect late, after the programmer's wait has surely ended
  --cut PCT            the link breaks mid-way through the transfer of the panel's
                       first session (later sessions go through)
  --wrong-password PCT log in with a wrong password
  Faults of the network:
  --modem-error PCT    every modem answers "ERROR" to PCT percent of its sends
                       (drawn from --seed), which then go nowhere
  --stranger           a stranger (from 127.3.0.1; with --shared-source from the
                       panels' address) connects every 10 to 20 s to every address
                       that a session message has named, logs in with the panels'
                       login and fetches "Prog.dat"
)";

constexpr quint32 kLoopbackPanels = 127u << 24 | 1u << 16;     // 127.1.0.0
constexpr quint32 kSharedSource = 127u << 24 | 2u << 16 | 1;   // 127.2.0.1
constexpr quint32 kStrangerSource = 127u << 24 | 3u << 16 | 1; // 127.3.0.1
constexpr int kMaxAddressesSeen = 64;
// Panel I is object kFirstObject + I: the programmer's object numbers start at 1001.
constexpr int kFirstObject = 1000;

enum Fault { Never, Late, Cut, WrongPassword, FaultCount };
const char* const kFaultNames[FaultCount] = {"never", "late", "cut", "wrong-password"};

struct Options {
    int panels = 10;
    int modems = 1;
    double timeScale = 1.0;
    quint32 seed = 1;
    GprsOptions gprs;
    QString imageFile;
    int revision = 1;
    bool sharedSource = false;
    int maxSessions = 100;
    QString dump;
    bool verbose = false;
    int faultPercent[FaultCount] = {0, 0, 0, 0};
    int modemErrorPercent = 0;
    bool stranger = false;
};

bool setFlag(const QString& a, Options& o) {
    if (a == QLatin1String("--shared-source"))
        o.sharedSource = true;
    else if (a == QLatin1String("--stranger"))
        o.stranger = true;
    else if (a == QLatin1String("--verbose"))
        o.verbose = true;
    else
        return false;
    return true;
}

Setting setValue(const QString& a, const QString& v, Options& o) {
    bool ok = true;
    if (a == QLatin1String("--panels")) {
        ok = intArg(v, 1, 9999, &o.panels);
    } else if (a == QLatin1String("--modems")) {
        ok = intArg(v, 1, 256, &o.modems);
    } else if (a == QLatin1String("--time-scale")) {
        o.timeScale = v.toDouble(&ok);
        ok = ok && o.timeScale > 0 && o.timeScale <= 100;
    } else if (a == QLatin1String("--seed")) {
        o.seed = v.toUInt(&ok);
    } else if (a == QLatin1String("--ftp-port")) {
        int port = 0;
        ok = intArg(v, 1, 65535, &port);
        o.gprs.port = static_cast<quint16>(port);
    } else if (a == QLatin1String("--ftp-user")) {
        o.gprs.user = v.toLatin1();
    } else if (a == QLatin1String("--ftp-password")) {
        o.gprs.password = v.toLatin1();
    } else if (a == QLatin1String("--image")) {
        o.imageFile = v;
    } else if (a == QLatin1String("--revision")) {
        ok = intArg(v, 0, 1, &o.revision);
    } else if (a == QLatin1String("--max-sessions")) {
        ok = intArg(v, 1, 4096, &o.maxSessions);
    } else if (a == QLatin1String("--dump")) {
        o.dump = v;
        ok = !v.isEmpty();
    } else if (a == QLatin1String("--modem-error")) {
        ok = intArg(v, 0, 100, &o.modemErrorPercent);
    } else {
        for (int f = 0; f < FaultCount; ++f)
            if (a == QLatin1String("--") + QLatin1String(kFaultNames[f]))
                return intArg(v, 0, 100, &o.faultPercent[f]) ? Setting::Done : Setting::BadValue;
        return Setting::Unknown;
    }
    return ok ? Setting::Done : Setting::BadValue;
}

// A bounded pool of workers for the sessions under way: a worker is started only when
// a job finds none idle, up to the limit, and ends after a while without work; the
// rest of the jobs wait in the queue. Every wait of a worker is bounded, and stop()
// ends them all (jobs not yet begun are dropped).
class SessionPool {
public:
    explicit SessionPool(int maxWorkers) : max_(maxWorkers) {}
    ~SessionPool() { stop(); }
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // Set once the pool stops: the running jobs end at their next wait.
    const std::atomic<bool>& stopping() const { return stop_; }

    void post(std::function<void()> job) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (stop_)
            return;
        reap();
        jobs_.push_back(std::move(job));
        if (idle_ < jobs_.size() && live_ < max_) {
            ++live_;
            Worker& w = workers_.emplace_back();
            w.thread = std::thread([this, &w] { work(w); });
        }
        wake_.notify_one();
    }

    void stop() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
        for (Worker& w : workers_)
            if (w.thread.joinable())
                w.thread.join();
        workers_.clear();
    }

private:
    struct Worker {
        std::thread thread;
        bool done = false; // it has returned, or is about to: join it
    };

    // Joins the workers that ended for want of work (lock_ held; they need it no more).
    void reap() {
        for (auto w = workers_.begin(); w != workers_.end();) {
            if (!w->done) {
                ++w;
                continue;
            }
            w->thread.join();
            w = workers_.erase(w);
        }
    }

    void work(Worker& self) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            const auto giveUp = Clock::now() + kIdleEnd;
            while (jobs_.empty() && !stop_) {
                if (Clock::now() >= giveUp) {
                    --live_;
                    self.done = true;
                    return;
                }
                ++idle_;
                wake_.wait_for(hold, std::chrono::milliseconds(200));
                --idle_;
            }
            if (stop_)
                return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            hold.unlock();
            job();
            hold.lock();
        }
    }

    static constexpr std::chrono::seconds kIdleEnd{2};
    const size_t max_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::list<Worker> workers_; // a list: a worker's place stays while others come and go
    size_t live_ = 0;           // workers not done
    size_t idle_ = 0;
    std::atomic<bool> stop_{false};
};

// One panel of the fleet: its settings, who it is at the start, and its faults.
struct Panel {
    explicit Panel(QByteArray image) : state(std::move(image)) {}
    PanelState state;
    int startCode = 0;
    int object = 0;
    QByteArray number; // "+79160000003"
    quint32 source = 0;
    bool fault[FaultCount] = {false, false, false, false};
    bool sessionDone = false;      // the loop's: it has had a session (a cut is once)
    std::atomic<bool> busy{false}; // a session is due or under way
};

// A generator seeded from two numbers, the same on every run.
std::mt19937 seeded(quint32 a, quint32 b) {
    std::seed_seq seq{a, b};
    return std::mt19937(seq);
}

// A share of count indices 0..count-1, chosen from seed and salt.
std::vector<bool> chosen(int count, int percent, quint32 seed, quint32 salt) {
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::mt19937 rng = seeded(seed, salt);
    const int take = (count * percent + 50) / 100;
    std::vector<bool> out(count, false);
    for (int i = 0; i < take; ++i) {
        const int j = i + static_cast<int>(rng() % static_cast<quint32>(count - i));
        std::swap(order[i], order[j]);
        out[order[i]] = true;
    }
    return out;
}

QByteArray panelName(int index) {
    return QByteArray("\xCF\xE0\xED\xE5\xEB\xFC ") + QByteArray::number(index); // "Панель", CP1251
}

class Fleet : public Side, public SmsNetwork {
public:
    Fleet(Options o, const QByteArray& image)
        : o_(std::move(o)), rng_(seeded(o_.seed, 0x5EEDu)), pool_(o_.maxSessions) {
        std::vector<bool> faulty[FaultCount];
        for (int f = 0; f < FaultCount; ++f)
            faulty[f] = chosen(o_.panels, o_.faultPercent[f], o_.seed, static_cast<quint32>(f + 1));
        panels_.reserve(o_.panels);
        for (int i = 1; i <= o_.panels; ++i) {
            const int startCode = 1 + (i - 1) % 7;
            const QByteArray sim = "916000" + QByteArray::number(i).rightJustified(4, '0');
            const int object = kFirstObject + i;
            auto p =
                std::make_unique<Panel>(withIdentity(image, object, startCode, panelName(i), sim));
            p->startCode = startCode;
            p->object = object;
            p->number = "+7" + sim;
            p->source = o_.sharedSource ? kSharedSource : kLoopbackPanels | static_cast<quint32>(i);
            for (int f = 0; f < FaultCount; ++f)
                p->fault[f] = faulty[f][i - 1];
            byNumber_.insert(p->number, i);
            panels_.push_back(std::move(p));
        }
        peer_.received = [](ByteReader&) {};
        peer_.command = [](const QByteArray& line) { return line != "quit"; };
        // The loop wakes at least once a second, so that no wait of it is unbounded.
        peer_.nextDue = [this]() -> std::optional<Clock::time_point> {
            const Clock::time_point beat = Clock::now() + std::chrono::seconds(1);
            return due_.empty() ? beat : std::min(beat, due_.begin()->first);
        };
        peer_.due = [this] { runDue(); };
    }

    // Opens the modems, each on its terminal; false after saying why.
    bool openModems() {
        for (int m = 1; m <= o_.modems; ++m) {
            FleetModemOptions mo;
            mo.index = m;
            mo.errorPercent = o_.modemErrorPercent;
            mo.seed = o_.seed;
            mo.verbose = o_.verbose;
            std::unique_ptr<ModemSide> modem = openFleetModem(mo, *this);
            if (!modem)
                return false;
            modems_.push_back(std::move(modem));
        }
        return true;
    }

    void tellPanels() {
        for (size_t i = 0; i < panels_.size(); ++i) {
            const Panel& p = *panels_[i];
            QByteArray line = "panel " + QByteArray::number(static_cast<int>(i + 1)) + ' ' +
                              p.number + ' ' + stem(p) + ' ' + sourceText(p.source);
            for (int f = 0; f < FaultCount; ++f)
                if (p.fault[f])
                    line += QByteArray(" ") + kFaultNames[f];
            say(line);
        }
        if (o_.stranger)
            schedule(strangerPause(), {Event::Stranger, 0, 0, {}});
    }

    // The modems and the fleet's own timers, for the loop.
    std::vector<Side*> sides() {
        std::vector<Side*> out;
        for (const std::unique_ptr<ModemSide>& m : modems_)
            out.push_back(m.get());
        out.push_back(this);
        return out;
    }

    // Ends the sessions under way and waits for them.
    void stop() { pool_.stop(); }

    // Writes every panel's settings into dir; false after saying why.
    bool dump(const QString& dir) const {
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "tirval-sim fleet: cannot make %s\n", qPrintable(dir));
            return false;
        }
        for (const std::unique_ptr<Panel>& p : panels_) {
            // Read once the fleet has ended: a plain write will do (no sync for each).
            QFile f(QDir(dir).filePath(QString::fromLatin1(stem(*p) + ".dev")));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(p->state.image() + "\r\n") < 0 || !f.flush()) {
                std::fprintf(stderr, "tirval-sim fleet: cannot write %s\n",
                             qPrintable(f.fileName()));
                return false;
            }
        }
        say("dumped " + QByteArray::number(static_cast<int>(panels_.size())) + ' ' +
            QDir::toNativeSeparators(dir).toUtf8());
        return true;
    }

    ByteReader& reader() override { return none_; }
    Peer& peer() override { return peer_; }

    void sent(int modem, const QByteArray& number, const QByteArray& text) override {
        const int panel = byNumber_.value(number, 0);
        if (panel == 0) {
            say("undelivered " + QByteArray::number(modem) + ' ' + number);
            return;
        }
        if (isGprsSessionText(text)) {
            const QByteArray address = text.mid(1);
            if (!seen_.contains(address) && seen_.size() < kMaxAddressesSeen)
                seen_.append(address);
        }
        schedule(smsDelay(), {Event::Deliver, panel, modem, text});
    }

private:
    struct Event {
        enum Kind { Deliver, Dial, Reply, Stranger } kind;
        int panel;
        int modem;
        QByteArray text;
    };

    static QByteArray stem(const Panel& p) {
        return QByteArray::number(p.startCode) + '_' +
               QByteArray::number(p.object).rightJustified(5, '0');
    }

    std::chrono::milliseconds scaled(int ms) const {
        return std::chrono::milliseconds(std::llround(ms * o_.timeScale));
    }
    std::chrono::milliseconds between(int loMs, int hiMs) {
        return scaled(loMs + static_cast<int>(rng_() % static_cast<quint32>(hiMs - loMs + 1)));
    }
    std::chrono::milliseconds smsDelay() { return between(2000, 5000); }
    std::chrono::milliseconds dialDelay() { return between(20000, 40000); }
    std::chrono::milliseconds strangerPause() { return between(10000, 20000); }

    void schedule(std::chrono::milliseconds after, Event e) {
        due_.emplace(Clock::now() + after, std::move(e));
    }

    void runDue() {
        while (!due_.empty() && due_.begin()->first <= Clock::now()) {
            const Event e = due_.begin()->second;
            due_.erase(due_.begin());
            switch (e.kind) {
            case Event::Deliver:
                deliver(e);
                break;
            case Event::Dial:
                dial(e);
                break;
            case Event::Reply:
                modems_[e.modem - 1]->receive(panels_[e.panel - 1]->number.mid(1), e.text);
                break;
            case Event::Stranger:
                stranger();
                break;
            }
        }
    }

    void deliver(const Event& e) {
        Panel& p = *panels_[e.panel - 1];
        const QByteArray who = QByteArray::number(e.panel);
        say("delivered " + who + ' ' + QByteArray::number(e.modem) + ' ' + e.text);
        if (isGprsSessionText(e.text)) {
            if (p.busy) {
                say("gprs " + who + " failed busy");
                return;
            }
            if (p.fault[Never]) {
                say("gprs " + who + " never");
                return;
            }
            std::chrono::milliseconds after = dialDelay();
            if (p.fault[Late]) {
                const std::chrono::milliseconds late = scaled(200'000);
                say("gprs " + who + " late " + QByteArray::number(late.count()));
                after += late;
            }
            p.busy = true;
            schedule(after, {Event::Dial, e.panel, e.modem, e.text});
        } else if (!e.text.isEmpty() && e.text.size() <= 3) {
            schedule(scaled(1000) + smsDelay(),
                     {Event::Reply, e.panel, e.modem, panelStatus(p.object)});
        }
    }

    void dial(const Event& e) {
        Panel& p = *panels_[e.panel - 1];
        GprsOptions g = o_.gprs;
        g.source = p.source;
        g.wrongPassword = p.fault[WrongPassword];
        g.breakLink = p.fault[Cut] && !p.sessionDone;
        g.tag = "gprs " + QByteArray::number(e.panel);
        p.sessionDone = true;
        const std::atomic<bool>& stop = pool_.stopping();
        pool_.post([g = std::move(g), &p, &stop, kind = e.text[0], address = e.text.mid(1)] {
            runGprsSession(g, p.state, kind, address, stop);
            p.busy = false;
        });
    }

    // The stranger's round over every address seen, one connection after another; a
    // round that is still going when the next is due is not doubled.
    void stranger() {
        schedule(strangerPause(), {Event::Stranger, 0, 0, {}});
        if (seen_.isEmpty() || strangerBusy_)
            return;
        GprsOptions g = o_.gprs;
        g.source = o_.sharedSource ? kSharedSource : kStrangerSource;
        g.tag = "stranger";
        strangerBusy_ = true;
        const std::atomic<bool>& stop = pool_.stopping();
        pool_.post([this, g = std::move(g), addresses = seen_, &stop] {
            for (const QByteArray& address : addresses) {
                if (stop)
                    break;
                runGprsFetch(g, address, "Prog.dat", stop);
            }
            strangerBusy_ = false;
        });
    }

    Options o_;
    std::mt19937 rng_; // the loop's: delays
    std::vector<std::unique_ptr<Panel>> panels_;
    QHash<QByteArray, int> byNumber_;
    std::vector<std::unique_ptr<ModemSide>> modems_;
    QList<QByteArray> seen_; // the addresses session messages named, in order
    std::atomic<bool> strangerBusy_{false};
    std::multimap<Clock::time_point, Event> due_;
    Peer peer_;
    ByteReader none_{-1}; // the fleet has no terminal: the loop polls nothing for it
    SessionPool pool_;    // last: its workers end before what they use goes
};

} // namespace

int fleet(const QStringList& args) {
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    Options o;
    QString error = parseOptions(
        args, {[&o](const QString& a) { return setFlag(a, o); },
               [&o](const QString& a, const QString& v) { return setValue(a, v, o); }});
    QByteArray image;
    if (error.isEmpty())
        image = o.imageFile.isEmpty() ? builtInImage(o.revision) : readImage(o.imageFile, &error);
    if (error.isEmpty() && image.isEmpty())
        error = QStringLiteral("no settings in the image");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tirval-sim fleet: %s\n%s", qPrintable(error), kHelp);
        return 2;
    }
    const QString dumpDir = o.dump;
    Fleet fleet(std::move(o), image);
    if (!fleet.openModems())
        return 1;
    fleet.tellPanels();
    const int code = run(fleet.sides(), true);
    fleet.stop();
    if (!dumpDir.isEmpty() && !fleet.dump(dumpDir))
        return 1;
    return code;
}

} // namespace sim
