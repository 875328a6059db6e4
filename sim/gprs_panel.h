// The panel's GPRS side: after a session SMS it connects to the programmer's exchange
// server as an FTP client and uploads its image ("R"), fetches and adopts "Prog.dat"
// ("W"), or fetches the firmware image and then "Prog.dat" ("P"). A session runs on a
// thread of its own with plain blocking-style POSIX sockets, every wait bounded, so
// the modem keeps answering while it runs.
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
};

class PanelState;

class GprsPanel {
public:
    GprsPanel(GprsOptions options, PanelState& state);
    // Ends a running session at its next wait and joins it.
    ~GprsPanel();
    GprsPanel(const GprsPanel&) = delete;
    GprsPanel& operator=(const GprsPanel&) = delete;

    // kind 'R', 'W' or 'P' followed directly by an IPv4 address, as the SMS has it.
    static bool isSessionText(const QByteArray& text);
    // Starts the session that text asks for; while one runs, another is refused.
    void start(const QByteArray& text);

private:
    enum class Step { Store, Fetch, FetchAndAdopt };
    void session(char kind, QByteArray address);
    bool connection(const QByteArray& address, Step step, const QByteArray& name);

    GprsOptions o_;
    PanelState& state_;
    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
};

} // namespace sim
