/*
 * Enforces a connection's moving deadline with one timer. watch() sleeps until armed_, calls
 * onExpired_ if deadline_ has passed, and repeats until end().
 */
#include "remote/exchange_server_waits.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace exchange {

ConnectionWaits::ConnectionWaits(const asio::any_io_executor& executor,
                                 std::function<void()> onExpired)
    : timer_(executor), onExpired_(std::move(onExpired)) {}

asio::awaitable<void> ConnectionWaits::watch() {
    while (!ended_) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline_) {
            onExpired_();
            // Until the dialogue sets its next deadline, anything it starts to await
            // is cancelled again a little later.
            armed_ = now + kRecheck;
        } else {
            armed_ = deadline_;
        }
        timer_.expires_at(armed_);
        std::error_code ec;
        co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

// Only an earlier deadline wakes the timer. Moved from 30 s to 120 s, it still fires at 30 s;
// watch() then finds time left and sleeps on.
void ConnectionWaits::expireAt(Clock::time_point deadline) {
    deadline_ = deadline;
    if (deadline < armed_)
        timer_.cancel();
}

void ConnectionWaits::end() {
    ended_ = true;
    // Wakes watch() so that it sees ended_ now rather than at the old deadline.
    timer_.cancel();
}

} // namespace exchange
