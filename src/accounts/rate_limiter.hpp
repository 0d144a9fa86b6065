#pragma once
// Failed-login allowances, kept by the store so that every instance on one database
// counts the same attempts. An attempt is reserved before its password is hashed, so a
// burst of concurrent guesses checks no more passwords than the limit; a right password
// gives its reservation back. Failures count per name and address, so a stranger's
// guesses slow only the stranger. Over all addresses a name has a higher ceiling, and
// once it is reached only the addresses that have failed on that name are refused: an
// address with no failure for it (the owner's) still gets in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_store.hpp"

namespace zatra::accounts {

class LoginLimits {
public:
    struct Settings {
        int per_name_and_address = 10;
        int per_address = 10;  // over every name: one address guessing many names
        int per_name = 100;
        std::int64_t window_seconds = 60;
    };
    struct Attempt {
        std::vector<std::string> buckets;
        std::int64_t at = 0;
    };

    explicit LoginLimits(Settings s) : settings_(s) {}

    // Nothing when the attempt is refused.
    std::optional<Attempt> reserve(AccountStore& store, const std::string& name_key, const std::string& address,
                                   std::int64_t now) const;
    void refund(AccountStore& store, const Attempt& a) const { store.return_allowances(a.buckets, a.at); }

private:
    const Settings settings_;
};

// The part of an address that one client controls: IPv6 clients get a whole /64.
std::string address_key(const std::string& address);

}  // namespace zatra::accounts
