#pragma once
// Counts events (failed logins, sign-in starts) per key over a sliding window.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zatra::accounts {

class RateLimiter {
public:
    RateLimiter(int max_failures, std::int64_t window_seconds) : max_(max_failures), window_(window_seconds) {}

    // True when the key has used up its allowance within the window ending at now.
    bool blocked(const std::string& key, std::int64_t now);
    void record(const std::string& key, std::int64_t now);

private:
    void prune(std::deque<std::int64_t>& q, std::int64_t now) const;

    const int max_;
    const std::int64_t window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<std::int64_t>> events_;
};

}  // namespace zatra::accounts
