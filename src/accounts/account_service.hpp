#pragma once
// The account web service: a public listener for devices and browsers, and an
// internal one on 127.0.0.1 for the matchmaking server on the same machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include "accounts/account_store.hpp"
#include "accounts/config.hpp"
#include "accounts/rate_limiter.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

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
    // Stops accepting, finishes requests in flight, joins the threads. Safe to repeat.
    void stop();

    int public_port() const { return public_port_; }
    int internal_port() const { return internal_port_; }
    bool public_is_tls() const { return !config_.tls_cert.empty(); }

private:
    struct Session;
    void install_common(httplib::Server& s, bool is_public);
    void install_public_routes(httplib::Server& s);
    void install_internal_routes(httplib::Server& s);

    void version(const httplib::Request&, httplib::Response&);
    void providers(const httplib::Request&, httplib::Response&);
    void register_account(const httplib::Request&, httplib::Response&);
    void login(const httplib::Request&, httplib::Response&);
    void me(const httplib::Request&, httplib::Response&);
    void get_profile(const httplib::Request&, httplib::Response&);
    void put_profile(const httplib::Request&, httplib::Response&);
    void logout(const httplib::Request&, httplib::Response&);
    void delete_account(const httplib::Request&, httplib::Response&);
    void auth_start(const httplib::Request&, httplib::Response&);
    void auth_callback(const httplib::Request&, httplib::Response&);
    void ticket(const httplib::Request&, httplib::Response&);
    void internal_session(const httplib::Request&, httplib::Response&);
    void internal_rank(const httplib::Request&, httplib::Response&);
    void internal_match(const httplib::Request&, httplib::Response&);

    // The account of the request's bearer token, or a 401 already written.
    std::optional<Account> authorised(const httplib::Request&, httplib::Response&);
    std::optional<Account> account_for_token(const std::string& token);
    SessionGrant new_session(std::string& token_out);
    void log_request(const char* listener, const httplib::Request&, const httplib::Response&);

    Config config_;
    std::shared_ptr<AccountStore> store_;
    Clock clock_;
    LogSink log_;
    RateLimiter name_failures_;
    RateLimiter address_failures_;
    RateLimiter sign_in_starts_;  // each start stores a ticket: bound how fast one address adds them
    // Argon2id takes 64 MiB per hash: a few at a time keeps a login flood from exhausting memory.
    std::counting_semaphore<4> hash_slots_{4};
    std::string dummy_hash_;  // verified against for unknown names, so both cost the same

    std::unique_ptr<httplib::Server> public_;
    std::unique_ptr<httplib::Server> internal_;
    std::thread public_thread_;
    std::thread internal_thread_;
    int public_port_ = 0;
    int internal_port_ = 0;
};

}  // namespace zatra::accounts
