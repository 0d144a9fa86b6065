#pragma once
// Everything the service is told at start, from its command line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zatra::accounts {

// An OAuth 2.0 identity provider (authorization code with PKCE).
struct ProviderConfig {
    std::string name;  // "google", "facebook", "apple"
    std::string client_id;
    std::string client_secret;
    std::string authorize_url;
    std::string token_url;
    std::string userinfo_url;  // empty: read the identity from the token answer's id_token
    std::string scope;
    // Offered only when the player can be sent there and the code can be exchanged.
    bool configured() const { return !client_id.empty() && !authorize_url.empty() && !token_url.empty(); }
};

struct VersionInfo {
    std::string latest = "0.0.0";
    std::string min = "0.0.0";
    std::string android_url;
    std::string ios_latest;  // empty: same as latest
    std::string ios_min;     // empty: same as min
    std::string ios_url;
    std::string message;
};

struct Config {
    std::string db_path = "zatra-accounts.db";  // or a postgresql:// address
    std::string db_password;                    // read from --db-password-file, never a flag
    std::string copy_from;                      // a SQLite file to copy into the PostgreSQL database
    std::string listen_host = "127.0.0.1";
    int listen_port = 8080;
    std::string tls_cert;
    std::string tls_key;
    int internal_port = 8090;
    // Address players' browsers use to reach this service; the provider redirect goes
    // to public_url + "/auth/callback". Empty: derived from --listen.
    std::string public_url;
    VersionInfo version;
    std::vector<ProviderConfig> providers;  // always google, facebook, apple, in that order
    std::size_t profile_limit = 256 * 1024;
    // Failed logins per minute for one name from one address, and for one address over
    // all names; a name over all addresses has the higher ceiling below.
    int login_failures_per_minute = 10;
    int login_failures_per_name = 100;
    int registrations_per_hour = 20;  // per address
    // Worker threads of the public listener; connections wait in the event loop, not here.
    int threads = 8;
    int connections_per_address = 32;
    int request_seconds = 10;  // one whole request, headers to answer
    int max_headers = 64;
    std::size_t max_header_bytes = 16 * 1024;
    std::int64_t session_days = 30;
    std::int64_t ticket_seconds = 180;

    Config();
    const ProviderConfig* provider(const std::string& name) const;
    ProviderConfig* provider(const std::string& name);
    std::string callback_url() const;
};

struct ParsedArgs {
    bool ok = false;
    bool help = false;
    std::string error;
    Config config;
};

// args excludes the program name.
ParsedArgs parse_args(const std::vector<std::string>& args);
std::string usage();

}  // namespace zatra::accounts
