#pragma once
// The service's own figures, in the Prometheus text format on the internal listener:
// requests by listener, route and status, a latency histogram, failed logins, refusals
// by rate limits, open connections.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace zatra::accounts {

class Metrics {
public:
    // route: the route's own path, or "other" for anything unrouted (bounded label values).
    void request(const std::string& listener, const std::string& method, const std::string& route, int status,
                 double seconds);
    void failed_login() { ++failed_logins_; }
    void rate_limited(const char* limit);

    std::string text(int public_connections, int internal_connections) const;

    static constexpr std::array<double, 11> BUCKETS = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,   0.25,   0.5,   1.0,  2.5};

private:
    struct Latency {
        std::array<std::uint64_t, BUCKETS.size()> below{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Latency> latency_;  // by listener
    std::map<std::string, std::uint64_t> limited_;
    std::atomic<std::uint64_t> failed_logins_{0};
};

}  // namespace zatra::accounts
