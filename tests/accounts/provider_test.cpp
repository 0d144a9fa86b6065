// Provider sign-in end to end: the device's ticket, the browser's redirects, and a
// small fake identity provider on loopback that checks the OAuth 2.0 + PKCE exchange.
#include <gmock/gmock.h>
#include <sodium.h>

#include <map>

#include "accounts/crypto.hpp"
#include "fake_identity_provider.hpp"
#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// What the device does: a 24-byte secret in hex and its SHA-256 digest.
struct DeviceSecret {
    // Members initialise in declaration order, so secret has to stay above digest, which hashes
    // it. Swapped, the hash would read a string that is not yet constructed.
    std::string secret = random_hex(24);
    std::string digest = sha256_hex(secret);
};

class ProviderTest : public ServiceTest {
protected:
    // Only google and apple are filled in. The tests below count on facebook staying unconfigured,
    // both in the provider list and as a refused start.
    void configure(Config& c) override {
        for (const char* name : {"google", "apple"}) {
            ProviderConfig& p = *c.provider(name);
            p.client_id = idp_.client_id;
            p.client_secret = idp_.client_secret;
            p.authorize_url = idp_.url("/authorize");
            p.token_url = idp_.url("/token");
            // Apple gets no userinfo address here; its test switches the fake provider to
            // id_token_only instead.
            if (std::string(name) == "google") p.userinfo_url = idp_.url("/userinfo");
        }
        // The callback address must be known before the port is: the browser helper below
        // rewrites it to the real port.
        c.public_url = "http://127.0.0.1:1";
    }

    std::string with_real_port(std::string url) const {
        const std::string from = "http://127.0.0.1:1/";
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        if (url.rfind(from, 0) == 0)
            url = "http://127.0.0.1:" + std::to_string(service_->public_port()) + "/" + url.substr(from.size());
        return url;
    }

    static std::pair<std::string, std::string> split(const std::string& url) {
        const auto slash = url.find('/', url.find("://") + 3);
        return {url.substr(0, slash), url.substr(slash)};
    }

    // Plays the system browser: opens the start page and follows each redirect by hand.
    // Returns the status of the last page (the service's callback page).
    int browse(const std::string& provider, const std::string& digest, bool form_post = false) {
        auto start = pub_->Get(("/auth/start?provider=" + provider + "&h=" + digest).c_str());
        // A refused start comes back as its own status and a missing response as 0, so a failed
        // assertion in the caller hints at where the walk stopped.
        if (!start || start->status != 302) return start ? start->status : 0;
        auto [idp_origin, idp_path] = split(start->get_header_value("Location"));
        httplib::Client idp(idp_origin);
        auto auth = idp.Get(idp_path.c_str());
        // -1 marks a failure at the fake provider, which no HTTP status can be confused with.
        if (!auth || auth->status != 302) return -1;
        auto [cb_origin, cb_target] = split(with_real_port(auth->get_header_value("Location")));
        httplib::Client cb(cb_origin);
        // In form_post mode the redirect's query string becomes the request body. It is already
        // URL-encoded, so it can move over unchanged.
        const auto q = cb_target.find('?');
        auto page = form_post ? cb.Post(cb_target.substr(0, q).c_str(), cb_target.substr(q + 1),
                                        "application/x-www-form-urlencoded")
                              : cb.Get(cb_target.c_str());
        return page ? page->status : 0;
    }

    // The body is returned whatever the status, since refusals carry a status field too. The
    // optional status is 0 when no response arrived.
    json poll(const std::string& secret, int* status = nullptr) {
        auto r = pub_->Get(("/api/ticket?secret=" + secret).c_str());
        if (status) *status = r ? r->status : 0;
        return body_of(r);
    }

    // Built along with the fixture, before the configure override can be reached, so its addresses
    // and credentials are ready to be copied.
    FakeIdentityProvider idp_;
};

// The whole object is compared, so an extra or missing provider fails as surely as a wrong flag.
TEST_F(ProviderTest, ProvidersListsWhatIsConfigured) {
    EXPECT_EQ(body_of(pub_->Get("/api/providers")), json({{"google", true}, {"facebook", false}, {"apple", true}}));
}

