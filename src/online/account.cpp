/*
 * Talks to the account web service and keeps the local profile in step with it. Calls to the
 * service go through request(), which takes the token from the profile, so a session exists
 * exactly as long as that token is not empty. Password and provider sign-ins both end in
 * start_session(), which fetches the cloud copy before it uploads anything. Later changes arrive
 * through the profile's signal and start a delayed push, held back by applying_cloud_ while a
 * session is being set up. Callers that end the session on a 401 copy the token before they wait,
 * because it may be replaced meanwhile.
 */
#include "online/account.hpp"

#include "engine/utf8.hpp"

#include "engine/crypto.hpp"
#include "online/http_client.hpp"
#include "progression/player_profile.hpp"
#include "rules/services.hpp"

#include <cstdio>
#include <sstream>
#include <vector>

namespace zatra {

Account::Account(Services& services, HttpClient& http) : api_base(API_BASE), services_(services), http_(http) {
    profile_conn_ = services_.player_profile.profile_changed.connect([this] { on_profile_changed(); });
}

Account::~Account() = default;

bool Account::is_logged_in() const { return !services_.player_profile.account_token().empty(); }

bool Account::valid_api_base(const std::string& url) {
    std::size_t host = 0;
    if (url.rfind("http://", 0) == 0)
        host = 7;
    else if (url.rfind("https://", 0) == 0)
        host = 8;
    else
        return false;
    if (url.size() <= host || url[host] == '/') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

bool Account::set_api_base(const std::string& url) {
    if (!valid_api_base(url)) return false;
    std::string u = url;
    while (u.size() > 1 && u.back() == '/') u.pop_back();
    if (!valid_api_base(u)) return false;
    api_base = std::move(u);
    return true;
}

namespace {
// A token read from the save file goes into a header line: anything but plain printable
// text (a damaged file) is not sent, so it can never add header lines of its own.
bool header_safe(const std::string& token) {
    // The lower bound is 0x21, so a blank is refused as well as line breaks. An empty token passes
    // here; request() tests for that itself.
    for (unsigned char c : token)
        if (c < 0x21 || c >= 0x7f) return false;
    return true;
}

// The account's name as a player name: valid UTF-8 only, no control characters, no
// surrounding blanks, at most `max_chars` characters. Empty when nothing usable is left.
std::string player_name_from(const std::string& name, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    // The limit counts characters while the index moves in bytes, so an accented letter of two
    // bytes uses one place of `max_chars` and is never cut in half.
    for (std::size_t i = 0; i < name.size() && chars < max_chars;) {
        const std::size_t n = utf8_sequence_length(name.data() + i, name.size() - i);
        if (n == 0 || static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7f) {
            // A malformed byte is skipped alone, so reading picks up again at the next good
            // sequence; a control character is one byte long as well.
            i += n == 0 ? 1 : n;
            continue;
        }
        // Leading blanks are dropped without using up the limit. With a limit of 4, "  Ana Maria"
        // collects "Ana " and the trim after the loop leaves "Ana".
        if (!(chars == 0 && name[i] == ' ')) {
            out.append(name, i, n);
            ++chars;
        }
        i += n;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
}  // namespace

std::string Account::game_version() {
    const std::string v = ZATRA_VERSION;
    return v.empty() ? "0.0.0" : v;
}

// Compares part by part as numbers, so "1.9" is less than "1.10", which a text comparison would
// get backwards. Equal versions give false.
bool Account::version_less(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& v) {
        std::vector<long long> out;
        std::stringstream ss(v);
        std::string p;
        while (std::getline(ss, p, '.')) {
            long long n = 0;
            for (char c : p) {
                // A part counts up to its first non-digit: "3-beta" is 3, and "beta" is 0.
                if (c < '0' || c > '9') break;
                // Digits stop being added once n reaches 10^12, which keeps n below 10^13 and far
                // from overflowing, however long the text is.
                if (n < 1000000000000LL) n = n * 10 + (c - '0');
            }
            out.push_back(n);
        }
        return out;
    };
    const auto pa = parts(a), pb = parts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter version is filled up with zeros, so "1.2" and "1.2.0" are equal.
        const long long x = i < pa.size() ? pa[i] : 0;
        const long long y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

// Turns every outcome into an AccountReply, so callers need no separate path for a lost
// connection: its text sits under "error", just like one sent by the service. The token is read
// from the profile here, so it must be set before the call. `body` is turned into text before the
// wait, and null sends an empty body.
Task<AccountReply> Account::request(std::string method, std::string path, const Json* body, Lifetime* owner) {
    std::vector<std::string> headers{"Content-Type: application/json"};
    const std::string& token = services_.player_profile.account_token();
    if (!token.empty() && header_safe(token)) headers.push_back("Authorization: Bearer " + token);
    // Texts that are not valid UTF-8 (from a damaged file) are sent with replacement
    // characters rather than failing the request.
    std::string text = body ? body->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string();
    const Json no_connection = {{"error", services_.loc.t("Sem ligação ao servidor.", "No connection to the server.")}};
    AccountReply r;
    if (!valid_api_base(api_base)) {
        r.data = no_connection;
        co_return r;
    }
    // Without an owner the transfer is tied to lifetime_, so it cannot outlive this object.
    HttpReply h = co_await http_.request(method, api_base + path, std::move(headers), std::move(text), request_timeout,
                                         owner ? owner : &lifetime_);
    if (!h.transferred) {
        r.code = h.status;
        r.data = no_connection;
        co_return r;
    }
    r.code = h.status;
    if (auto parsed = parse_json(h.body); parsed && parsed->is_object()) {
        r.data = std::move(*parsed);
        r.json = true;
    }
    // ok depends on the status alone. A 200 with an HTML page gives ok true, json false and an
    // empty object in data, so a caller that must tell "nothing there" from "not understood" has
    // to look at json too.
    r.ok = h.status >= 200 && h.status <= 299;
    co_return r;
}

// Prefers the "error" text in the reply, which also covers the one request() fills in when there
// is no connection. Without it the status is shown, such as "Server error (502).".
std::string Account::reply_message(const Loc& loc, const AccountReply& r) {
    const std::string err = json_string(r.data, "error");
    if (!err.empty()) return err;
    return loc.tf("Erro do servidor (%d).", "Server error (%d).", r.code);
}

Task<VersionInfo> Account::check_version() {
    AccountReply r = co_await request("GET", "/api/version");
    VersionInfo v;
    v.current = game_version();
    if (!r.ok) {
        v.status = "offline";
        co_return v;
    }
    // This build runs on desktop and Android-like systems; iOS would read the ios_* keys.
    v.latest = json_string(r.data, "latest", "0.0.0");
    // A reply without these keys falls back to "0.0.0", which no version is below, so it leads to
    // "ok" and does not block the player.
    v.min = json_string(r.data, "min", "0.0.0");
    v.url = json_string(r.data, "android_url");
    v.message = json_string(r.data, "message");
    // The minimum is tested first because it is the stronger demand: with current 1.2.0, min 1.3.0
    // and latest 1.4.0 both comparisons hold, and the answer must be "required".
    if (version_less(v.current, v.min))
        v.status = "required";
    else if (version_less(v.current, v.latest))
        v.status = "optional";
    else
        v.status = "ok";
    co_return v;
}

Task<> Account::load_providers(Lifetime* owner) {
    AccountReply r = co_await request("GET", "/api/providers", nullptr, owner);
    if (!r.ok) co_return;
    // Cleared only after a good reply, so a failed request leaves the earlier list in place.
    // Entries that are not booleans are left out.
    providers.clear();
    for (auto it = r.data.begin(); it != r.data.end(); ++it)
        if (it.value().is_boolean()) providers[it.key()] = it.value().get<bool>();
    changed.emit();
}

namespace {
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text made only of blanks has no first character to start from and gives an empty string.
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
}  // namespace

Task<std::string> Account::password_auth(std::string path, std::string username, std::string password,
                                         Lifetime* owner) {
    // Only the username is trimmed; blanks in a password may belong to it, so it goes out exactly
    // as typed.
    const Json body = {{"username", trim(username)}, {"password", password}};
    AccountReply r = co_await request("POST", path, &body, owner);
    if (!r.ok) co_return reply_message(services_.loc, r);
    const std::string token = json_string(r.data, "token");
    // A success status without a token cannot start a session. It is reported like a failure, as
    // "Server error (200)." when the reply has no text of its own.
    if (token.empty()) co_return reply_message(services_.loc, r);
    co_return co_await start_session(token, json_object(r.data, "account"));
}

Task<std::string> Account::register_account(std::string username, std::string password, Lifetime* owner) {
    co_return co_await password_auth("/api/register", std::move(username), std::move(password), owner);
}

Task<std::string> Account::login(std::string username, std::string password, Lifetime* owner) {
    co_return co_await password_auth("/api/login", std::move(username), std::move(password), owner);
}

// Signs in through the browser: the address opened there carries only the digest of a random
// secret, and the device then polls for the result with the secret itself. Returns an empty string
// on success, otherwise the message to show.
Task<std::string> Account::login_with(std::string provider) {
    cancel_flag_ = false;
    const unsigned generation = ++login_generation_;
    // The flag alone is not enough: a new sign-in clears it, which would revive an older one
    // cancelled moments before and still in its wait. The older one holds generation 1 while the
    // member is now 2, so it ends all the same.
    auto cancelled = [this, generation] { return cancel_flag_ || generation != login_generation_; };
    const std::string secret = random_hex(24);
    const std::string digest = sha256_hex(secret);
    const std::string url = api_base + "/auth/start?provider=" + HttpClient::url_encode(provider) + "&h=" + digest;
    if (open_url)
        open_url(url);
    else
        std::fprintf(stderr, "zatra: open this address to sign in: %s\n", url.c_str());

    const double started = services_.scheduler.now();
    // The limit is checked only at the top of each pass. One that begins at 179 s still waits its
    // 2 s and asks once more, so the message about time can come a little after 180 s.
    while (!cancelled() && services_.scheduler.now() - started < OAUTH_TIMEOUT) {
        co_await services_.scheduler.wait(TICKET_POLL, &lifetime_);
        if (cancelled()) break;
        AccountReply r = co_await request("GET", "/api/ticket?secret=" + secret);
        // A player who cancelled while the poll was out does not get signed in after all.
        if (cancelled()) break;
        if (!r.ok) continue;  // a failed poll is not the end: keep asking
        const std::string status = json_string(r.data, "status");
        if (status == "done") {
            const std::string token = json_string(r.data, "token");
            // Without a token there is nothing to start a session with, so polling goes on until
            // the time limit.
            if (token.empty()) continue;
            co_return co_await start_session(token, json_object(r.data, "account"));
        }
        if (status == "error")
            co_return services_.loc.tf("Login falhou: %s", "Login failed: %s",
                                       json_string(r.data, "error", "?").c_str());
    }
    // The loop ends by cancelling or by running out of time, and this test tells the two apart.
    if (cancelled()) co_return services_.loc.t("Login cancelado.", "Login cancelled.");
    co_return services_.loc.t("O login demorou demasiado.", "The login took too long.");
}

// Copies the account's fields into the profile. A name with nothing usable in it leaves the player
// name alone, and missing rank points or a value outside 0 to 1000000000 leave the current points.
void Account::apply_account(const Json& account) {
    auto& p = services_.player_profile;
    std::vector<std::string> providers;
    for (const auto& v : json_array(account, "providers"))
        if (v.is_string()) providers.push_back(v.get<std::string>());
    p.set_account(json_int(account, "id", 0), json_string(account, "name"), providers);
    // The account's name is the player's name, within the profile's rule (1 to 16 characters).
    if (const std::string n = player_name_from(p.account_name(), PlayerProfile::PLAYER_NAME_MAX); !n.empty())
        p.set_player_name(n);
    if (json_has(account, "rank_points")) {
        const auto rp = json_int(account, "rank_points", p.rank_points());
        if (rp >= 0 && rp <= 1000000000) p.set_rank_points(rp);
    }
}

Task<std::string> Account::start_session(std::string token, Json account) {
    auto& p = services_.player_profile;
    // Kept so that a failed start can put back the session that was there before.
    const std::string previous = p.account_token();
    p.set_account_token(token);  // the profile request carries it
    // A counter and not a flag, because two starts may overlap: when the first one finishes it
    // goes from 2 to 1, and profile changes are still not scheduled for upload.
    ++applying_cloud_;
    AccountReply r = co_await request("GET", "/api/profile");
    --applying_cloud_;
    // An answer that is not the service's JSON (a proxy's page, a cut-off body) is not "no
    // cloud copy": taking it for one would upload the local profile over the real copy.
    if (!r.ok || !r.json) {
        // Without the cloud copy nothing is known of the account's progress, and uploading
        // the local profile now could overwrite it: the session does not start.
        if (p.account_token() == token) p.set_account_token(previous);
        co_return reply_message(services_.loc, r);
    }
    ++applying_cloud_;
    apply_account(account);
    if (r.data.contains("profile") && r.data["profile"].is_object()) {
        p.apply_cloud(r.data["profile"]);
        // Applied a second time because the cloud copy has just been laid over the profile, and
        // the account's own name and rank points must have the last word.
        apply_account(account);
    }
    p.save_profile();
    --applying_cloud_;
    // The push below sends the whole profile now, so one still waiting for its timer is not
    // needed.
    push_timer_.stop();
    co_await push_profile();
    changed.emit();
    co_return std::string();
}

void Account::on_profile_changed() {
    if (!is_logged_in() || applying_cloud_) return;
    push_timer_.start(services_.scheduler, PUSH_DELAY, [this] {
        auto t = push_profile();  // detached: runs on, owned by our Lifetime
    });
}

Task<> Account::push_profile() {
    if (!is_logged_in()) co_return;
    // Counts uploads begun, whatever their outcome.
    ++uploads_;
    // Copied before the wait, so that a 401 is matched with the token this upload was sent with
    // and not with one set since.
    const std::string token = services_.player_profile.account_token();
    const Json body = services_.player_profile.to_dict(false);
    AccountReply r = co_await request("PUT", "/api/profile", &body);
    if (r.code == 401) session_refused(token);
}

Task<> Account::refresh() {
    if (!is_logged_in()) co_return;
    const std::string token = services_.player_profile.account_token();
    AccountReply r = co_await request("GET", "/api/me");
    if (services_.player_profile.account_token() != token) co_return;  // logged out or in anew meanwhile
    if (r.ok) {
        apply_account(json_object(r.data, "account"));
        services_.player_profile.save_profile();
        changed.emit();
    } else if (r.code == 401) {
        session_refused(token);
    }
}

Task<> Account::logout() {
    if (is_logged_in()) {
        // A change still waiting for its upload goes first: once logged out it could only
        // be lost, and the next login would bring back the older cloud copy over it.
        if (push_timer_.active()) {
            push_timer_.stop();
            co_await push_profile();
        }
    }
    // Asked again because the push above may have met a 401 and cleared the session already.
    if (is_logged_in()) {
        AccountReply r = co_await request("POST", "/api/logout");
        (void)r;
    }
    // The device is signed out whatever the service answered, so logging out also works without a
    // connection.
    clear_session();
}

Task<std::string> Account::delete_account() {
    AccountReply r = co_await request("DELETE", "/api/account");
    if (!r.ok) co_return reply_message(services_.loc, r);
    // Unlike logout(), the local session ends only once the service has confirmed; after a failure
    // the player stays signed in.
    clear_session();
    co_return std::string();
}

Task<std::string> Account::change_password(std::string current, std::string new_password, Lifetime* owner) {
    const std::string token = services_.player_profile.account_token();
    const Json body = {{"password", std::move(current)}, {"new_password", std::move(new_password)}};
    AccountReply r = co_await request("POST", "/api/password", &body, owner);
    if (r.code == 401) session_refused(token);
    co_return r.ok ? std::string() : reply_message(services_.loc, r);
}

void Account::session_refused(const std::string& token_sent) {
    if (is_logged_in() && services_.player_profile.account_token() == token_sent) clear_session();
}

// The timer stops first so that no upload comes due for a session that is gone. `changed` comes
// last, when the profile is already cleared and saved.
void Account::clear_session() {
    auto& p = services_.player_profile;
    push_timer_.stop();
    p.clear_account();
    p.save_profile();
    changed.emit();
}

}  // namespace zatra
