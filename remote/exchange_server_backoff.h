// Failed logins counted per client address across its connections, so that
// reconnecting does not reset the delay before the next refusal. The table is bounded:
// an address quiet for a while is forgotten, and when the table is full the address
// quiet the longest makes room.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace exchange {

class LoginBackoff {
public:
    using Clock = std::chrono::steady_clock;

    LoginBackoff(std::size_t capacity, Clock::duration forgetAfter)
        : capacity_(capacity), forgetAfter_(forgetAfter) {}

    // Failures of address still remembered at now.
    int failures(const std::string& address, Clock::time_point now) const;
    // Counts a failure; returns the failures of address now remembered.
    int failed(const std::string& address, Clock::time_point now);
    void succeeded(const std::string& address) { table_.erase(address); }
    std::size_t size() const { return table_.size(); }

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    void makeRoom(Clock::time_point now);

    std::size_t capacity_;
    Clock::duration forgetAfter_;
    std::unordered_map<std::string, Entry> table_;
};

} // namespace exchange