TEST_F(ProviderTest, SignInEndToEnd) {
    DeviceSecret device;
    EXPECT_EQ(poll(device.secret)["status"], "pending");  // the browser has not opened the page yet
    ASSERT_EQ(browse("google", device.digest), 200);

    int status = 0;
    const json done = poll(device.secret, &status);
    ASSERT_EQ(status, 200) << done.dump();
    ASSERT_EQ(done["status"], "done");
    const std::string token = done["token"];
    EXPECT_THAT(token, MatchesRegex("[0-9a-f]{64}"));
    EXPECT_EQ(done["account"]["name"], "Maria_Silva");
    EXPECT_EQ(done["account"]["providers"], json::array({"google"}));
    // The token from the ticket works as an ordinary bearer token, and both endpoints must
    // describe the account identically.
    EXPECT_EQ(body_of(pub_->Get("/api/me", bearer(token)))["account"], done["account"]);

    // Redeemed once only.
    const json again = poll(device.secret, &status);
    EXPECT_EQ(status, 410);
    EXPECT_EQ(again["status"], "error");
    EXPECT_FALSE(again.contains("token"));

    // The same person signing in later lands in the same account.
    DeviceSecret second;
    ASSERT_EQ(browse("google", second.digest), 200);
    EXPECT_EQ(poll(second.secret)["account"]["id"], done["account"]["id"]);

    // A provider account has no password to log in with, nor one to change.
    EXPECT_EQ(login("Maria_Silva", "")->status, 401);
    // The token is valid, so the answer is 409 for the kind of account rather than 401, and the
    // session must outlive the refusal.
    auto change = pub_->Post("/api/password", bearer(token),
                             json{{"password", "anything1"}, {"new_password", "whatever1"}}.dump(), "application/json");
    EXPECT_EQ(change->status, 409);
    EXPECT_EQ(me_status(token), 200);

    // Neither the device secret, the client secret nor the session token reaches the log.
    for (const auto& l : log_lines()) {
        EXPECT_THAT(l, ::testing::Not(HasSubstr(device.secret)));
        EXPECT_THAT(l, ::testing::Not(HasSubstr(idp_.client_secret)));
        EXPECT_THAT(l, ::testing::Not(HasSubstr(token)));
        EXPECT_THAT(l, ::testing::Not(HasSubstr("code-")));
    }
}

TEST_F(ProviderTest, IdTokenProviderWithFormPostCallback) {
    // Must be set before the walk starts, because browse drives the provider at once.
    idp_.id_token_only = true;
    DeviceSecret device;
    ASSERT_EQ(browse("apple", device.digest, /*form_post=*/true), 200);
    const json done = poll(device.secret);
    ASSERT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(done["account"]["name"], "maria_s");  // from the e-mail address, when no name is given
    EXPECT_EQ(done["account"]["providers"], json::array({"apple"}));
}

TEST_F(ProviderTest, OnlyTheSecretBehindTheDigestRedeems) {
    DeviceSecret device, other;
    ASSERT_EQ(browse("google", device.digest), 200);
    EXPECT_EQ(poll(other.secret)["status"], "pending");
    // The digest travels in the start page's address, so knowing it must not be enough to collect
    // the session.
    EXPECT_EQ(poll(device.digest)["status"], "pending");  // the digest itself is not the secret
    // Still redeemable, which shows that the two wrong polls did not use up the ticket.
    EXPECT_EQ(poll(device.secret)["status"], "done");
}

TEST_F(ProviderTest, RefusalAtTheProviderReachesTheDevice) {
    idp_.deny = true;
    DeviceSecret device;
    // The callback page itself answers 200 even for a refusal; the error travels to the device
    // through the ticket.
    ASSERT_EQ(browse("google", device.digest), 200);
    const json r = poll(device.secret);
    EXPECT_EQ(r["status"], "error");
    EXPECT_THAT(r["error"].get<std::string>(), HasSubstr("access_denied"));
    // Without a code there is nothing to exchange, so the token endpoint must not be called.
    EXPECT_EQ(idp_.token_calls(), 0);
}

TEST_F(ProviderTest, TicketsExpireAfter180Seconds) {
    // Finished in time but collected too late.
    DeviceSecret late;
    ASSERT_EQ(browse("google", late.digest), 200);
    // Exactly 180 seconds already counts as expired. The second half of the test checks the same
    // edge from both sides: pending at 179, gone at 180.
    clock_.advance(180);
    int status = 0;
    json r = poll(late.secret, &status);
    EXPECT_EQ(status, 410);
    EXPECT_EQ(r["status"], "error");
    EXPECT_FALSE(r.contains("token"));

    // The browser comes back from the provider too late: the code is never exchanged.
    DeviceSecret slow;
    // The walk is done by hand because time has to pass between the provider's redirect and the
    // callback, which browse would follow immediately.
    auto start = pub_->Get(("/auth/start?provider=google&h=" + slow.digest).c_str());
    ASSERT_EQ(start->status, 302);
    auto [idp_origin, idp_path] = split(start->get_header_value("Location"));
    httplib::Client idp(idp_origin);
    auto auth = idp.Get(idp_path.c_str());
    clock_.advance(179);
    EXPECT_EQ(poll(slow.secret)["status"], "pending");
    clock_.advance(1);
    auto [cb_origin, cb_target] = split(with_real_port(auth->get_header_value("Location")));
    // The first sign-in may have used the token endpoint already, so the count is compared with
    // its value here and not with 0.
    const int calls_before = idp_.token_calls();
    EXPECT_EQ(httplib::Client(cb_origin).Get(cb_target.c_str())->status, 410);
    EXPECT_EQ(idp_.token_calls(), calls_before);
    r = poll(slow.secret, &status);
    EXPECT_EQ(status, 410);
    EXPECT_EQ(r["status"], "error");
}

