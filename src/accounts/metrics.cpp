/*
 * Counts requests, rate-limit refusals and wrong passwords in memory and renders them as one
 * Prometheus text page. request() and rate_limited() update their maps under mutex_, and text()
 * holds the same mutex while it reads them, so a page never shows a half-counted request. Failed
 * logins are a separate atomic, and the caller hands in the open connection counts because nothing
 * here tracks them.
 */
#include "accounts/metrics.hpp"

#include <cstdio>

namespace zatra::accounts {

void Metrics::request(const std::string& listener, const std::string& method, const std::string& route, int status,
                      double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{listener, method, route, status}];
    Latency& l = latency_[listener];
    // Buckets are cumulative, as Prometheus expects: 0.03 s is above 0.025 but counts in 0.05,
    // 0.1, 0.25, 0.5, 1 and 2.5. A request over 2.5 s lands in none of them and shows up in count
    // and sum alone.
    for (std::size_t i = 0; i < BUCKETS.size(); ++i)
        if (seconds <= BUCKETS[i]) ++l.below[i];
    ++l.count;
    l.sum += seconds;
}

// The name must be one of those listed in text(); another one would be counted but not printed.
void Metrics::rate_limited(const char* limit) {
    std::lock_guard lock(mutex_);
    ++limited_[limit];
}

std::string Metrics::text(int public_connections, int internal_connections) const {
    std::string out;
    // Each formatted piece must fit in 255 characters, since snprintf cuts off the rest, closing
    // newline included.
    char line[256];
    std::lock_guard lock(mutex_);
    out += "# HELP zatra_accounts_requests_total Requests answered, by listener, method, route and status.\n"
           "# TYPE zatra_accounts_requests_total counter\n";
    for (const auto& [key, n] : requests_) {
        const auto& [listener, method, route, status] = key;
        std::snprintf(line, sizeof line,
                      "zatra_accounts_requests_total{listener=\"%s\",method=\"%s\",route=\"%s\",status=\"%d\"} %llu\n",
                      listener.c_str(), method.c_str(), route.c_str(), status, static_cast<unsigned long long>(n));
        out += line;
    }
    out += "# HELP zatra_accounts_request_seconds Time from a request's first line to its answer.\n"
           "# TYPE zatra_accounts_request_seconds histogram\n";
    for (const auto& [listener, l] : latency_) {
        for (std::size_t i = 0; i < BUCKETS.size(); ++i) {
            std::snprintf(line, sizeof line, "zatra_accounts_request_seconds_bucket{listener=\"%s\",le=\"%g\"} %llu\n",
                          listener.c_str(), BUCKETS[i], static_cast<unsigned long long>(l.below[i]));
            out += line;
        }
        // The total doubles as the +Inf bucket, which has to hold every request.
        std::snprintf(line, sizeof line,
                      "zatra_accounts_request_seconds_bucket{listener=\"%s\",le=\"+Inf\"} %llu\n"
                      "zatra_accounts_request_seconds_sum{listener=\"%s\"} %.6f\n"
                      "zatra_accounts_request_seconds_count{listener=\"%s\"} %llu\n",
                      listener.c_str(), static_cast<unsigned long long>(l.count), listener.c_str(), l.sum,
                      listener.c_str(), static_cast<unsigned long long>(l.count));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP zatra_accounts_failed_logins_total Wrong passwords (logins and password changes).\n"
                  "# TYPE zatra_accounts_failed_logins_total counter\n"
                  "zatra_accounts_failed_logins_total %llu\n",
                  static_cast<unsigned long long>(failed_logins_.load()));
    out += line;
    out += "# HELP zatra_accounts_rate_limited_total Requests refused by a rate limit.\n"
           "# TYPE zatra_accounts_rate_limited_total counter\n";
    // A fixed list, so a limit that has refused nobody yet still appears with 0; walking limited_
    // would leave it out.
    for (const char* limit : {"login", "register", "sign_in_start"}) {
        const auto it = limited_.find(limit);
        std::snprintf(line, sizeof line, "zatra_accounts_rate_limited_total{limit=\"%s\"} %llu\n", limit,
                      static_cast<unsigned long long>(it == limited_.end() ? 0 : it->second));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP zatra_accounts_open_connections Connections open now.\n"
                  "# TYPE zatra_accounts_open_connections gauge\n"
                  "zatra_accounts_open_connections{listener=\"public\"} %d\n"
                  "zatra_accounts_open_connections{listener=\"internal\"} %d\n",
                  public_connections, internal_connections);
    out += line;
    return out;
}

}  // namespace zatra::accounts
