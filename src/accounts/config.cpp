/*
 * Turns the command line into one checked Config and holds the text shown for help. parse_args
 * builds a table from each flag to the string that receives its value, fills those strings in one
 * pass, and only then converts and compares them, so options can come in any order. The first
 * failure ends parsing with a message in error and ok still false, so ok must be tested before
 * config is used. Secrets named by file are read during the checks. callback_url works from the
 * finished Config.
 */
#include "accounts/config.hpp"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "accounts/validation.hpp"

namespace zatra::accounts {

namespace {

// Each name yields an entry in Config::providers and its own family of "--NAME-" flags. A new name
// also needs a branch in default_scope, unless the last scope there suits it, and a mention in
// usage().
const char* const PROVIDERS[] = {"google", "facebook", "apple"};

// The final return serves apple and would also serve a name without a branch. The openid scope
// asks an OpenID Connect provider for an id_token, which is read when no user-info address is set.
std::string default_scope(const std::string& p) {
    if (p == "google") return "openid email profile";
    if (p == "facebook") return "public_profile";
    return "openid name email";
}

// The whole text must be a number from 0 to 65535: from_chars stops at the first other character,
// so "80x" leaves ptr short of the end and is refused, as are "" and "+80". out is written only on
// success.
bool parse_port(const std::string& s, int& out) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v < 0 || v > 65535) return false;
    out = v;
    return true;
}

// "HOST:PORT" or "[V6]:PORT".
bool parse_listen(const std::string& s, std::string& host, int& port) {
    std::string h, p;
    if (!s.empty() && s[0] == '[') {
        // For "[::1]:8080" close is 4, so h becomes "::1" without its brackets and p "8080". The
        // size test keeps s[close + 1] inside the string when nothing follows the bracket.
        const auto close = s.find(']');
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
        h = s.substr(1, close - 1);
        p = s.substr(close + 2);
    } else {
        // Splitting at the last colon lets an IPv6 address without brackets through as well:
        // "::1:8080" is read as host "::1" and port 8080.
        const auto colon = s.rfind(':');
        if (colon == std::string::npos) return false;
        h = s.substr(0, colon);
        p = s.substr(colon + 1);
    }
    if (h.empty()) return false;
    if (!parse_port(p, port)) return false;
    // Nothing can fail after parse_port has stored the port, so host and port change together or
    // not at all.
    host = h;
    return true;
}

// False means the file could not be opened; an empty file still returns true.
bool read_secret_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = trim(ss.str());
    return true;
}

// Looks only at the scheme, in lower case; the rest of the address is not examined.
bool url_like(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

}  // namespace

// The entries exist from the start so that parse_args can bind flags to them; configured() stays
// false until client id, authorize and token addresses are filled in.
Config::Config() {
    for (const char* p : PROVIDERS) {
        ProviderConfig c;
        c.name = p;
        c.scope = default_scope(p);
        providers.push_back(c);
    }
}

// The pointer leads into the providers vector, so it goes stale when that vector grows or its
// Config is destroyed. An unknown name gives nullptr.
const ProviderConfig* Config::provider(const std::string& name) const {
    for (const auto& p : providers)
        if (p.name == name) return &p;
    return nullptr;
}

ProviderConfig* Config::provider(const std::string& name) {
    for (auto& p : providers)
        if (p.name == name) return &p;
    return nullptr;
}