TEST_F(ProviderTest, StartAndCallbackRefuseBadInput) {
    DeviceSecret device;
    std::string upper = device.digest;
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string query;
        int status;
    };
    // The last three cases vary the digest: 63 digits instead of 64, the right length in upper
    // case, and the 48-digit secret sent in its place.
    const Case cases[] = {
        {"provider=facebook&h=" + device.digest, 400},  // not configured
        {"provider=myspace&h=" + device.digest, 400},
        {"h=" + device.digest, 400},
        {"provider=google", 400},
        {"provider=google&h=" + device.digest.substr(1), 400},
        {"provider=google&h=" + upper, 400},
        {"provider=google&h=" + device.secret, 400},
    };
    for (const auto& c : cases) {
        auto r = pub_->Get(("/auth/start?" + c.query).c_str());
        EXPECT_EQ(r->status, c.status) << c.query;
        EXPECT_TRUE(body_of(r)["error"].is_string()) << c.query;
    }
    // The refused requests above did not claim the digest, so its first proper start succeeds. A
    // second start with the same digest is a conflict.
    ASSERT_EQ(pub_->Get(("/auth/start?provider=google&h=" + device.digest).c_str())->status, 302);
    EXPECT_EQ(pub_->Get(("/auth/start?provider=google&h=" + device.digest).c_str())->status, 409);

    EXPECT_EQ(pub_->Get("/auth/callback?code=x&state=unknown")->status, 400);
    EXPECT_EQ(pub_->Get("/auth/callback?code=x")->status, 400);
    EXPECT_EQ(pub_->Get("/api/ticket")->status, 400);
    EXPECT_EQ(pub_->Get(("/api/ticket?secret=" + std::string(300, 'a')).c_str())->status, 400);
}

TEST_F(ProviderTest, SignInStartsAreRateLimitedPerAddress) {
    // Each call makes a fresh digest, since a repeated one would answer 409 and hide the limit.
    // The raw request lets the test pick its source address within the loopback range.
    auto start_from = [&](const char* source) {
        return raw_status(service_->public_port(),
                          raw_request("GET", "/auth/start?provider=google&h=" + DeviceSecret().digest), nullptr,
                          source);
    };
    // Thirty starts pass and the 31st is refused. ASSERT stops at the first early refusal and
    // prints its index.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(start_from("127.0.0.7"), 302) << i;
    EXPECT_EQ(start_from("127.0.0.7"), 429);
    EXPECT_EQ(start_from("127.0.0.8"), 302);
    clock_.advance(61);
    EXPECT_EQ(start_from("127.0.0.7"), 302);
}

TEST_F(ProviderTest, ReplayedCallbackDoesNothing) {
    DeviceSecret device;
    auto start = pub_->Get(("/auth/start?provider=google&h=" + device.digest).c_str());
    auto [idp_origin, idp_path] = split(start->get_header_value("Location"));
    auto auth = httplib::Client(idp_origin).Get(idp_path.c_str());
    auto [cb_origin, cb_target] = split(with_real_port(auth->get_header_value("Location")));
    httplib::Client cb(cb_origin);
    EXPECT_EQ(cb.Get(cb_target.c_str())->status, 200);
    // The same code and state again give 409, and the poll below shows that the replay neither
    // spoiled nor consumed the finished ticket.
    EXPECT_EQ(cb.Get(cb_target.c_str())->status, 409);
    EXPECT_EQ(poll(device.secret)["status"], "done");
}

TEST_F(ProviderTest, TakenNameGetsANumber) {
    // A password account holds the name first. The provider sign-in must not take that account
    // over but gets its own, with four digits after the name.
    register_user("Maria_Silva", "12345678");
    DeviceSecret device;
    ASSERT_EQ(browse("google", device.digest), 200);
    const json done = poll(device.secret);
    const std::string name = done["account"]["name"];
    EXPECT_THAT(name, MatchesRegex("Maria_Silva[0-9]{4}"));
}

TEST_F(ProviderTest, DeletingTheAccountForgetsTheIdentity) {
    DeviceSecret first;
    ASSERT_EQ(browse("google", first.digest), 200);
    const json a = poll(first.secret);
    ASSERT_EQ(pub_->Delete("/api/account", bearer(a["token"]))->status, 200);
    DeviceSecret second;
    ASSERT_EQ(browse("google", second.digest), 200);
    const json b = poll(second.secret);
    ASSERT_EQ(b["status"], "done");
    // A new id proves that the provider identity was unlinked along with the account; a leftover
    // link would still lead to the deleted one.
    EXPECT_NE(b["account"]["id"], a["account"]["id"]);
}

}  // namespace
}  // namespace zatra::accounts::testing
