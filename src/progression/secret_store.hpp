#pragma once
// The account session token in the platform's protected credential storage (the Secret
// Service through libsecret), one entry per profile folder. Where no Secret Service answers,
// or the program is built without libsecret, lookups fail and the token stays in the save
// file instead (which is then readable by its owner only).
#include <memory>
#include <optional>
#include <string>

namespace zatra {

// Where tokens are kept. The platform's is libsecret; tests and tools install their own.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // The stored token ("" when none is stored); nullopt when the storage did not answer.
    virtual std::optional<std::string> lookup(const std::string& key) = 0;
    // Stores the token, or removes the entry for the empty token; false when it failed.
    virtual bool store(const std::string& key, const std::string& token) = 0;
};

class SecretStore {
public:
    // `profile_key` tells profiles apart (their data folders) so two never share a token.
    // The backend in force now is kept for the store's whole life.
    explicit SecretStore(std::string profile_key);

    const std::string& key() const { return key_; }
    std::optional<std::string> lookup() { return backend_->lookup(key_); }
    bool store(const std::string& token) { return backend_->store(key_, token); }

    // Replaces the platform's storage for stores created from now on; nullptr restores it.
    static void set_backend(std::shared_ptr<SecretBackend> backend);
    // The platform's own storage (libsecret), whatever is installed.
    static std::shared_ptr<SecretBackend> platform_backend();

private:
    std::string key_;
    std::shared_ptr<SecretBackend> backend_;
};

}  // namespace zatra
