#pragma once
// A small OAuth 2.0 identity provider on loopback for tests: it hands out codes at
// /authorize, checks the code exchange with PKCE at /token and names the person at
// /userinfo, as Google, Facebook or Apple would.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>

#include "accounts/config.hpp"
#include "accounts/crypto.hpp"

namespace zatra::accounts::testing {

class FakeIdentityProvider {
public:
    std::string client_id = "zatra-client";
    std::string client_secret = "idp-client-secret-value";
    std::string subject = "10001";
    std::string display_name = "Maria Silva";
    bool deny = false;
    bool id_token_only = false;  // answer like a provider without a user-info endpoint

    FakeIdentityProvider() {
        server_.Get("/authorize", [this](const httplib::Request& q, httplib::Response& r) { authorize(q, r); });
        server_.Post("/token", [this](const httplib::Request& q, httplib::Response& r) { token(q, r); });
        server_.Get("/userinfo", [this](const httplib::Request& q, httplib::Response& r) { userinfo(q, r); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeIdentityProvider() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int token_calls() const { return token_calls_; }

private:
    void authorize(const httplib::Request& q, httplib::Response& r) {
        const std::string redirect = q.get_param_value("redirect_uri");
        if (q.get_param_value("response_type") != "code" || q.get_param_value("client_id") != client_id ||
            q.get_param_value("code_challenge_method") != "S256" || q.get_param_value("code_challenge").size() != 43 ||
            redirect.empty()) {
            r.status = 400;
            return;
        }
        const std::string state = httplib::detail::encode_query_param(q.get_param_value("state"));
        if (deny) {
            r.set_redirect(redirect + "?error=access_denied&state=" + state);
            return;
        }
        std::lock_guard lock(mutex_);
        const std::string code = "code-" + std::to_string(++next_);
        codes_[code] = {q.get_param_value("code_challenge"), redirect};
        r.set_redirect(redirect + "?code=" + code + "&state=" + state);
    }

    void token(const httplib::Request& q, httplib::Response& r) {
        ++token_calls_;
        std::lock_guard lock(mutex_);
        const auto it = codes_.find(q.get_param_value("code"));
        const bool ok = it != codes_.end() && q.get_param_value("grant_type") == "authorization_code" &&
                        q.get_param_value("client_id") == client_id &&
                        q.get_param_value("client_secret") == client_secret &&
                        q.get_param_value("redirect_uri") == it->second.redirect &&
                        base64url(sha256_raw(q.get_param_value("code_verifier"))) == it->second.challenge;
        if (!ok) {
            r.status = 400;
            r.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        codes_.erase(it);  // codes are single use at a real provider too
        const std::string access = "access-" + random_hex(8);
        access_[access] = true;
        nlohmann::json answer = {{"access_token", access}, {"token_type", "Bearer"}};
        if (id_token_only) {
            const nlohmann::json claims = {{"sub", subject}, {"email", "maria.s@example.org"}};
            answer["id_token"] = base64url(R"({"alg":"none"})") + "." + base64url(claims.dump()) + ".sig";
        }
        r.set_content(answer.dump(), "application/json");
    }

    void userinfo(const httplib::Request& q, httplib::Response& r) {
        std::lock_guard lock(mutex_);
        const std::string h = q.get_header_value("Authorization");
        if (h.rfind("Bearer ", 0) != 0 || !access_.count(h.substr(7))) {
            r.status = 401;
            return;
        }
        r.set_content(nlohmann::json{{"sub", subject}, {"name", display_name}}.dump(), "application/json");
    }

    struct Pending {
        std::string challenge, redirect;
    };
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int next_ = 0;
    std::atomic<int> token_calls_{0};
    std::mutex mutex_;
    std::map<std::string, Pending> codes_;
    std::map<std::string, bool> access_;
};

// Points one provider of the service at the fake; without user-info the id_token is read.
inline void use_fake_provider(Config& c, const FakeIdentityProvider& idp, const std::string& name,
                              bool with_userinfo = true) {
    ProviderConfig& p = *c.provider(name);
    p.client_id = idp.client_id;
    p.client_secret = idp.client_secret;
    p.authorize_url = idp.url("/authorize");
    p.token_url = idp.url("/token");
    p.userinfo_url = with_userinfo ? idp.url("/userinfo") : std::string();
}

// The callback address the service is configured with before its port is known; the
// browser below rewrites it to the real port.
inline constexpr const char* PLACEHOLDER_PUBLIC_URL = "http://127.0.0.1:1";

// Plays the system browser for a sign-in start address: follows the service's redirect to
// the provider and the provider's redirect back to the service's callback. Returns the
// callback page's status, or a negative number for the step that failed.
inline int browse_sign_in(const std::string& start_url, int service_port) {
    auto split = [](const std::string& url) {
        const auto slash = url.find('/', url.find("://") + 3);
        return std::pair{url.substr(0, slash), slash == std::string::npos ? std::string("/") : url.substr(slash)};
    };
    auto [origin, path] = split(start_url);
    auto start = httplib::Client(origin).Get(path.c_str());
    if (!start || start->status != 302) return -1;
    auto [idp_origin, idp_path] = split(start->get_header_value("Location"));
    auto auth = httplib::Client(idp_origin).Get(idp_path.c_str());
    if (!auth || auth->status != 302) return -2;
    std::string back = auth->get_header_value("Location");
    const std::string from = std::string(PLACEHOLDER_PUBLIC_URL) + "/";
    if (back.rfind(from, 0) == 0)
        back = "http://127.0.0.1:" + std::to_string(service_port) + "/" + back.substr(from.size());
    auto [cb_origin, cb_path] = split(back);
    auto page = httplib::Client(cb_origin).Get(cb_path.c_str());
    return page ? page->status : -3;
}

}  // namespace zatra::accounts::testing
