/*
 * Keeps session tokens in the Secret Service through libsecret, or in a backend installed in its
 * place. A store takes its backend once, when it is built, so set_backend must run before the
 * stores that are to use it. In a build without libsecret the platform backend answers nullopt and
 * false, the same as when no session bus is found.
 */
#include "progression/secret_store.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#ifdef ZATRA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zatra {

namespace {

#ifdef ZATRA_HAVE_LIBSECRET
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        // Zeroed first: libsecret reads the attribute list up to an entry without a name.
        SecretSchema x{};
        x.name = "org.zatra.Session";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0].name = "profile";
        x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return x;
    }();
    return &s;
}

// A Secret Service is only reached over a session bus. Without one we do not ask at all:
// asking would make D-Bus try to launch a bus of its own just for us.
bool session_bus_present() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
        std::error_code ec;
        // With the error code, a path that cannot be examined answers false instead of throwing.
        return std::filesystem::exists(std::filesystem::path(r) / "bus", ec);
    }
    return false;
}
#endif

class PlatformBackend : public SecretBackend {
public:
    std::optional<std::string> lookup(const std::string& key) override {
#ifdef ZATRA_HAVE_LIBSECRET
        if (!session_bus_present()) return std::nullopt;
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "profile", key.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            if (found) secret_password_free(found);
            return std::nullopt;
        }
        // No error and no result means nothing is stored, which is "" and not nullopt. The text is
        // copied before libsecret's buffer is freed.
        std::string out = found ? std::string(found) : std::string();
        if (found) secret_password_free(found);
        return out;
#else
        (void)key;
        return std::nullopt;
#endif
    }

    bool store(const std::string& key, const std::string& token) override {
#ifdef ZATRA_HAVE_LIBSECRET
        if (!session_bus_present()) return false;
        GError* error = nullptr;
        if (token.empty()) {
            secret_password_clear_sync(schema(), nullptr, &error, "profile", key.c_str(), nullptr);
        } else {
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Zatra account session", token.c_str(),
                                       nullptr, &error, "profile", key.c_str(), nullptr);
        }
        // Only the error decides: clearing returns false when there was no entry to remove, and
        // that still counts as success here.
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
#else
        (void)key;
        (void)token;
        return false;
#endif
    }
};

// Guards the installed pointer, which set_backend may replace while a constructor reads it.
std::mutex backend_mutex;
std::shared_ptr<SecretBackend>& installed() {
    static std::shared_ptr<SecretBackend> b;
    return b;
}

}  // namespace

std::shared_ptr<SecretBackend> SecretStore::platform_backend() {
    static const std::shared_ptr<SecretBackend> p = std::make_shared<PlatformBackend>();
    return p;
}

void SecretStore::set_backend(std::shared_ptr<SecretBackend> backend) {
    std::lock_guard lock(backend_mutex);
    installed() = std::move(backend);
}

SecretStore::SecretStore(std::string profile_key) : key_(std::move(profile_key)) {
    std::lock_guard lock(backend_mutex);
    // The store shares ownership, so a later set_backend cannot destroy the backend under it.
    backend_ = installed() ? installed() : platform_backend();
}

}  // namespace zatra
