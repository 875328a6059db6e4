// What every peer that tirval-sim plays shares: a pseudo-terminal pair whose other end
// the programmer opens as its port, the loop that sleeps until the terminal or
// standard input has bytes or the peer's next deadline comes, and the event lines on
// standard output. Nothing here knows a protocol.
#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

// Opens a raw pseudo-terminal pair at baud (B9600, B115200 ...) and prints the path of
// the programmer's end as the first line of standard output. Returns the peer's end,
// or -1 after telling why on standard error (who names the peer). With watchOpens,
// the peer's end also learns when the programmer opens its port anew (ByteReader).
int openTerminal(unsigned baud, const char* who, bool watchOpens = false);

// One line of standard output, at once; safe from any thread.
void say(const QByteArray& line);

// Writes all of data to fd, however many writes it takes.
void writeAll(int fd, const char* data, qsizetype size);

// The byte that fd has next, waiting at most timeoutMs (-1: without limit).
class ByteReader {
public:
    // watchOpens: fd is a terminal opened with watchOpens (its reads come as packets).
    explicit ByteReader(int fd, bool watchOpens = false) : fd_(fd), packets_(watchOpens) {}
    bool take(quint8& b, int timeoutMs);
    bool buffered() const { return pos_ < len_; }
    int fd() const { return fd_; }
    // Whether the programmer opened its port anew since the last call. A port opened
    // by the programmer clears its buffers, and that is what tells it.
    bool takeOpened() { return std::exchange(opened_, false); }

private:
    int fd_;
    bool packets_;
    bool opened_ = false;
    char buf_[4096];
    int pos_ = 0;
    int len_ = 0;
};

struct Peer {
    // Bytes from the programmer: the reader holds them.
    std::function<void(ByteReader& in)> received;
    // A line on standard input; false ends the loop.
    std::function<bool(const QByteArray& line)> command;
    // When the peer next wants to act by itself, if at all.
    std::function<std::optional<Clock::time_point>()> nextDue;
    // Called after every wake-up; the peer acts on what is due.
    std::function<void()> due;
};

// A peer on its terminal.
class Side {
public:
    virtual ~Side() = default;
    virtual ByteReader& reader() = 0;
    virtual Peer& peer() = 0;
};

// Runs the sides until a command on standard input ends them (exit code 0) or the loop
// fails (1). A line on standard input goes to every side in turn. With endWithInput,
// the end of standard input ends them too (a world whose starter went away).
int run(const std::vector<Side*>& sides, bool endWithInput = false);

} // namespace sim
