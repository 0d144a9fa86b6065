#pragma once
// Account: the device's side of the account web service. Logs in by password or through
// an identity provider in the system browser, keeps the session in the profile, replaces
// the local profile by the cloud copy on login, and uploads the profile a few seconds
// after every change. Every request suspends only its caller.
#include "core/loc.hpp"
#include "engine/json_util.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"

#include <functional>
#include <map>
#include <string>

namespace zatra {

class HttpClient;
class Services;

struct AccountReply {
    bool ok = false;
    int code = 0;  // HTTP status; 0 when the request could not be sent
    Json data = Json::object();
    bool json = false;  // the body was a JSON object (an empty `data` may be either)
};

struct VersionInfo {
    std::string status;  // "offline", "required", "optional" or "ok"
    std::string latest;
    std::string min;
    std::string url;
    std::string message;
    std::string current;
};

class Account {
public:
    // The service's address when nothing else is configured: a local zatra-accounts.
    static constexpr const char* API_BASE = "http://127.0.0.1:8080";
    static constexpr double OAUTH_TIMEOUT = 180.0;
    static constexpr double PUSH_DELAY = 3.0;
    static constexpr double REQUEST_TIMEOUT = 15.0;
    static constexpr double TICKET_POLL = 2.0;

    Account(Services& services, HttpClient& http);
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    std::string api_base;
    std::map<std::string, bool> providers;
    // Longest wait for one request, connection included (seconds; tests shorten it).
    double request_timeout = REQUEST_TIMEOUT;

    // An http:// or https:// address without blanks or control characters.
    static bool valid_api_base(const std::string& url);
    // Uses `url` (trailing slashes dropped) from now on; false, changing nothing, when invalid.
    bool set_api_base(const std::string& url);

    // Opens an address in the system browser; the windowed game sets it, headless runs
    // leave it empty and the address is logged instead (it carries only a digest).
    std::function<void(const std::string&)> open_url;

    bool is_logged_in() const;
    // `owner` is the caller's Lifetime when the caller may drop the request (a screen the
    // player leaves): its end takes the transfer with it. Default: the account's own.
    Task<AccountReply> request(std::string method, std::string path, const Json* body = nullptr,
                               Lifetime* owner = nullptr);
    static std::string reply_message(const Loc& loc, const AccountReply& r);

    static std::string game_version();
    static bool version_less(const std::string& a, const std::string& b);
    Task<VersionInfo> check_version();
    Task<> load_providers(Lifetime* owner = nullptr);

    // With an `owner`, its end while the service has not answered drops the request and
    // changes nothing here; once the answer is in, the session starts on the account's own.
    Task<std::string> register_account(std::string username, std::string password, Lifetime* owner = nullptr);
    Task<std::string> login(std::string username, std::string password, Lifetime* owner = nullptr);
    Task<std::string> login_with(std::string provider);
    // Ends a provider sign-in in progress at its next step; it answers "Login cancelado.".
    void cancel_login() { cancel_flag_ = true; }
    Task<> refresh();
    Task<> logout();
    Task<std::string> delete_account();
    // Empty on success: the new password opens the account from now on, this device stays
    // signed in and every other one is signed out. Otherwise the service's message.
    Task<std::string> change_password(std::string current, std::string new_password, Lifetime* owner = nullptr);

    Signal<> changed;

    // True while a push is waiting for its timer (for tests and the account screen).
    bool push_pending() const { return push_timer_.active(); }
    int uploads_started() const { return uploads_; }

private:
    Task<std::string> password_auth(std::string path, std::string username, std::string password, Lifetime* owner);
    // Empty on success; otherwise the message, and the profile is as it was.
    Task<std::string> start_session(std::string token, Json account);
    void apply_account(const Json& account);
    Task<> push_profile();
    void on_profile_changed();
    void clear_session();
    // A 401 ends the session only if it answered the token still in use: a late answer to
    // a request of an earlier session must not log out the current one.
    void session_refused(const std::string& token_sent);

    Services& services_;
    HttpClient& http_;
    bool cancel_flag_ = false;
    // Raised by each provider sign-in, so a newer one ends an older one still polling.
    unsigned login_generation_ = 0;
    int applying_cloud_ = 0;  // sessions being started: their saves are not changes to push
    int uploads_ = 0;
    ScopedTimer push_timer_;
    ScopedConnection profile_conn_;
    Lifetime lifetime_;  // last: pending requests and waits go first
};

}  // namespace zatra
