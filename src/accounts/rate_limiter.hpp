#pragma once
// Allowances over a sliding window: failed logins, sign-in starts, registrations.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zatra::accounts {

// Event times per key within a window; not locked (its owners lock).
class EventWindow {
public:
    explicit EventWindow(std::int64_t window_seconds) : window_(window_seconds) {}
    int count(const std::string& key, std::int64_t now);
    void add(const std::string& key, std::int64_t now);
    // Takes back one event recorded at that time (a reservation that was not used up).
    void remove_one(const std::string& key, std::int64_t at);

private:
    void prune(std::deque<std::int64_t>& q, std::int64_t now) const;

    const std::int64_t window_;
    std::unordered_map<std::string, std::deque<std::int64_t>> events_;
};

class RateLimiter {
public:
    RateLimiter(int max_events, std::int64_t window_seconds) : max_(max_events), window_(window_seconds) {}

    // True when the key has used up its allowance within the window ending at now.
    bool blocked(const std::string& key, std::int64_t now);
    void record(const std::string& key, std::int64_t now);
    // Checks and records in one step, so that concurrent callers cannot all slip past.
    bool take(const std::string& key, std::int64_t now);

private:
    const int max_;
    std::mutex mutex_;
    EventWindow window_;
};

// Failed-login allowances. An attempt is reserved before its password is hashed, so a
// burst of concurrent guesses checks no more passwords than the limit; a right password
// gives its reservation back. Failures count per name and address, so a stranger's
// guesses slow only the stranger. Over all addresses a name has a higher ceiling, and
// once it is reached only the addresses that have failed on that name are refused:
// an address with no failure for it (the owner's) still gets in.
class LoginLimits {
public:
    struct Settings {
        int per_name_and_address = 10;
        int per_address = 10;  // over every name: one address guessing many names
        int per_name = 100;
        std::int64_t window_seconds = 60;
    };
    struct Attempt {
        std::string pair, address, name;
        std::int64_t at = 0;
    };

    explicit LoginLimits(Settings s)
        : settings_(s), pairs_(s.window_seconds), addresses_(s.window_seconds), names_(s.window_seconds) {}

    // Nothing when the attempt is refused.
    std::optional<Attempt> reserve(const std::string& name_key, const std::string& address, std::int64_t now);
    void refund(const Attempt& a);

private:
    const Settings settings_;
    std::mutex mutex_;
    EventWindow pairs_, addresses_, names_;
};

// The part of an address that one client controls: IPv6 clients get a whole /64.
std::string address_key(const std::string& address);

}  // namespace zatra::accounts
