#pragma once
// The account session token in the platform's protected credential storage (the Secret
// Service through libsecret), one entry per profile folder. Where no Secret Service answers,
// or the program is built without libsecret, `available()` is false and the token stays in
// the save file instead.
#include <optional>
#include <string>

namespace zatra {

class SecretStore {
public:
    // `profile_key` tells profiles apart (their data folders) so two never share a token.
    explicit SecretStore(std::string profile_key);

    // Asks the service once, at the first call; false when none answers.
    bool available();
    // The stored token ("" when none is stored); nullopt when the service failed.
    std::optional<std::string> lookup();
    // Stores the token, or removes the entry for the empty token; false when the service failed.
    bool store(const std::string& token);

private:
    std::string key_;
    int probed_ = -1;  // -1 not asked yet, 0 unavailable, 1 available
};

}  // namespace zatra
