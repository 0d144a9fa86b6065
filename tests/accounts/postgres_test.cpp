// What only a shared PostgreSQL database shows: two instances deciding as one, and a
// database connection that goes away. These run in the suite's PostgreSQL pass.
#include <gmock/gmock.h>

#include <thread>

#include "accounts/crypto.hpp"
#include "fake_identity_provider.hpp"
#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

class TwoInstances : public ServiceTest {
protected:
    void configure(Config& c) override {
        use_fake_provider(c, idp_, "google");
        c.public_url = PLACEHOLDER_PUBLIC_URL;
        c.connections_per_address = 256;
        // The burst counts answers, not time: on a loaded machine its hashes may take
        // seconds, and no request of it may be cut off for that.
        c.request_seconds = 120;
    }
    void SetUp() override {
        if (!pg_.wanted) GTEST_SKIP() << "needs a shared database: runs in the PostgreSQL pass";
        ServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The second instance: its own store and connections, the same database.
        second_store_ = open_store(config_.db_path, config_.db_password);
        second_ = std::make_unique<AccountService>(config_, second_store_, clock_.fn());
        second_->set_log_sink([](std::string_view) {});
        std::string error;
        ASSERT_TRUE(second_->start(error)) << error;
        other_ = std::make_unique<httplib::Client>("127.0.0.1", second_->public_port());
    }
    void TearDown() override {
        other_.reset();
        second_.reset();
        second_store_.reset();
        ServiceTest::TearDown();
    }

    FakeIdentityProvider idp_;
    std::shared_ptr<AccountStore> second_store_;
    std::unique_ptr<AccountService> second_;
    std::unique_ptr<httplib::Client> other_;
};

TEST_F(TwoInstances, AFailedLoginBurstSplitBetweenThemIsLimitedAsOne) {
    register_user("Shared", "the real one");
    std::vector<int> statuses(40);
    std::vector<std::thread> threads;
    for (int i = 0; i < 40; ++i) {
        threads.emplace_back([&, i] {
            const int port = i % 2 ? service_->public_port() : second_->public_port();
            const std::string body = json{{"username", "Shared"}, {"password", "wrong " + std::to_string(i)}}.dump();
            statuses[static_cast<std::size_t>(i)] =
                raw_status(port, raw_request("POST", "/api/login", body), nullptr, "127.0.6.1", 120);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 10);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 30);
    const std::string right = json{{"username", "Shared"}, {"password", "the real one"}}.dump();
    EXPECT_EQ(raw_status(second_->public_port(), raw_request("POST", "/api/login", right), nullptr, "127.0.6.1"), 429);
    EXPECT_EQ(raw_status(second_->public_port(), raw_request("POST", "/api/login", right), nullptr, "127.0.6.2"), 200);
}

TEST_F(TwoInstances, ATicketStartedOnOneCompletesOnTheOther) {
    const std::string secret = random_hex(24);
    auto start = pub_->Get(("/auth/start?provider=google&h=" + sha256_hex(secret)).c_str());
    ASSERT_EQ(start->status, 302);
    const std::string to = start->get_header_value("Location");
    const auto slash = to.find('/', to.find("://") + 3);
    auto auth = httplib::Client(to.substr(0, slash)).Get(to.substr(slash).c_str());
    ASSERT_EQ(auth->status, 302);
    // The provider sends the browser back to the other instance.
    std::string back = auth->get_header_value("Location");
    back = back.substr(std::string(PLACEHOLDER_PUBLIC_URL).size());
    EXPECT_EQ(other_->Get(back.c_str())->status, 200);
    // And the device polls the first one.
    const json done = body_of(pub_->Get(("/api/ticket?secret=" + secret).c_str()));
    ASSERT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(body_of(other_->Get(("/api/ticket?secret=" + secret).c_str()))["status"], "error");  // used once
}

TEST_F(TwoInstances, ALogoutOnOneIsRefusedOnTheOtherAtOnce) {
    const std::string token = token_of("Leaving");
    ASSERT_EQ(other_->Get("/api/me", bearer(token))->status, 200);
    ASSERT_EQ(pub_->Post("/api/logout", bearer(token), "", "application/json")->status, 200);
    EXPECT_EQ(other_->Get("/api/me", bearer(token))->status, 401);
    EXPECT_EQ(other_->Put("/api/profile", bearer(token), "{}", "application/json")->status, 401);
}

// The service on a database of its own, so that its connections can be cut and the
// database closed without touching the other tests sharing the cluster.
class LostDatabase : public ServiceTest {
protected:
    void SetUp() override {
        if (!pg_.wanted) GTEST_SKIP() << "needs PostgreSQL: runs in the PostgreSQL pass";
        if (!pg_.unavailable.empty()) GTEST_SKIP() << "PostgreSQL pass skipped: " << pg_.unavailable;
        database_ = "d_" + random_hex(8);
        ASSERT_EQ(pg_.exec("CREATE DATABASE " + database_), "");
        const std::string url = pg_.url.substr(0, pg_.url.rfind('/') + 1) + database_;
        config_.db_path = url + "?application_name=" + database_;
        config_.db_password = pg_.password;
        config_.listen_host = "127.0.0.1";
        config_.listen_port = 0;
        config_.internal_port = 0;
        start_service();
    }
    void TearDown() override {
        service_.reset();
        store_.reset();
        if (!database_.empty()) {
            pg_.exec("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true");
            pg_.exec("DROP DATABASE " + database_ + " WITH (FORCE)");
        }
    }
    void cut_connections() {
        ASSERT_EQ(pg_.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" + database_ + "'"),
                  "");
    }

    std::string database_;
};

TEST_F(LostDatabase, ACutConnectionIsRetriedAndAClosedDatabaseAnswers503) {
    const std::string token = token_of("Steady");
    cut_connections();
    // The pooled connections are dead; the request reconnects and goes through.
    EXPECT_EQ(me_status(token), 200);
    EXPECT_EQ(pub_->Put("/api/profile", bearer(token), R"({"gold":1})", "application/json")->status, 200);

    ASSERT_EQ(pg_.exec("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS false"), "");
    cut_connections();
    for (const auto& r :
         {pub_->Get("/api/me", bearer(token)),
          pub_->Put("/api/profile", bearer(token), R"({"gold":2})", "application/json"),
          pub_->Post("/api/login", json{{"username", "Steady"}, {"password", "x"}}.dump(), "application/json")}) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_THAT(body_of(r)["error"].get<std::string>(), ::testing::HasSubstr("Service unavailable"));
    }
    EXPECT_EQ(internal_->Get("/internal/health")->status, 503);
    // Back again: nothing was half written, and the service never went down.
    ASSERT_EQ(pg_.exec("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true"), "");
    EXPECT_EQ(me_status(token), 200);
    EXPECT_EQ(body_of(pub_->Get("/api/profile", bearer(token)))["profile"], json({{"gold", 1}}));
    EXPECT_EQ(body_of(internal_->Get("/internal/health"))["database"], "ok");
}

}  // namespace
}  // namespace zatra::accounts::testing
