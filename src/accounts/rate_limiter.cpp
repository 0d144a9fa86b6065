/*
 * Reserves a login attempt against three counters with one call to the store and returns the
 * bucket names and time that a refund needs. The address is used as given, so a caller who wants
 * one count per IPv6 /64 passes it through address_key first.
 */
#include "accounts/rate_limiter.hpp"

namespace zatra::accounts {

std::optional<LoginLimits::Attempt> LoginLimits::reserve(AccountStore& store, const std::string& name_key,
                                                         const std::string& address, std::int64_t now) const {
    const std::int64_t w = settings_.window_seconds;
    const std::string pair = "login:" + name_key + "\n" + address;
    const std::vector<Allowance> all = {
        {pair, settings_.per_name_and_address, w, {}},
        {"login-from:" + address, settings_.per_address, w, {}},
        {"login-name:" + name_key, settings_.per_name, w, pair},
    };
    if (!store.take_allowances(all, now)) return std::nullopt;
    Attempt a;
    for (const auto& x : all) a.buckets.push_back(x.bucket);
    a.at = now;
    return a;
}

std::string address_key(const std::string& address) {
    // An IPv4-mapped address stays whole: cut to four groups, they would all share the key
    // "::/64".
    if (address.find(':') == std::string::npos || address.rfind("::ffff:", 0) == 0) return address;
    // Four groups of the textual form; "::" shortening is expanded only as far as needed.
    std::string out;
    int groups = 0;
    for (std::size_t i = 0; i < address.size() && groups < 4; ++i) {
        if (address[i] == ':') {
            if (i + 1 < address.size() && address[i + 1] == ':') break;
            ++groups;
        }
        // The fourth colon is dropped: 2001:db8:1:2:3:4:5:6 gives 2001:db8:1:2::/64, and
        // 2001:db8::1 stops early at 2001:db8::/64.
        if (groups < 4) out += address[i];
    }
    return out + "::/64";
}

}  // namespace zatra::accounts
