/*
 * Keeps a count and the time of the last failure per address; an entry whose last failure lies
 * forgetAfter_ or longer back counts as zero, even while it still sits in the table.
 */
#include "remote/exchange_server_backoff.h"

#include <algorithm>

namespace exchange {

int LoginBackoff::failures(const std::string& address, Clock::time_point now) const {
    const auto it = table_.find(address);
    if (it == table_.end() || now - it->second.last >= forgetAfter_)
        return 0;
    return it->second.failures;
}

int LoginBackoff::failed(const std::string& address, Clock::time_point now) {
    auto it = table_.find(address);
    if (it == table_.end()) {
        // Room is made before the insert, so the new entry cannot be the one evicted.
        makeRoom(now);
        it = table_.emplace(address, Entry{}).first;
    } else if (now - it->second.last >= forgetAfter_) {
        it->second.failures = 0;
    }
    // Capped at 1048576, so the count cannot overflow.
    it->second.failures = std::min(it->second.failures + 1, 1 << 20);
    it->second.last = now;
    return it->second.failures;
}

void LoginBackoff::makeRoom(Clock::time_point now) {
    if (table_.size() < capacity_)
        return;
    // Expired entries go first; a remembered address is dropped only when that frees no place.
    std::erase_if(table_, [&](const auto& e) { return now - e.second.last >= forgetAfter_; });
    if (table_.size() < capacity_)
        return;
    const auto oldest =
        std::min_element(table_.begin(), table_.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
    table_.erase(oldest);
}

} // namespace exchange
