/*
 * Keeps one string per profile key in the Secret Service, using libsecret's blocking calls and
 * turning an error into nullopt or false. available() is decided by one lookup() whose answer is
 * kept, while lookup() and store() ask the service at each call. Built without libsecret, both
 * fail at once.
 */
#include "services/secret_store.hpp"

#ifdef ZATRA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zatra {

#ifdef ZATRA_HAVE_LIBSECRET
namespace {
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "org.zatra.Session";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0].name = "profile";
        // The zeroed rest of the attribute array ends the list for libsecret.
        x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return x;
    }();
    return &s;
}
}  // namespace
#endif

SecretStore::SecretStore(std::string profile_key) : key_(std::move(profile_key)) {}

bool SecretStore::available() {
    // A missing entry still counts as available, since lookup() gives "" for it and nullopt only
    // on failure.
    if (probed_ < 0) probed_ = lookup().has_value() ? 1 : 0;
    return probed_ == 1;
}

std::optional<std::string> SecretStore::lookup() {
#ifdef ZATRA_HAVE_LIBSECRET
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "profile", key_.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        if (found) secret_password_free(found);
        return std::nullopt;
    }
    std::string out = found ? std::string(found) : std::string();
    if (found) secret_password_free(found);
    return out;
#else
    return std::nullopt;
#endif
}

bool SecretStore::store(const std::string& token) {
#ifdef ZATRA_HAVE_LIBSECRET
    GError* error = nullptr;
    if (token.empty()) {
        secret_password_clear_sync(schema(), nullptr, &error, "profile", key_.c_str(), nullptr);
    } else {
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Zatra account session", token.c_str(),
                                   nullptr, &error, "profile", key_.c_str(), nullptr);
    }
    // The error alone decides: clearing also returns false when there was nothing to remove.
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
#else
    (void)token;
    return false;
#endif
}

}  // namespace zatra
