// The deadline of one exchange-server connection: one timer per connection, armed for
// the earliest deadline in force. When it passes, whatever the connection awaits is
// cancelled, and the dialogue, finding its deadline passed, answers the time-out.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>

namespace exchange {

class ConnectionWaits {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionWaits(const asio::any_io_executor& executor, std::function<void()> onExpired);

    // Runs for as long as the connection lives; spawned beside its dialogue.
    asio::awaitable<void> watch();
    // The deadline of what the dialogue awaits next. A later one does not re-arm the
    // timer: the wake-up that comes early finds the deadline still ahead and waits on.
    void expireAt(Clock::time_point deadline);
    void expireIn(std::chrono::milliseconds d) { expireAt(Clock::now() + d); }
    bool expired() const { return Clock::now() >= deadline_; }
    // The connection has ended: watch() returns.
    void end();

private:
    static constexpr std::chrono::milliseconds kRecheck{200};

    asio::steady_timer timer_;
    std::function<void()> onExpired_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point armed_ = Clock::time_point::max();
    bool ended_ = false;
};

} // namespace exchange
