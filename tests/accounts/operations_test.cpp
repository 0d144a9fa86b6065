// What the people who run the service read: health and metrics on the internal listener,
// and a stop that lets requests in flight finish.
#include <gmock/gmock.h>

#include <regex>
#include <thread>

#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;

// The value of one sample line of a Prometheus text, -1 when it is absent.
double sample(const std::string& text, const std::string& name_and_labels) {
    const auto at = text.find("\n" + name_and_labels + " ");
    if (at == std::string::npos) return -1;
    return std::atof(text.c_str() + at + 1 + name_and_labels.size() + 1);
}

TEST_F(ServiceTest, HealthSaysTheDatabaseAndItsSchema) {
    auto r = internal_->Get("/internal/health");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(body_of(r), json({{"database", "ok"}, {"schema", SqliteAccountStore::schema_version()}}));
    // Not on the public side.
    EXPECT_EQ(pub_->Get("/internal/health")->status, 404);
    EXPECT_EQ(pub_->Get("/internal/metrics")->status, 404);
}

TEST_F(ServiceTest, MetricsCountRequestsLatencyFailuresAndRefusals) {
    const std::string token = token_of("Counted");
    for (int i = 0; i < 3; ++i) me_status(token);
    me_status(std::string(64, 'a'));
    pub_->Get("/no/such/thing");
    for (int i = 0; i < 11; ++i) login_from("127.0.0.30", "Counted", "wrong password");
    // Each request is counted just after its answer is sent: the last may trail a moment.
    std::string m, type;
    for (int i = 0; i < 500; ++i) {
        auto r = internal_->Get("/internal/metrics");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        m = "\n" + r->body;
        type = r->get_header_value("Content-Type");
        if (sample(m, R"(zatra_accounts_request_seconds_count{listener="public"})") >= 17) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_THAT(type, HasSubstr("text/plain; version=0.0.4"));
    struct Case {
        std::string sample;
        double value;
    };
    const Case cases[] = {
        {R"(zatra_accounts_requests_total{listener="public",method="GET",route="/api/me",status="200"})", 3},
        {R"(zatra_accounts_requests_total{listener="public",method="GET",route="/api/me",status="401"})", 1},
        {R"(zatra_accounts_requests_total{listener="public",method="POST",route="/api/register",status="201"})", 1},
        {R"(zatra_accounts_requests_total{listener="public",method="GET",route="other",status="404"})", 1},
        {R"(zatra_accounts_requests_total{listener="public",method="POST",route="/api/login",status="401"})", 10},
        {R"(zatra_accounts_requests_total{listener="public",method="POST",route="/api/login",status="429"})", 1},
        {"zatra_accounts_failed_logins_total", 10},
        {R"(zatra_accounts_rate_limited_total{limit="login"})", 1},
        {R"(zatra_accounts_rate_limited_total{limit="register"})", 0},
        {R"(zatra_accounts_request_seconds_count{listener="public"})", 17},
        {R"(zatra_accounts_request_seconds_bucket{listener="public",le="+Inf"})", 17},
    };
    for (const auto& c : cases) EXPECT_EQ(sample(m, c.sample), c.value) << c.sample;
    // Buckets never fall as they widen.
    double last = 0;
    for (double le : Metrics::BUCKETS) {
        char label[96];
        std::snprintf(label, sizeof label, R"(zatra_accounts_request_seconds_bucket{listener="public",le="%g"})", le);
        const double v = sample(m, label);
        EXPECT_GE(v, last) << label;
        last = v;
    }
    EXPECT_GE(sample(m, R"(zatra_accounts_open_connections{listener="public"})"), 0);
    // No secret, and no path that was not a route, becomes a label.
    EXPECT_THAT(m, ::testing::Not(HasSubstr(token)));
    EXPECT_THAT(m, ::testing::Not(HasSubstr("/no/such")));
}

TEST_F(ServiceTest, StopFinishesRequestsInFlightAndTakesNoNewOnes) {
    // A login is in flight (hashing) when the stop begins: it is still answered.
    std::string reply;
    int status = 0;
    std::thread slow([&] {
        const std::string body = json{{"username", "nobody_here"}, {"password", "12345678"}}.dump();
        status = raw_status(service_->public_port(), raw_request("POST", "/api/login", body), &reply);
    });
    for (int i = 0; i < 5000 && service_->requests_in_flight() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(service_->requests_in_flight(), 1);
    const int port = service_->public_port();
    service_->stop();
    slow.join();
    EXPECT_EQ(status, 401) << reply;
    EXPECT_EQ(raw_status(port, raw_request("GET", "/api/version")), 0);  // nothing listens any more
}

}  // namespace
}  // namespace zatra::accounts::testing
