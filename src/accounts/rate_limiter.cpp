#include "accounts/rate_limiter.hpp"

#include <algorithm>

namespace zatra::accounts {

void EventWindow::prune(std::deque<std::int64_t>& q, std::int64_t now) const {
    while (!q.empty() && q.front() <= now - window_) q.pop_front();
}

int EventWindow::count(const std::string& key, std::int64_t now) {
    auto it = events_.find(key);
    if (it == events_.end()) return 0;
    prune(it->second, now);
    if (it->second.empty()) {
        events_.erase(it);
        return 0;
    }
    return static_cast<int>(it->second.size());
}

void EventWindow::add(const std::string& key, std::int64_t now) {
    // Keep memory bounded under a flood of distinct keys: drop stale entries now and then.
    if (events_.size() > 100000) {
        for (auto it = events_.begin(); it != events_.end();) {
            prune(it->second, now);
            it = it->second.empty() ? events_.erase(it) : std::next(it);
        }
    }
    auto& q = events_[key];
    prune(q, now);
    // Sorted insert: a hand-moved clock in tests may step back, the system clock too.
    q.insert(std::upper_bound(q.begin(), q.end(), now), now);
    // No key needs more than a few thousand events to be refused.
    while (q.size() > 4096) q.pop_front();
}

void EventWindow::remove_one(const std::string& key, std::int64_t at) {
    auto it = events_.find(key);
    if (it == events_.end()) return;
    auto& q = it->second;
    const auto pos = std::find(q.rbegin(), q.rend(), at);
    if (pos != q.rend()) q.erase(std::next(pos).base());
    if (q.empty()) events_.erase(it);
}

bool RateLimiter::blocked(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    return window_.count(key, now) >= max_;
}

void RateLimiter::record(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    window_.add(key, now);
}

bool RateLimiter::take(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (window_.count(key, now) >= max_) return false;
    window_.add(key, now);
    return true;
}

std::optional<LoginLimits::Attempt> LoginLimits::reserve(const std::string& name_key, const std::string& address,
                                                         std::int64_t now) {
    Attempt a{name_key + '\n' + address, address, name_key, now};
    std::lock_guard lock(mutex_);
    const int pair_failures = pairs_.count(a.pair, now);
    if (pair_failures >= settings_.per_name_and_address) return std::nullopt;
    if (addresses_.count(a.address, now) >= settings_.per_address) return std::nullopt;
    if (pair_failures > 0 && names_.count(a.name, now) >= settings_.per_name) return std::nullopt;
    pairs_.add(a.pair, now);
    addresses_.add(a.address, now);
    names_.add(a.name, now);
    return a;
}

void LoginLimits::refund(const Attempt& a) {
    std::lock_guard lock(mutex_);
    pairs_.remove_one(a.pair, a.at);
    addresses_.remove_one(a.address, a.at);
    names_.remove_one(a.name, a.at);
}

std::string address_key(const std::string& address) {
    if (address.find(':') == std::string::npos || address.rfind("::ffff:", 0) == 0) return address;
    // Four groups of the textual form; "::" shortening is expanded only as far as needed.
    std::string out;
    int groups = 0;
    for (std::size_t i = 0; i < address.size() && groups < 4; ++i) {
        if (address[i] == ':') {
            if (i + 1 < address.size() && address[i + 1] == ':') break;
            ++groups;
        }
        if (groups < 4) out += address[i];
    }
    return out + "::/64";
}

}  // namespace zatra::accounts
