/*
 * Answers the HTTP requests of the account service: password and provider sign-in, sessions, cloud
 * profiles, rank points and match records. Both listeners get the same hooks for path filtering,
 * error texts and logging, then their own route tables; handlers check input, ask the store, and
 * write JSON or, for browsers, a page. Sessions are random tokens handed out once and known to the
 * store only by hash, so a request that needs a session goes through the same token lookup.
 * Provider sign-in spans three requests tied by a ticket: the start creates it, the callback
 * completes or fails it, and the waiting device polls for the result. Hooks and routes are
 * installed before the listeners start, and the worker threads share the store, limits, metrics
 * and hash slots.
 */
#include "accounts/account_service.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "accounts/crypto.hpp"
#include "accounts/http_paths.hpp"
#include "accounts/json_check.hpp"
#include "accounts/oauth_client.hpp"
#include "accounts/signin_pages.hpp"
#include "accounts/sqlite_account_store.hpp"
#include "accounts/validation.hpp"

namespace zatra::accounts {

using Request = HttpRequest;
using Response = HttpResponse;
using nlohmann::json;

// Wall-clock time, not a steady clock, because expiries are stored as absolute times and must
// still mean the same after a restart.
std::int64_t system_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// Texts for the player, Portuguese and English together: the service cannot know the
// device's language, and one short text serves both.
constexpr const char* NOT_FOUND = "Não encontrado. / Not found.";
constexpr const char* BAD_REQUEST = "Pedido inválido. / Bad request.";
constexpr const char* BAD_JSON = "JSON inválido. / Invalid JSON.";
constexpr const char* NOT_OBJECT = "Era esperado um objeto JSON. / A JSON object was expected.";
constexpr const char* MISSING_FIELDS = "Faltam campos ou têm o tipo errado. / Missing fields or wrong types.";
constexpr const char* TOO_LARGE = "Pedido demasiado grande. / Request too large.";
constexpr const char* NAME_RULES =
    "Nome inválido: 3 a 16 letras, algarismos, _ ou -. / Invalid name: 3 to 16 letters, digits, _ or -.";
constexpr const char* PASSWORD_RULES =
    "Palavra-passe inválida: 6 a 128 caracteres. / Invalid password: 6 to 128 characters.";
constexpr const char* NAME_TAKEN = "Nome já existe. / Name already taken.";
constexpr const char* WRONG_LOGIN = "Nome ou palavra-passe errados. / Wrong user name or password.";
constexpr const char* TOO_MANY =
    "Demasiadas tentativas; tenta daqui a um minuto. / Too many attempts; try again in a minute.";
constexpr const char* TOO_MANY_ACCOUNTS =
    "Demasiadas contas novas deste endereço; tenta mais tarde. / Too many new accounts from this address; try "
    "again later.";
constexpr const char* BAD_SESSION = "Sessão inválida ou expirada. / Invalid or expired session.";
constexpr const char* BUSY = "Serviço indisponível; tenta mais tarde. / Service unavailable; try again later.";
constexpr const char* NO_PROVIDER = "Fornecedor não disponível. / Provider not available.";
constexpr const char* BAD_DIGEST = "Pedido de início inválido. / Invalid sign-in request.";
constexpr const char* TICKET_EXISTS = "Este início de sessão já foi aberto. / This sign-in was already opened.";
constexpr const char* SIGNIN_EXPIRED = "O início de sessão expirou. / The sign-in expired.";
constexpr const char* SIGNIN_USED = "Este início de sessão já foi usado. / This sign-in was already used.";
constexpr const char* WRONG_PASSWORD = "Palavra-passe atual errada. / Wrong current password.";
constexpr const char* NO_PASSWORD =
    "Esta conta não tem palavra-passe; entra pelo fornecedor. / This account has no password; sign in through "
    "its provider.";
constexpr const char* CHANGED_MEANWHILE =
    "A palavra-passe mudou entretanto; tenta de novo. / The password changed meanwhile; try again.";
constexpr const char* NO_ACCOUNT = "Conta não encontrada. / Account not found.";

constexpr std::int64_t SLIDE_STEP = 3600;  // a session's expiry moves at most once an hour
// Shared by object_body and put_profile, so request bodies and stored profiles obey the same
// nesting limit.
constexpr int MAX_JSON_DEPTH = 32;

// dump() throws when a string in the body is not valid UTF-8. Such an exception leaves the handler
// and ends as the 503 of the exception hook, which overwrites the status set here.
void send_json(Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void fail(Response& res, int status, const char* message) { send_json(res, status, {{"error", message}}); }

// The one shape in which an account leaves the service, on both listeners. A field added here
// shows up in the sign-in answers as well as in /api/me and /internal/session.
json account_json(const Account& a) {
    return {{"id", a.id}, {"name", a.name}, {"providers", a.providers}, {"rank_points", a.rank_points}};
}

// Returns the parsed body, or nullopt with the 400 already written, so a caller just returns when
// it gets nothing. A value returned here is always an object, which string_field and int_field
// count on.
std::optional<json> object_body(const Request& req, Response& res) {
    // Checked first: deep nesting is no part of any request, and it keeps recursion in the
    // JSON library shallow.
    if (check_json(req.body, MAX_JSON_DEPTH) != JsonCheck::OK) {
        fail(res, 400, BAD_JSON);
        return std::nullopt;
    }
    // The false turns exceptions off: a parse failure comes back as a discarded value, tested
    // next, instead of being thrown and answered as a 503.
    json j = json::parse(req.body, nullptr, false);
    if (j.is_discarded()) {
        fail(res, 400, BAD_JSON);
        return std::nullopt;
    }
    if (!j.is_object()) {
        fail(res, 400, NOT_OBJECT);
        return std::nullopt;
    }
    return j;
}

// Returns a pointer into j rather than a copy, so j must outlive every use of it. A missing key
// and a value of another type both give nullptr, and callers answer both with the same 400.
const std::string* string_field(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Reads a whole number within lo to hi, both included, or nullopt if it is missing, of another
// type or out of range. A value written as 1.0 is a float to the JSON library and is refused. The
// bound hi must not be negative, because it is cast to unsigned below.
std::optional<std::int64_t> int_field(const json& j, const char* key, std::int64_t lo, std::int64_t hi) {
    const auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    std::int64_t v;
    // The library stores non-negative literals as unsigned, and is_number_integer() is true for
    // those too, hence the double test. Unsigned values are compared with hi before the cast:
    // 18446744073709551615 would otherwise wrap to -1.
    if (it->is_number_integer() && !it->is_number_unsigned())
        v = it->get<std::int64_t>();
    else if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(hi))
        v = static_cast<std::int64_t>(it->get<std::uint64_t>());
    else
        return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// Accepts exactly len digits from 0-9 and a-f. Upper case is refused, so a token or digest has a
// single accepted spelling, the one its hash or lookup is based on.
bool lower_hex(std::string_view s, std::size_t len) {
    if (s.size() != len) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A provider's error code is shown to the player: keep it short and plain.
std::string clean_code(std::string_view s) {
    // Works byte by byte and drops what is not on the list, so accented letters vanish and
    // "denied<b>" becomes "deniedb". The limit of 64 counts kept characters, and a code with
    // nothing left becomes "?" so the message never shows empty brackets.
    std::string out;
    for (char c : s) {
        if (out.size() >= 64) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.' || c == ' ')
            out += c;
    }
    return out.empty() ? std::string("?") : out;
}

// A browser page: no script may run and nothing is loaded, so the address (which may
// carry the provider's code) never reaches anyone else.
void page(const Request& req, Response& res, int status, SignInPage which, std::string_view provider = {},
          std::string_view link = {}) {
    res.status = status;
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Language", page_language(req.header("Accept-Language")));
    res.set_content(
        sign_in_page(which, page_language(req.header("Accept-Language")), provider_display_name(provider), link),
        "text/html; charset=utf-8");
}

bool wants_html(const Request& req) { return req.header("Accept").find("text/html") != std::string::npos; }

// The start is opened by the player's browser, and by tests and tools: a page for the
// first, JSON for the rest.
void start_refusal(const Request& req, Response& res, int status, SignInPage which, const char* message) {
    if (wants_html(req)) return page(req, res, status, which);
    fail(res, status, message);
}

// Returns the token after "Bearer " or "bearer ", trimmed, or an empty string. Other spellings
// such as "BEARER " give the empty string, which account_for_token then refuses because it is not
// 64 digits long.
std::string bearer_of(const Request& req) {
    const std::string h = req.header("Authorization");
    if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0))
        return trim(std::string_view(h).substr(7));
    return {};
}

// Holds one hash slot for the length of a scope and blocks until one is free. The destructor gives
// it back on early returns and exceptions too; a slot that was never released would be lost to
// later requests for good.
struct Slot {
    explicit Slot(std::counting_semaphore<6>& s) : s(s) { s.acquire(); }
    ~Slot() { s.release(); }
    std::counting_semaphore<6>& s;
};

std::string utc_now_text() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Both the seconds and the milliseconds come from the same reading of the clock, so they
    // cannot disagree at the turn of a second. For 1700000000123 ms the remainder is 123 and the
    // text is 2023-11-14T22:13:20.123Z.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // The reentrant form is needed because several worker threads log at once, and gmtime() would
    // share one static buffer among them.
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

AccountService::AccountService(Config config, std::shared_ptr<AccountStore> store, Clock clock)
    : config_(std::move(config)), store_(std::move(store)), clock_(std::move(clock)),
      login_limits_(LoginLimits::Settings{config_.login_failures_per_minute, config_.login_failures_per_minute,
                                          config_.login_failures_per_name, 60}) {
    // Must come before the random and hashing calls below, since libsodium has to be initialised
    // first. Failure throws, so no service object exists without working cryptography.
    if (!crypto_init()) throw std::runtime_error("libsodium cannot start");
    // Made by the same function as real password hashes, so verifying against it costs as much as
    // verifying a real one. Its password is random and kept nowhere.
    dummy_hash_ = hash_password(random_hex(16));
    log_ = [](std::string_view line) {
        std::string l(line);
        // The newline is joined on first so that the line goes out in a single fwrite; separate
        // writes could mix the lines of different threads.
        l += '\n';
        std::fwrite(l.data(), 1, l.size(), stderr);
    };
}

// The route handlers and hooks capture this, so the server threads have to finish before the
// members they use are destroyed.
AccountService::~AccountService() { stop(); }

// Runs on the worker threads of both listeners, so the log sink must cope with calls from several
// threads at once.
void AccountService::log_request(const char* listener, const Request& req, const Response& res, double ms) {
    // The path only: query strings carry ticket secrets and provider codes.
    char tail[64];
    std::snprintf(tail, sizeof tail, " %d %.2f ms", res.status, ms);
    // The method is text chosen by the client just like the path, so it goes through the same
    // clean-up before it reaches the log.
    std::string line =
        utc_now_text() + " " + listener + " " + loggable_path(req.method) + " " + loggable_path(req.path) + tail;
    log_(line);
    const std::string& m = req.method;
    // Metric labels come from small fixed sets: four methods or "other", and the matched route or
    // "other". Labelling by the raw method or path would let clients create new series without
    // end.
    const char* method = m == "GET" || m == "POST" || m == "PUT" || m == "DELETE" ? m.c_str() : "other";
    metrics_.request(listener, method, req.route.empty() ? "other" : req.route, res.status, ms / 1000.0);
}

// Sets the hooks both listeners share; start() calls it for each server before that server starts.
// The lambdas outlive this call, so they capture is_public by value and listener as a pointer to a
// string literal.
void AccountService::install_common(HttpServer& s, bool is_public) {
    const char* listener = is_public ? "public" : "internal";
    s.set_default_header("Cache-Control", "no-store");
    s.set_pre_routing([is_public](const Request& req, Response& res) {
        // Routes are only ever spelt plainly; every other spelling is refused before routing,
        // and the public side never answers anything that could mean /internal.
        const std::string_view path = target_path(req.target);
        // The test runs on the request target as it was sent, not on the routed path. Returning
        // true ends the request with this 404, the same text an unknown address gets, so the
        // public side does not reveal that internal routes exist.
        if (!plain_path(path) || (is_public && names_internal(path))) {
            fail(res, 404, NOT_FOUND);
            return true;
        }
        return false;
    });
    s.set_error_body([](Response& res) {
        // Picks a text from the status alone: 413 and 431 share the size message, anything from
        // 500 up reads as unavailable, and the rest, such as 405, falls back to the bad request
        // text.
        const char* msg = res.status == 404   ? NOT_FOUND
                          : res.status == 413 ? TOO_LARGE
                          : res.status == 431 ? TOO_LARGE
                          : res.status >= 500 ? BUSY
                                              : BAD_REQUEST;
        res.set_content(json{{"error", msg}}.dump(), "application/json");
    });
    s.set_exception_handler([this](std::exception_ptr ep, Response& res) {
        // Only storage trouble should get here; it is the service's state, not the request's fault.
        std::string what = "unknown";
        // Rethrowing is the only way to learn the type behind an exception_ptr. The detail goes to
        // the log alone; the client gets the general 503 text whatever was thrown, and types not
        // named here are logged as "unknown".
        try {
            std::rethrow_exception(ep);
        } catch (const StoreError& e) {
            what = e.what();
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (...) {}
        log_(utc_now_text() + " error: " + what);
        fail(res, 503, BUSY);
    });
    s.set_logger(
        [this, listener](const Request& req, const Response& res, double ms) { log_request(listener, req, res, ms); });
}

// Wraps a member function in a lambda the server can store. It captures this, so the service must
// outlive the servers it installs routes on.
#define ROUTE(fn) [this](const Request& q, Response& r) { fn(q, r); }

// A route without a lane uses the general workers, so a handler that becomes slow should be given
// a lane here, or it will hold up the quick requests.
void AccountService::install_public_routes(HttpServer& s) {
    s.route("GET", "/api/version", ROUTE(version));
    s.route("GET", "/api/providers", ROUTE(providers));
    // These hash a password (about 90 ms and 64 MiB each) or call a provider: their own
    // few workers, so that a flood of them never holds up the quick requests, and a flood
    // of new accounts never holds up logins.
    s.route("POST", "/api/register", ROUTE(register_account), Lane::SIGNUP);
    s.route("POST", "/api/login", ROUTE(login), Lane::SLOW);
    s.route("GET", "/api/me", ROUTE(me));
    s.route("GET", "/api/profile", ROUTE(get_profile));
    s.route("PUT", "/api/profile", ROUTE(put_profile));
    s.route("POST", "/api/logout", ROUTE(logout));
    s.route("POST", "/api/password", ROUTE(change_password), Lane::SLOW);
    s.route("DELETE", "/api/account", ROUTE(delete_account));
    s.route("GET", "/api/ticket", ROUTE(ticket));
    s.route("GET", "/auth/start", ROUTE(auth_start));
    s.route("GET", "/auth/callback", ROUTE(auth_callback), Lane::SIGNUP);
    s.route("POST", "/auth/callback", ROUTE(auth_callback), Lane::SIGNUP);
}

// None of these routes names a lane, which start() relies on when it gives this listener no slow
// or sign-up workers.
void AccountService::install_internal_routes(HttpServer& s) {
    s.route("GET", "/api/version", ROUTE(version));
    s.route("GET", "/internal/session", ROUTE(internal_session));
    s.route("POST", "/internal/rank", ROUTE(internal_rank));
    s.route("POST", "/internal/match", ROUTE(internal_match));
    s.route("GET", "/internal/health", ROUTE(internal_health));
    s.route("GET", "/internal/metrics", ROUTE(internal_metrics));
}

#undef ROUTE

namespace {

// An empty file counts as a failure just like a missing one, so start() never hands the server an
// empty certificate that would mean plain HTTP.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !out.empty();
}

}  // namespace

// Reads the TLS files, builds and equips both servers, then starts them, public first. On failure
// it fills error and leaves both server pointers null, so the service has either both listeners or
// neither.
bool AccountService::start(std::string& error) {
    std::string cert, key;
    // With no certificate configured the key is not read either; both strings stay empty and the
    // public listener starts without TLS.
    if (!config_.tls_cert.empty() && (!read_file(config_.tls_cert, cert) || !read_file(config_.tls_key, key))) {
        error = "cannot load the TLS certificate or key";
        return false;
    }
    HttpLimits pub;
    // The server takes bodies 16 KiB larger than the profile limit. With a limit of 65536 it
    // accepts up to 81920 bytes, and put_profile itself answers 413 for a profile between the two.
    pub.max_body = config_.profile_limit + 16 * 1024;
    pub.max_header_bytes = config_.max_header_bytes;
    pub.max_headers = config_.max_headers;
    pub.request_seconds = config_.request_seconds;
    pub.per_address = config_.connections_per_address;
    pub.workers = config_.threads;
    pub.slow_workers = 4;
    pub.signup_workers = 2;
    // The matchmaking server is one address with many connections: no per-address limit there.
    HttpLimits internal = pub;
    internal.per_address = 0;
    internal.workers = 4;
    internal.slow_workers = 0;
    internal.signup_workers = 0;
    internal.io_threads = 1;
    // Held in members because stop(), the metrics and the in-flight count reach the servers
    // through them; those callers test for null, which is the state before start() and after a
    // failed one.
    public_ = std::make_unique<HttpServer>(pub);
    internal_ = std::make_unique<HttpServer>(internal);
    install_common(*public_, true);
    install_public_routes(*public_);
    install_common(*internal_, false);
    install_internal_routes(*internal_);

    std::string why;
    if (!public_->start(config_.listen_host, config_.listen_port, cert, key, why)) {
        error = cert.empty() ? "cannot listen on " + config_.listen_host + ":" + std::to_string(config_.listen_port) +
                                   " (" + why + ")"
                             : why;
        public_.reset();
        internal_.reset();
        return false;
    }
    // Read back from the server rather than from the configuration, because a configured port of 0
    // means the system picked one.
    public_port_ = public_->port();
    // The internal API sets rank points: loopback only, whatever --listen says.
    if (!internal_->start("127.0.0.1", config_.internal_port, "", "", why)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(config_.internal_port) + " (" + why + ")";
        // The public server is already running here, so it is given up too; otherwise sign-ins
        // would work while the matchmaking server could reach nothing.
        public_.reset();
        internal_.reset();
        return false;
    }
    internal_port_ = internal_->port();
    return true;
}

// The servers stop one after the other and each gets the whole grace period, so the default of
// 5000 ms can add up to about ten seconds. Before start() both pointers are null and nothing
// happens.
void AccountService::stop(std::chrono::milliseconds grace) {
    if (public_) public_->stop(grace);
    if (internal_) internal_->stop(grace);
}

// Gives the caller the clear token and returns only its hash and expiry for the store. The token
// cannot be recovered from the grant, so the same request has to send it to the client. With
// session_days at 30, the expiry is 2592000 seconds from now.
SessionGrant AccountService::new_session(std::string& token_out) {
    token_out = random_hex(32);
    return SessionGrant{sha256_raw(token_out), clock_() + config_.session_days * 86400};
}

// Turns a token into its account, for bearer headers and for /internal/session alike. The shape
// test comes first, so malformed text never costs a store lookup; 64 digits is what new_session
// produces.
std::optional<Account> AccountService::account_for_token(const std::string& token) {
    if (!lower_hex(token, 64)) return std::nullopt;
    const std::int64_t now = clock_();
    // Looked up by its hash: the comparison happens on a digest the caller cannot steer.
    return store_->session_account(sha256_raw(token), now, now + config_.session_days * 86400, SLIDE_STEP);
}

std::optional<Account> AccountService::authorised(const Request& req, Response& res) {
    std::optional<Account> a = account_for_token(bearer_of(req));
    if (!a) fail(res, 401, BAD_SESSION);
    return a;
}

void AccountService::version(const Request&, Response& res) {
    const auto& v = config_.version;
    send_json(res, 200,
              {{"latest", v.latest},
               {"min", v.min},
               {"android_url", v.android_url},
               {"ios_latest", v.ios_latest},
               {"ios_min", v.ios_min},
               {"ios_url", v.ios_url},
               {"message", v.message}});
}

void AccountService::providers(const Request&, Response& res) {
    // Starts as an explicit object so that a service without providers answers {} and not null.
    json j = json::object();
    for (const auto& p : config_.providers) j[p.name] = p.configured();
    send_json(res, 200, j);
}

// Runs the cheap checks first and the costly hash last. The allowance of the address is spent only
// once the name and password are well formed and the name looks free, so typing errors do not use
// it up.
void AccountService::register_account(const Request& req, Response& res) {
    const auto body = object_body(req, res);
    if (!body) return;
    const std::string* user = string_field(*body, "username");
    const std::string* password = string_field(*body, "password");
    if (!user || !password) return fail(res, 400, MISSING_FIELDS);
    // The trimmed name is what gets validated, stored and shown; the key derived from it is what
    // is compared for uniqueness. The password is taken as typed, with spaces kept.
    const std::string name = trim(*user);
    if (!valid_user_name(name)) return fail(res, 400, NAME_RULES);
    if (!valid_password(*password)) return fail(res, 400, PASSWORD_RULES);
    const std::string key = name_key(name);
    // Checked before hashing so a taken name costs nothing; the insert below decides races.
    if (store_->credentials(key)) return fail(res, 409, NAME_TAKEN);
    if (!store_->take_allowances(
            {{"register:" + address_key(req.remote_addr), config_.registrations_per_hour, 3600, {}}}, clock_())) {
        metrics_.rate_limited("register");
        res.set_header("Retry-After", "3600");
        return fail(res, 429, TOO_MANY_ACCOUNTS);
    }
    std::string hash;
    {
        Slot slot(hash_slots_);
        hash = hash_password(*password);
    }
    // An empty hash means hashing failed. It must not be stored, because login and change_password
    // read an empty hash as an account without a password.
    if (hash.empty()) return fail(res, 503, BUSY);
    std::string token;
    const SessionGrant grant = new_session(token);
    const auto account = store_->create_password_account(name, key, hash, grant, clock_());
    if (!account) return fail(res, 409, NAME_TAKEN);
    send_json(res, 201, {{"token", token}, {"account", account_json(*account)}});
}

// Reserves an attempt, verifies, and refunds the attempt on success. An unknown name, an invalid
// name, an account without a password and a wrong password all give the same 401 after the same
// amount of hashing.
void AccountService::login(const Request& req, Response& res) {
    const auto body = object_body(req, res);
    if (!body) return;
    const std::string* user = string_field(*body, "username");
    const std::string* password = string_field(*body, "password");
    if (!user || !password) return fail(res, 400, MISSING_FIELDS);
    const std::string name = trim(*user);
    const std::string key = name_key(name);
    const std::int64_t now = clock_();
    // Reserved before the hash: concurrent guesses cannot all get past the count.
    const auto attempt = login_limits_.reserve(*store_, key.substr(0, 64), address_key(req.remote_addr), now);
    if (!attempt) {
        metrics_.rate_limited("login");
        res.set_header("Retry-After", "60");
        return fail(res, 429, TOO_MANY);
    }
    std::optional<Credentials> cred;
    // An invalid name skips the lookup but is not refused here; it goes on to the dummy hash and
    // fails like any other wrong login.
    if (valid_user_name(name)) cred = store_->credentials(key);
    const bool has_password = cred && !cred->password_hash.empty();
    bool ok;
    {
        // Unknown names are verified against a dummy hash so that timing does not tell which names exist.
        Slot slot(hash_slots_);
        // verify_password stands on the left of && on purpose. With has_password first,
        // short-circuiting would skip the hash for unknown names and their answers would come back
        // measurably faster.
        ok = verify_password(has_password ? cred->password_hash : dummy_hash_, *password) && has_password;
    }
    if (!ok) {
        metrics_.failed_login();
        return fail(res, 401, WRONG_LOGIN);  // the reservation stays, as a failure
    }
    // Only a proven password gives the attempt back, so someone who signs in correctly many times
    // does not run into the limit.
    login_limits_.refund(*store_, *attempt);
    std::string token;
    const SessionGrant grant = new_session(token);
    const auto account = store_->open_session(cred->account_id, grant, now);
    if (!account) return fail(res, 401, WRONG_LOGIN);  // deleted meanwhile
    send_json(res, 200, {{"token", token}, {"account", account_json(*account)}});
}

void AccountService::me(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    send_json(res, 200, {{"account", account_json(*a)}});
}

void AccountService::get_profile(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    const auto p = store_->profile(a->id);
    res.status = 200;
    // The stored text is already checked JSON: no need to parse it again to answer.
    res.set_content(p ? "{\"profile\":" + *p + "}" : std::string("{}"), "application/json");
}

void AccountService::put_profile(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    if (req.body.size() > config_.profile_limit) return fail(res, 413, TOO_LARGE);
    // Has to come before the first-character test: on an empty or blank body find_first_not_of
    // would return npos and the index would run past the end.
    if (check_json(req.body, MAX_JSON_DEPTH) != JsonCheck::OK) return fail(res, 400, BAD_JSON);
    // Valid JSON whose first character is a brace is an object.
    if (req.body[req.body.find_first_not_of(" \t\r\n")] != '{') return fail(res, 400, NOT_OBJECT);
    std::string stored;
    // The cloud form carries no account keys; if a client sends them anyway, they are
    // dropped so that a session token is never stored in clear. Escapes could spell
    // them, so any "\u" takes the slow path too.
    if (req.body.find("account") == std::string::npos && req.body.find("\\u") == std::string::npos) {
        // The common case keeps the client's text byte for byte and avoids a parse. The word
        // "account" anywhere, even inside a value, merely sends the body down the slower path.
        stored = req.body;
    } else {
        json j = json::parse(req.body, nullptr, false);
        if (j.is_discarded()) return fail(res, 400, BAD_JSON);
        for (const char* k : {"account_token", "account_id", "account_name", "account_providers"}) j.erase(k);
        stored = j.dump();
    }
    // The session was valid a moment ago, so a refusal by the store is answered like a session
    // that has ended in the meantime.
    if (!store_->put_profile(a->id, stored, clock_())) return fail(res, 401, BAD_SESSION);
    send_json(res, 200, {{"ok", true}});
}

void AccountService::logout(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    // Revokes just the session this request came with, found by the hash of the same header that
    // authorised() accepted; sessions on other devices are left alone.
    store_->revoke_session(sha256_raw(bearer_of(req)));
    send_json(res, 200, {{"ok", true}});
}

// Needs both a live session and the current password. Verifying and hashing take time without
// holding any lock on the account, so the final store call carries the old hash to detect a change
// made in between.
void AccountService::change_password(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    const auto body = object_body(req, res);
    if (!body) return;
    const std::string* current = string_field(*body, "password");
    const std::string* next = string_field(*body, "new_password");
    if (!current || !next) return fail(res, 400, MISSING_FIELDS);
    if (!valid_password(*next)) return fail(res, 400, PASSWORD_RULES);
    const std::string key = name_key(a->name);
    const auto cred = store_->credentials(key);
    // Provider accounts have an empty hash and therefore nothing to verify against. Comparing the
    // ids makes sure the credentials found by name belong to the account of this session.
    if (!cred || cred->account_id != a->id || cred->password_hash.empty()) return fail(res, 409, NO_PASSWORD);
    // A stolen session must not become a way round the failed-login limits.
    const auto attempt = login_limits_.reserve(*store_, key.substr(0, 64), address_key(req.remote_addr), clock_());
    if (!attempt) {
        metrics_.rate_limited("login");
        res.set_header("Retry-After", "60");
        return fail(res, 429, TOO_MANY);
    }
    bool ok;
    {
        Slot slot(hash_slots_);
        ok = verify_password(cred->password_hash, *current);
    }
    if (!ok) {
        metrics_.failed_login();
        return fail(res, 403, WRONG_PASSWORD);
    }
    login_limits_.refund(*store_, *attempt);
    std::string hash;
    {
        // A second slot taken after the first was released. Holding one while waiting for another
        // could leave threads waiting on each other once all six are taken.
        Slot slot(hash_slots_);
        hash = hash_password(*next);
    }
    if (hash.empty()) return fail(res, 503, BUSY);
    // Every other device signs in again with the new password; this one stays.
    if (!store_->change_password(a->id, cred->password_hash, hash, sha256_raw(bearer_of(req))))
        return fail(res, 409, CHANGED_MEANWHILE);
    send_json(res, 200, {{"ok", true}});
}

void AccountService::delete_account(const Request& req, Response& res) {
    const auto a = authorised(req, res);
    if (!a) return;
    // The id comes from the session and not from the request, so a caller can name no account but
    // its own.
    store_->delete_account(a->id);
    send_json(res, 200, {{"ok", true}});
}

// First step of provider sign-in. The device keeps a secret and the browser brings only its
// SHA-256 as h, so seeing this address is not enough to collect the session: ticket() hashes the
// secret itself to find the ticket.
void AccountService::auth_start(const Request& req, Response& res) {
    const std::string name = req.param("provider");
    const ProviderConfig* p = config_.provider(name);
    if (!p || !p->configured()) return start_refusal(req, res, 400, SignInPage::NO_PROVIDER, NO_PROVIDER);
    const std::string digest = req.param("h");
    if (!lower_hex(digest, 64)) return start_refusal(req, res, 400, SignInPage::BAD_REQUEST, BAD_DIGEST);
    const std::int64_t now = clock_();
    // Each start stores a ticket: bound how fast one address adds them.
    if (!store_->take_allowances({{"start:" + address_key(req.remote_addr), 30, 60, {}}}, now)) {
        metrics_.rate_limited("sign_in_start");
        res.set_header("Retry-After", "60");
        return start_refusal(req, res, 429, SignInPage::TOO_MANY, TOO_MANY);
    }
    // The state travels through the provider and comes back in the callback; the ticket keeps only
    // its hash, which is how auth_callback finds it again.
    const std::string state = random_hex(32);
    const std::string verifier = random_base64url(32);
    Ticket t;
    t.digest = digest;
    t.provider = p->name;
    t.state_hash = sha256_raw(state);
    // Kept in clear because the callback must present it when it exchanges the code. The redirect
    // carries only its hash, so a code picked up on the way is useless without this ticket (the
    // PKCE scheme).
    t.verifier = verifier;
    t.expires_at = now + config_.ticket_seconds;
    if (!store_->create_ticket(t, now)) return start_refusal(req, res, 409, SignInPage::ALREADY_OPEN, TICKET_EXISTS);
    const std::string to = authorize_redirect(*p, config_.callback_url(), state, base64url(sha256_raw(verifier)));
    page(req, res, 302, SignInPage::OPENING, p->name, to);
    // The page written above also contains the link, for a browser that does not follow the
    // redirect by itself.
    res.set_header("Location", to);
}

// Second step, reached by GET or POST depending on how the provider returns the browser. Checks
// run from unknown to expired to used, and only a pending ticket gets as far as the provider call.
void AccountService::auth_callback(const Request& req, Response& res) {
    // Only the player's browser comes here: every answer is a page.
    const std::string state = req.param("state");
    if (state.empty() || state.size() > 256) return page(req, res, 400, SignInPage::UNKNOWN);
    const auto t = store_->ticket_by_state(sha256_raw(state));
    if (!t) return page(req, res, 400, SignInPage::UNKNOWN);
    // The moment of expiry itself is already too late: a ticket made at 1000 with a lifetime of
    // 600 is accepted at 1599 and refused at 1600.
    if (t->expires_at <= clock_()) return page(req, res, 410, SignInPage::EXPIRED);
    if (t->state != TicketState::PENDING) return page(req, res, 409, SignInPage::USED);
    if (req.has_param("error")) {
        const std::string code = clean_code(req.param("error"));
        // Failing the ticket is what tells the waiting device, whose next poll gets this text; the
        // page alone would reach only the browser.
        store_->fail_ticket(t->digest,
                            "Recusado pelo fornecedor (" + code + "). / Refused by the provider (" + code + ").");
        return page(req, res, 200, SignInPage::REFUSED);
    }
    const std::string code = req.param("code");
    if (code.empty() || code.size() > 4096) return page(req, res, 400, SignInPage::BAD_REQUEST);
    const ProviderConfig* p = config_.provider(t->provider);
    if (!p || !p->configured()) return page(req, res, 400, SignInPage::NO_PROVIDER);
    const ProviderIdentity id = fetch_identity(*p, code, t->verifier, config_.callback_url());
    if (!id.ok) {
        log_(utc_now_text() + " provider " + p->name + ": " + id.error);
        store_->fail_ticket(t->digest,
                            "O fornecedor não respondeu como esperado. / The provider did not answer as expected.");
        return page(req, res, 200, SignInPage::FAILED);
    }
    const auto account =
        store_->complete_ticket(t->digest, p->name, id.subject, name_stem_from(id.display_name), clock_());
    if (!account) return page(req, res, 410, SignInPage::EXPIRED);
    page(req, res, 200, SignInPage::DONE);
}

// Third step, polled by the device until the status is no longer pending. A new token is made on
// each poll, but it is sent only with the DONE answer; otherwise it is dropped.
void AccountService::ticket(const Request& req, Response& res) {
    const std::string secret = req.param("secret");
    if (secret.empty() || secret.size() > 256) return fail(res, 400, BAD_REQUEST);
    std::string token;
    const SessionGrant grant = new_session(token);
    const Redemption r = store_->redeem_ticket(sha256_hex(secret), grant, clock_());
    switch (r.outcome) {
        // Both cases answer pending, so a device whose start page is never opened gets no error
        // from this and has to decide itself when to stop asking.
        case RedeemOutcome::UNKNOWN:  // the browser may not have opened the start page yet
        case RedeemOutcome::PENDING: return send_json(res, 200, {{"status", "pending"}});
        case RedeemOutcome::FAILED: return send_json(res, 200, {{"status", "error"}, {"error", r.error}});
        case RedeemOutcome::DONE:
            return send_json(res, 200, {{"status", "done"}, {"token", token}, {"account", account_json(r.account)}});
        case RedeemOutcome::USED: return send_json(res, 410, {{"status", "error"}, {"error", SIGNIN_USED}});
        case RedeemOutcome::EXPIRED: return send_json(res, 410, {{"status", "error"}, {"error", SIGNIN_EXPIRED}});
    }
}

// Lets the matchmaking server exchange a player's token for the account. It shares
// account_for_token with the public routes, so a check here can extend the session just as the
// player's own requests do.
void AccountService::internal_session(const Request& req, Response& res) {
    if (!req.has_param("token")) return fail(res, 400, MISSING_FIELDS);
    const auto a = account_for_token(req.param("token"));
    if (!a) return fail(res, 401, BAD_SESSION);
    // The account is the whole answer here, not wrapped in an "account" field as in /api/me.
    send_json(res, 200, account_json(*a));
}

void AccountService::internal_rank(const Request& req, Response& res) {
    const auto body = object_body(req, res);
    if (!body) return;
    // Ids start at 1, so 0 and negative numbers are refused as malformed before the store is
    // asked.
    const auto id = int_field(*body, "account_id", 1, INT64_MAX);
    const auto points = int_field(*body, "points", 0, 1'000'000'000);
    if (!id || !points) return fail(res, 400, MISSING_FIELDS);
    if (!store_->set_rank_points(*id, *points)) return fail(res, 404, NO_ACCOUNT);
    send_json(res, 200, {{"ok", true}});
}

// Records a finished match as reported. It does not touch the players' current points; those are
// set by a separate call to internal_rank.
void AccountService::internal_match(const Request& req, Response& res) {
    const auto body = object_body(req, res);
    if (!body) return;
    MatchRecord m;
    const auto a1 = int_field(*body, "a1", 1, INT64_MAX), a2 = int_field(*body, "a2", 1, INT64_MAX);
    // The winner is a player's position, 1 for a1 or 2 for a2, not an account id; there is no
    // value for a draw.
    const auto winner = int_field(*body, "winner", 1, 2);
    constexpr std::int64_t P = 1'000'000'000;
    const auto b1 = int_field(*body, "p1_before", 0, P), f1 = int_field(*body, "p1_after", 0, P);
    const auto b2 = int_field(*body, "p2_before", 0, P), f2 = int_field(*body, "p2_after", 0, P);
    // One missing or out-of-range field refuses the whole record, so a match is never stored with
    // part of its values left at their defaults.
    if (!a1 || !a2 || !winner || !b1 || !f1 || !b2 || !f2) return fail(res, 400, MISSING_FIELDS);
    m.a1 = *a1;
    m.a2 = *a2;
    m.winner = static_cast<int>(*winner);
    m.p1_before = *b1;
    m.p1_after = *f1;
    m.p2_before = *b2;
    m.p2_after = *f2;
    store_->add_match(m, clock_());
    send_json(res, 200, {{"ok", true}});
}

void AccountService::internal_health(const Request&, Response& res) {
    const int schema = store_->schema();
    // A negative schema number is how the store reports that it cannot be read. The 503 lets a
    // monitor judge by the status alone, without reading the body.
    if (schema < 0) return send_json(res, 503, {{"database", "unreachable"}});
    send_json(res, 200, {{"database", "ok"}, {"schema", schema}});
}

void AccountService::internal_metrics(const Request&, Response& res) {
    res.status = 200;
    res.set_content(
        metrics_.text(public_ ? public_->open_connections() : 0, internal_ ? internal_->open_connections() : 0),
        "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace zatra::accounts
