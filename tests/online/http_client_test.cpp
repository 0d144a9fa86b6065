/*
 * Drives HttpClient against a real httplib server that runs on its own thread inside the test
 * process. Tests start the coroutine fetch, which stores the reply and then raises a flag, and
 * pump the scheduler until the flag is up. A shared atomic flag holds the /slow handler open, so a
 * test decides when that reply may come. An HTTP error such as 404 still counts as transferred,
 * while a refused, timed-out or oversized request comes back with status 0 and no body.
 */
#include "online/http_client.hpp"

#include "online_test_util.hpp"

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

using namespace zatra;
using zatra::testing::pump_until;

namespace {
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv.Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("hi", "text/plain"); });
        srv.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // The handler occupies a server thread until the test thread sets the flag, which is why
        // the flag is atomic.
        srv.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            r.set_content("late", "text/plain");
        });
        srv.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(HttpClient::MAX_BODY + 10, 'x'), "text/plain");
        });
        // Sends back what the server received, so a test can check the method, body, header and
        // decoded query as they arrived.
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(Json{{"method", q.method},
                               {"body", q.body},
                               {"type", q.get_header_value("Content-Type")},
                               {"q", q.get_param_value("token")}}
                              .dump(),
                          "application/json");
        };
        srv.Post("/echo", echo);
        srv.Put("/echo", echo);
        srv.Delete("/echo", echo);
        srv.Get("/echo", echo);
        // Binding before the thread starts means the port is known at once, and the wait below
        // keeps requests from going out before the server listens.
        port = srv.bind_to_any_port("127.0.0.1");
        th = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // The release must come before stop and join, since a handler still looping would keep the
        // server thread from ending.
        release = true;
        srv.stop();
        th.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // The client refers to the scheduler, so it is declared after it and destroyed before it.
    Scheduler sched;
    HttpClient http{sched};
    httplib::Server srv;
    std::thread th;
    int port = 0;
    std::atomic<bool> release{false};
};

// The strings are taken by value because the coroutine can outlive the caller's temporaries while
// suspended. The client, the reply and the flag are not copied and must outlive the task.
Task<void> fetch(HttpClient& http, std::string method, std::string url, std::string body, double timeout,
                 HttpReply* out, bool* done, Lifetime* lt = nullptr) {
    std::vector<std::string> headers;
    headers.emplace_back("Content-Type: application/json");
    *out = co_await http.request(std::move(method), std::move(url), std::move(headers), std::move(body), timeout, lt);
    *done = true;
}
}  // namespace

TEST_F(HttpClientTest, MethodsBodiesAndStatuses) {
    struct Case {
        const char* method;
        const char* path;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"GET", "/hello", "", 200},         {"GET", "/missing", "", 404}, {"POST", "/echo", "{\"a\":1}", 200},
        {"PUT", "/echo", "{\"b\":2}", 200}, {"DELETE", "/echo", "", 200}, {"POST", "/echo", "", 200},
    };
    for (const auto& c : cases) {
        HttpReply r;
        bool done = false;
        Task<void> t = fetch(http, c.method, url(c.path), c.body, 5.0, &r, &done);
        ASSERT_TRUE(pump_until(sched, [&] { return done; })) << c.method << " " << c.path;
        EXPECT_TRUE(r.transferred);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        if (std::string(c.path) == "/echo") {
            auto j = parse_json(r.body);
            ASSERT_TRUE(j);
            EXPECT_EQ((*j)["method"], c.method);
            EXPECT_EQ((*j)["body"], c.body);
            EXPECT_EQ((*j)["type"], "application/json");
        }
    }
    EXPECT_EQ(http.in_flight(), 0u);
}

TEST_F(HttpClientTest, QueryValuesAreEncoded) {
    HttpReply r;
    bool done = false;
    // Unencoded, the & would end the value at "a b". The é also checks that characters beyond
    // ASCII survive.
    const std::string token = "a b&c=d/é";
    Task<void> t = fetch(http, "GET", url("/echo?token=" + HttpClient::url_encode(token)), "", 5.0, &r, &done);
    ASSERT_TRUE(pump_until(sched, [&] { return done; }));
    EXPECT_EQ((*parse_json(r.body))["q"], token);
}

TEST_F(HttpClientTest, FailuresComeBackAsUntransferredReplies) {
    // A port nobody listens on: bind one, then close it.
    int dead_port = 0;
    {
        httplib::Server tmp;
        dead_port = tmp.bind_to_any_port("127.0.0.1");
    }
    struct Case {
        std::string url;
        double timeout;
    };
    // The 0.3 s limit runs out while /slow is still held, and /big exceeds the body limit by 10
    // bytes. The last two never name an HTTP address.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(dead_port) + "/", 5.0},
        {url("/slow"), 0.3},
        {url("/big"), 5.0},
        {"file:///etc/passwd", 5.0},
        {"not a url", 5.0},
    };
    for (const auto& c : cases) {
        HttpReply r;
        bool done = false;
        Task<void> t = fetch(http, "GET", c.url, "", c.timeout, &r, &done);
        ASSERT_TRUE(pump_until(sched, [&] { return done; })) << c.url;
        EXPECT_FALSE(r.transferred) << c.url;
        EXPECT_EQ(r.status, 0) << c.url;
        EXPECT_TRUE(r.body.empty()) << c.url;
    }
}

TEST_F(HttpClientTest, ASlowRequestSuspendsOnlyItsCaller) {
    HttpReply slow, quick;
    bool slow_done = false, quick_done = false;
    Task<void> a = fetch(http, "GET", url("/slow"), "", 10.0, &slow, &slow_done);
    Task<void> b = fetch(http, "GET", url("/hello"), "", 10.0, &quick, &quick_done);
    ASSERT_TRUE(pump_until(sched, [&] { return quick_done; }));
    // This cannot fail by bad timing, because /slow has no way to answer before the release below.
    EXPECT_FALSE(slow_done);
    EXPECT_EQ(quick.body, "hi");
    release = true;
    ASSERT_TRUE(pump_until(sched, [&] { return slow_done; }));
    EXPECT_EQ(slow.body, "late");
}

TEST_F(HttpClientTest, ACancelledCallerIsNeverResumed) {
    HttpReply r;
    bool done = false;
    auto owner = std::make_unique<Lifetime>();
    Task<void> t = fetch(http, "GET", url("/slow"), "", 10.0, &r, &done, owner.get());
    // The condition is never true, so this simply pumps for 0.1 s to get the request under way.
    pump_until(
        sched, [&] { return false; }, 0.1);
    EXPECT_EQ(http.in_flight(), 1u);
    // Ending the Lifetime cancels the task at once, with no pumping in between, even though the
    // server is still holding the request.
    owner.reset();
    EXPECT_TRUE(t.cancelled());
    EXPECT_EQ(http.in_flight(), 0u);
    release = true;
    // Gives the released reply time to arrive, so a wrong resumption would set the flag.
    zatra::testing::pump_for(sched, 0.2);
    EXPECT_FALSE(done);
}
