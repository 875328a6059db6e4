// The panel's GPRS side: after a session SMS it connects to the programmer's exchange
// server as an FTP client and uploads its image ("R"), fetches and adopts "Prog.dat"
// ("W"), or fetches the firmware image and then "Prog.dat" ("P"). A session runs with
// plain blocking-style POSIX sockets, every wait bounded and ended early by a stop
// flag: on a thread of its own for the one panel behind "tirval-sim modem"
// (GprsPanel), so the modem keeps answering while it runs, or on a worker of a fleet's
// pool (runGprsSession, sim/fleet.h).
#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

namespace sim {

struct GprsOptions {
    quint16 port = 21;
    QByteArray user = "Planwork";
    QByteArray password = "TRKWFon";
    int delayMs = 0;        // before the first connection
    int timeoutMs = 30'000; // for every wait on the network
    bool never = false;     // never connects
    bool wrongPassword = false;
    int cutAfter = -1; // the firmware's download is reset after this many bytes
    // The IPv4 address (host byte order) that the sockets are bound to before they
    // connect, as the panel's own address on the network; 0: the system's choice.
    quint32 source = 0;
    // The link breaks mid-way through the session's first transfer: part of the file
    // has gone, then both connections are reset and the session gives up.
    bool breakLink = false;
    // The start of every event line ("gprs"; a fleet's "gprs 3", "stranger").
    QByteArray tag = "gprs";
};

class PanelState;

// kind 'R', 'W' or 'P' followed directly by an IPv4 address, as the SMS has it.
bool isGprsSessionText(const QByteArray& text);

// One session of the panel that state holds, on the calling thread: o.delayMs, then
// the connections that kind ('R', 'W' or 'P') asks of the server at address. Returns
// when it has ended, or soon after stop is set.
void runGprsSession(const GprsOptions& o, PanelState& state, char kind, const QByteArray& address,
                    const std::atomic<bool>& stop);

// A stranger's try at the server at address: one connection that logs in with the
// options' login and fetches name, keeping nothing.
void runGprsFetch(const GprsOptions& o, const QByteArray& address, const QByteArray& name,
                  const std::atomic<bool>& stop);

// The source address o.source as text ("127.1.0.3"), empty for none.
QByteArray sourceText(quint32 source);

// The one panel behind a modem: one session at a time on a thread of its own.
class GprsPanel {
public:
    GprsPanel(GprsOptions options, PanelState& state);
    // Ends a running session at its next wait and joins it.
    ~GprsPanel();
    GprsPanel(const GprsPanel&) = delete;
    GprsPanel& operator=(const GprsPanel&) = delete;

    static bool isSessionText(const QByteArray& text) { return isGprsSessionText(text); }
    // Starts the session that text asks for; while one runs, another is refused.
    void start(const QByteArray& text);

private:
    GprsOptions o_;
    PanelState& state_;
    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
};

} // namespace sim