std::string Config::callback_url() const {
    std::string base = public_url;
    if (base.empty()) {
        const bool v6 = listen_host.find(':') != std::string::npos;
        base = std::string(tls_cert.empty() ? "http://" : "https://") + (v6 ? "[" : "") + listen_host +
               (v6 ? "]" : "") + ":" + std::to_string(listen_port);
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/auth/callback";
}

// The defaults in parentheses are typed by hand, so a changed default in Config or parse_args must
// be changed here too; 262144, for example, is the 256 * 1024 of profile_limit.
std::string usage() {
    std::ostringstream o;
    o << "Usage: zatra-accounts [options]\n"
         "The Zatra account web service: accounts, sessions, cloud profiles, rank points.\n\n"
         "  --db FILE                 SQLite database, created on first start (zatra-accounts.db)\n"
         "  --db postgresql://USER@HOST:PORT/NAME  a PostgreSQL database instead, for several\n"
         "                            instances; the password from libpq's password file or:\n"
         "  --db-password-file FILE   the database password, kept out of the process list\n"
         "  --copy-from FILE.sqlite   copy that SQLite database into the (empty) PostgreSQL\n"
         "                            one given by --db, check the counts, and exit\n"
         "  --listen ADDR:PORT        public API address (127.0.0.1:8080); [::]:PORT for IPv6\n"
         "  --tls-cert FILE           certificate chain (PEM); with --tls-key the public API is HTTPS\n"
         "  --tls-key FILE            private key (PEM)\n"
         "  --internal-port PORT      internal API, on 127.0.0.1 only (8090)\n"
         "  --public-url URL          address players' browsers reach this service at, for\n"
         "                            provider sign-in redirects (derived from --listen)\n"
         "  --latest V, --min V       newest and oldest supported game versions (0.0.0)\n"
         "  --ios-latest V, --ios-min V  the same for iOS (default: --latest, --min)\n"
         "  --android-url URL, --ios-url URL  store addresses\n"
         "  --message TEXT            message shown with the update notice\n"
         "  --profile-limit BYTES     largest cloud profile accepted (262144)\n"
         "  --login-failures N        failed logins per minute for a name from one address,\n"
         "                            and for one address over all names (10)\n"
         "  --login-failures-per-name N  failed logins per minute for a name over all addresses;\n"
         "                            past it only addresses that failed on it wait (100)\n"
         "  --registrations-per-hour N  new accounts per address per hour (20)\n"
         "  --threads N               public API worker threads; open connections do not hold one (8)\n"
         "  --connections-per-address N  open connections from one address (32)\n"
         "  --request-seconds N       time for one whole request, first byte to answer (10)\n"
         "  --max-headers N           header lines in one request (64)\n"
         "  --max-header-bytes N      request line and headers together (16384)\n"
         "Identity providers, P one of google, facebook, apple (offered when client id,\n"
         "authorize and token addresses are set):\n"
         "  --P-client-id ID\n"
         "  --P-client-secret SECRET  or --P-client-secret-file FILE (keeps it out of ps)\n"
         "  --P-authorize-url URL  --P-token-url URL  --P-userinfo-url URL\n"
         "                            without a user-info address the token answer's id_token is read\n"
         "  --P-scope SCOPE\n"
         "  --help                    this text\n";
    return o.str();
}

// A flag given twice keeps its last value. r.config is filled in place, so after an error it can
// hold a mix of new and default values.
ParsedArgs parse_args(const std::vector<std::string>& args) {
    ParsedArgs r;
    Config& c = r.config;
    // These two texts are parsed even when their flags are absent, so they, and not the
    // initializers in Config, decide the default address and ports of a parsed command line.
    std::string listen = "127.0.0.1:8080";
    std::string internal_port = "8090";
    // An empty text counts as not given: "--threads=" leaves the default from Config in place.
    std::string profile_limit, login_failures, threads;
    // Each entry holds the field to set and its lowest and highest allowed value. A whole-number
    // option added here gets its flag, range check and error text from the loops below.
    std::map<std::string, std::pair<int*, std::pair<int, int>>> ints = {
        {"--login-failures-per-name", {&c.login_failures_per_name, {1, 1000000}}},
        {"--registrations-per-hour", {&c.registrations_per_hour, {1, 1000000}}},
        {"--connections-per-address", {&c.connections_per_address, {1, 100000}}},
        {"--request-seconds", {&c.request_seconds, {1, 3600}}},
        {"--max-headers", {&c.max_headers, {8, 10000}}},
    };
    std::map<std::string, std::string> int_texts;
    std::string max_header_bytes, db_password_file;

    std::map<std::string, std::string*> values = {
        {"--db", &c.db_path},
        {"--listen", &listen},
        {"--tls-cert", &c.tls_cert},
        {"--tls-key", &c.tls_key},
        {"--internal-port", &internal_port},
        {"--public-url", &c.public_url},
        {"--latest", &c.version.latest},
        {"--min", &c.version.min},
        {"--ios-latest", &c.version.ios_latest},
        {"--ios-min", &c.version.ios_min},
        {"--android-url", &c.version.android_url},
        {"--ios-url", &c.version.ios_url},
        {"--message", &c.version.message},
        {"--profile-limit", &profile_limit},
        {"--login-failures", &login_failures},
        {"--threads", &threads},
        {"--max-header-bytes", &max_header_bytes},
        {"--db-password-file", &db_password_file},
        {"--copy-from", &c.copy_from},
    };
    // Taking these addresses while the map still grows is sound because std::map does not move its
    // elements on insertion.
    for (const auto& [flag, target] : ints) values[flag] = &int_texts[flag];
    std::map<std::string, std::string> secret_files;
    // The table points into the elements of c.providers, so the vector must not grow or be
    // reordered before the argument loop is done.
    for (auto& p : c.providers) {
        const std::string pre = "--" + p.name + "-";
        values[pre + "client-id"] = &p.client_id;
        values[pre + "client-secret"] = &p.client_secret;
        values[pre + "client-secret-file"] = &secret_files[p.name];
        values[pre + "authorize-url"] = &p.authorize_url;
        values[pre + "token-url"] = &p.token_url;
        values[pre + "userinfo-url"] = &p.userinfo_url;
        values[pre + "scope"] = &p.scope;
    }

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i], value;
        bool has_value = false;
        // Help ends parsing with ok set but before the checks below, so config is unvalidated
        // then. A bad option ahead of it is reported instead.
        if (flag == "--help" || flag == "-h") {
            r.help = true;
            r.ok = true;
            return r;
        }
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            has_value = true;
        }
        const auto it = values.find(flag);
        if (it == values.end()) {
            r.error = "unknown option: " + flag;
            return r;
        }
        if (!has_value) {
            if (i + 1 >= args.size()) {
                r.error = "missing value for " + flag;
                return r;
            }
            // The next argument is taken as it stands, even if it begins with "--"; advancing i
            // keeps it from being read as a flag.
            value = args[++i];
        }
        *it->second = value;
    }

    if (!parse_listen(listen, c.listen_host, c.listen_port)) {
        r.error = "--listen needs ADDR:PORT, got '" + listen + "'";
        return r;
    }
    if (!parse_port(internal_port, c.internal_port)) {
        r.error = "--internal-port needs a port number, got '" + internal_port + "'";
        return r;
    }
    if (c.tls_cert.empty() != c.tls_key.empty()) {
        r.error = "--tls-cert and --tls-key go together";
        return r;
    }
    if (!profile_limit.empty()) {
        // With an unsigned type from_chars accepts no minus sign, so "-5" is an error and does not
        // wrap to a huge count.
        std::size_t v = 0;
        auto [ptr, ec] = std::from_chars(profile_limit.data(), profile_limit.data() + profile_limit.size(), v);
        if (ec != std::errc() || ptr != profile_limit.data() + profile_limit.size() || v < 1024 ||
            v > 16 * 1024 * 1024) {
            r.error = "--profile-limit needs a byte count from 1024 to 16777216";
            return r;
        }
        c.profile_limit = v;
    }
    if (!login_failures.empty()) {
        int v = 0;
        auto [ptr, ec] = std::from_chars(login_failures.data(), login_failures.data() + login_failures.size(), v);
        if (ec != std::errc() || ptr != login_failures.data() + login_failures.size() || v < 1) {
            r.error = "--login-failures needs a positive number";
            return r;
        }
        c.login_failures_per_minute = v;
    }
    if (!threads.empty()) {
        int v = 0;
        auto [ptr, ec] = std::from_chars(threads.data(), threads.data() + threads.size(), v);
        if (ec != std::errc() || ptr != threads.data() + threads.size() || v < 1 || v > 4096) {
            r.error = "--threads needs a number from 1 to 4096";
            return r;
        }
        c.threads = v;
    }
    // The map is sorted by flag, so with several bad numbers the alphabetically first flag is
    // reported, not the first one typed.
    for (const auto& [flag, target] : ints) {
        const std::string& text = int_texts[flag];
        if (text.empty()) continue;
        int v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        const auto [lo, hi] = target.second;
        if (ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi) {
            r.error = flag + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return r;
        }
        *target.first = v;
    }
    if (!max_header_bytes.empty()) {
        std::size_t v = 0;
        auto [ptr, ec] = std::from_chars(max_header_bytes.data(), max_header_bytes.data() + max_header_bytes.size(), v);
        if (ec != std::errc() || ptr != max_header_bytes.data() + max_header_bytes.size() || v < 1024 ||
            v > 1024 * 1024) {
            r.error = "--max-header-bytes needs a byte count from 1024 to 1048576";
            return r;
        }
        c.max_header_bytes = v;
    }
    // libpq accepts both spellings of the scheme; any other value is taken as a SQLite file path.
    const bool postgres = c.db_path.rfind("postgresql://", 0) == 0 || c.db_path.rfind("postgres://", 0) == 0;
    if (postgres) {
        // A password in the address would show in the process list.
        const std::string rest = c.db_path.substr(c.db_path.find("://") + 3);
        // The authority ends at the first '/' or '?'. In "u:pw@h:5432/n" it is "u:pw@h:5432", and
        // the colon before the '@' marks a password; in "u@h:5432/n" the only colon belongs to the
        // port, so it passes.
        const std::string authority = rest.substr(0, rest.find_first_of("/?"));
        const auto at = authority.rfind('@');
        if ((at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) ||
            c.db_path.find("password=") != std::string::npos) {
            r.error = "no password in --db: use --db-password-file or libpq's password file";
            return r;
        }
    }
    if (!db_password_file.empty()) {
        if (!postgres) {
            r.error = "--db-password-file goes with a postgresql:// --db";
            return r;
        }
        if (!read_secret_file(db_password_file, c.db_password)) {
            r.error = "cannot read " + db_password_file;
            return r;
        }
    }
    if (!c.copy_from.empty() && !postgres) {
        r.error = "--copy-from copies into a PostgreSQL database: give --db postgresql://...";
        return r;
    }
    auto& v = c.version;
    // The fallback waits until all flags are read, so --latest may follow --ios-latest, and it
    // precedes the version check so that the copied values are checked too.
    if (v.ios_latest.empty()) v.ios_latest = v.latest;
    if (v.ios_min.empty()) v.ios_min = v.min;
    for (const auto* s : {&v.latest, &v.min, &v.ios_latest, &v.ios_min}) {
        if (!valid_version(*s)) {
            r.error = "versions are dotted whole numbers such as 1.2.0, got '" + *s + "'";
            return r;
        }
    }
    for (const auto* s : {&v.message, &v.android_url, &v.ios_url}) {
        if (!utf8_length(*s)) {
            r.error = "texts must be UTF-8";
            return r;
        }
    }
    if (!c.public_url.empty() && !url_like(c.public_url)) {
        r.error = "--public-url needs an http:// or https:// address";
        return r;
    }
    for (auto& p : c.providers) {
        const std::string& file = secret_files[p.name];
        if (!file.empty()) {
            if (!p.client_secret.empty()) {
                r.error = "give --" + p.name + "-client-secret or --" + p.name + "-client-secret-file, not both";
                return r;
            }
            if (!read_secret_file(file, p.client_secret)) {
                r.error = "cannot read " + file;
                return r;
            }
        }
        // Empty addresses pass, since a provider may be left unconfigured and userinfo_url is
        // optional even for a configured one.
        for (const auto* u : {&p.authorize_url, &p.token_url, &p.userinfo_url}) {
            if (!u->empty() && !url_like(*u)) {
                r.error = "provider addresses need http:// or https://, got '" + *u + "'";
                return r;
            }
        }
    }
    // Apart from help, this is the only place that sets ok; each early return above leaves it
    // false.
    r.ok = true;
    return r;
}

}  // namespace zatra::accounts
