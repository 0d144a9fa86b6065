#pragma once
// The account web service: a public listener for devices and browsers, and an
// internal one on 127.0.0.1 for the matchmaking server on the same machine.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>

#include "accounts/account_store.hpp"
#include "accounts/config.hpp"
#include "accounts/http_server.hpp"
#include "accounts/metrics.hpp"
#include "accounts/rate_limiter.hpp"

namespace zatra::accounts {

// Unix time in seconds; tests hand in a clock they move by hand.
using Clock = std::function<std::int64_t()>;
std::int64_t system_seconds();

using LogSink = std::function<void(std::string_view line)>;

class AccountService {
public:
    AccountService(Config config, std::shared_ptr<AccountStore> store, Clock clock = system_seconds);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // Where request lines go (standard error unless set); set before start().
    void set_log_sink(LogSink sink) { log_ = std::move(sink); }

    // Binds both listeners (port 0 picks a free one) and serves on background threads.
    bool start(std::string& error);
    // Stops accepting, lets requests in flight finish (up to grace), joins the threads. Safe to repeat.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

    int public_port() const { return public_port_; }
    int internal_port() const { return internal_port_; }
    bool public_is_tls() const { return !config_.tls_cert.empty(); }
    // Requests with a worker on either listener now.
    int requests_in_flight() const {
        return (public_ ? public_->in_flight() : 0) + (internal_ ? internal_->in_flight() : 0);
    }

private:
    struct Session;
    void install_common(HttpServer& s, bool is_public);
    void install_public_routes(HttpServer& s);
    void install_internal_routes(HttpServer& s);

    void version(const HttpRequest&, HttpResponse&);
    void providers(const HttpRequest&, HttpResponse&);
    void register_account(const HttpRequest&, HttpResponse&);
    void login(const HttpRequest&, HttpResponse&);
    void me(const HttpRequest&, HttpResponse&);
    void get_profile(const HttpRequest&, HttpResponse&);
    void put_profile(const HttpRequest&, HttpResponse&);
    void logout(const HttpRequest&, HttpResponse&);
    void change_password(const HttpRequest&, HttpResponse&);
    void delete_account(const HttpRequest&, HttpResponse&);
    void auth_start(const HttpRequest&, HttpResponse&);
    void auth_callback(const HttpRequest&, HttpResponse&);
    void ticket(const HttpRequest&, HttpResponse&);
    void internal_session(const HttpRequest&, HttpResponse&);
    void internal_rank(const HttpRequest&, HttpResponse&);
    void internal_match(const HttpRequest&, HttpResponse&);
    void internal_health(const HttpRequest&, HttpResponse&);
    void internal_metrics(const HttpRequest&, HttpResponse&);

    // The account of the request's bearer token, or a 401 already written.
    std::optional<Account> authorised(const HttpRequest&, HttpResponse&);
    std::optional<Account> account_for_token(const std::string& token);
    SessionGrant new_session(std::string& token_out);
    void log_request(const char* listener, const HttpRequest&, const HttpResponse&, double ms);

    Config config_;
    std::shared_ptr<AccountStore> store_;
    Clock clock_;
    LogSink log_;
    LoginLimits login_limits_;
    Metrics metrics_;
    // Argon2id takes 64 MiB per hash: a few at a time keeps a flood from exhausting memory
    // (the login and sign-up workers are fewer than this together).
    std::counting_semaphore<6> hash_slots_{6};
    std::string dummy_hash_;  // verified against for unknown names, so both cost the same

    std::unique_ptr<HttpServer> public_;
    std::unique_ptr<HttpServer> internal_;
    int public_port_ = 0;
    int internal_port_ = 0;
};

}  // namespace zatra::accounts
