#include "accounts/rate_limiter.hpp"

namespace zatra::accounts {

void RateLimiter::prune(std::deque<std::int64_t>& q, std::int64_t now) const {
    while (!q.empty() && q.front() <= now - window_) q.pop_front();
}

bool RateLimiter::blocked(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    if (it == events_.end()) return false;
    prune(it->second, now);
    if (it->second.empty()) {
        events_.erase(it);
        return false;
    }
    return static_cast<int>(it->second.size()) >= max_;
}

void RateLimiter::record(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Keep memory bounded under a flood of distinct keys: drop stale entries now and then.
    if (events_.size() > 100000) {
        for (auto it = events_.begin(); it != events_.end();) {
            prune(it->second, now);
            it = it->second.empty() ? events_.erase(it) : std::next(it);
        }
    }
    auto& q = events_[key];
    prune(q, now);
    q.push_back(now);
    while (static_cast<int>(q.size()) > max_) q.pop_front();
}

}  // namespace zatra::accounts
