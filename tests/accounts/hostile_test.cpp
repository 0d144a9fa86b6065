// What one client can cost the service: header floods, slow headers, login and
// registration bursts, and a stranger trying to lock a player out.
#include <gmock/gmock.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;

// A loopback connection from a chosen source address, driven byte by byte.
class RawConnection {
public:
    RawConnection(int port, const std::string& source) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool send_text(const std::string& s) {
        return fd_ >= 0 && ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // True when the server has closed its side (or answered) within the wait.
    bool closed_or_answered(int wait_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return false;
        char c;
        return recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0 || (p.revents & (POLLHUP | POLLERR));
    }
    // Everything the server sends until it closes or goes quiet for a second.
    std::string read_reply() {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
};

int status_of(const std::string& reply) {
    return reply.rfind("HTTP/1.1 ", 0) == 0 && reply.size() >= 12 ? std::atoi(reply.substr(9, 3).c_str()) : 0;
}

std::string header_lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "X-" + std::to_string(i) + ": v\r\n";
    return out;
}

TEST_F(ServiceTest, PostWithoutBodyOrLengthIsAnEmptyBody) {
    // What curl -X POST sends for a logout: no Content-Length, no body.
    const std::string token = token_of("Leaver");
    const std::string logout = "POST /api/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                               "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    std::string reply;
    EXPECT_EQ(raw_status(service_->public_port(), logout, &reply), 200) << reply;
    EXPECT_EQ(me_status(token), 401);
    // A login without a body is a login with an empty one: a clear 400, never a hang.
    EXPECT_EQ(
        raw_status(service_->public_port(), "POST /api/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", &reply),
        400);
    EXPECT_THAT(reply, HasSubstr("\"error\""));
}

TEST_F(ServiceTest, HeaderCountAndSizeAreBounded) {
    const std::string token = token_of("Headers");
    auto me_with = [&](const std::string& extra) {
        return "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n" + extra +
               "Connection: close\r\n\r\n";
    };
    struct Case {
        std::string extra;
        int status;
    };
    const int room = config_.max_headers - 3;  // Host, Authorization and Connection are headers too
    const Case cases[] = {
        {header_lines(room), 200},
        {header_lines(room + 1), 431},
        {"X-Big: " + std::string(config_.max_header_bytes - 200, 'a') + "\r\n", 200},
        {"X-Big: " + std::string(config_.max_header_bytes, 'a') + "\r\n", 431},
        {"X-Huge: " + std::string(config_.max_header_bytes * 4, 'a') + "\r\n", 431},
    };
    for (const auto& c : cases) {
        std::string reply;
        EXPECT_EQ(raw_status(service_->public_port(), me_with(c.extra), &reply), c.status) << c.extra.size();
    }
}

TEST_F(ServiceTest, HeaderFloodIsCutOffAndNeverServed) {
    // Millions of short header lines used to be buffered whole and then served.
    const std::string token = token_of("Flooded");
    RawConnection flood(service_->public_port(), "127.0.0.1");
    ASSERT_TRUE(flood.ok());
    ASSERT_TRUE(flood.send_text("GET /api/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n"));
    const std::string block = header_lines(2000);
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) refused = !flood.send_text(block);
    const std::string reply = flood.read_reply();
    EXPECT_TRUE(refused || status_of(reply) == 431) << reply.substr(0, 80);
    EXPECT_NE(status_of(reply), 200);
    EXPECT_EQ(me_status(token), 200);  // everyone else is still served
}

TEST_F(ServiceTest, HugeBodiesAreRefusedAtOnce) {
    // Ten megabytes announced: the answer comes before the body, and the connection ends.
    const std::string token = token_of("Heavy");
    RawConnection c(service_->public_port(), "127.0.0.1");
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send_text("PUT /api/profile HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                            "\r\nContent-Type: application/json\r\nContent-Length: 10485760\r\n\r\n{\"a\":\""));
    const std::string reply = c.read_reply();
    EXPECT_EQ(status_of(reply), 413) << reply.substr(0, 80);
    EXPECT_THAT(reply, HasSubstr("Pedido demasiado grande. / Request too large."));
    EXPECT_FALSE(body_of(pub_->Get("/api/profile", bearer(token))).contains("profile"));
    // The refusal is logged with its path.
    bool logged = false;
    for (int i = 0; i < 200 && !logged; ++i) {
        for (const auto& l : log_lines()) logged = logged || l.find("public PUT /api/profile 413") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(logged);
}

class SlowClients : public ServiceTest {
protected:
    void configure(Config& c) override { c.request_seconds = 1; }
};

TEST_F(SlowClients, TricklingHeadersNeitherBlockOthersNorLiveForever) {
    // 200 connections over ten addresses, each trickling a header: none holds a worker,
    // and the whole-request deadline closes them although they never go quiet.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(
            std::make_unique<RawConnection>(service_->public_port(), "127.0.1." + std::to_string(1 + i % 10)));
        ASSERT_TRUE(slow.back()->ok()) << i;
        ASSERT_TRUE(slow.back()->send_text("GET /api/version HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    auto r = pub_->Get("/api/version");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(body_of(pub_->Post("/api/login", "{}", "application/json"))["error"].is_string(), true);

    // Each keeps sending a byte every 100 ms, far inside the idle time-out.
    int closed = 0;
    for (int step = 0; step < 80 && closed < 200; ++step) {
        closed = 0;
        for (auto& c : slow) {
            if (c->closed_or_answered(0) || !c->send_text("a")) ++closed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(closed, 200);
}

TEST_F(ServiceTest, ConnectionsPerAddressAreLimited) {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < config_.connections_per_address; ++i) {
        held.push_back(std::make_unique<RawConnection>(service_->public_port(), "127.0.2.1"));
        ASSERT_TRUE(held.back()->ok());
    }
    // Let the event loop take them all before the next one knocks.
    auto open_now = [&] {
        const std::string m = internal_->Get("/internal/metrics")->body;
        const std::string label = "zatra_accounts_open_connections{listener=\"public\"} ";
        const auto at = m.find(label);
        return at == std::string::npos ? -1 : std::atoi(m.c_str() + at + label.size());
    };
    for (int i = 0; i < 500 && open_now() < config_.connections_per_address; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(open_now(), config_.connections_per_address);
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("GET", "/api/version"), nullptr, "127.0.2.1"), 0);
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("GET", "/api/version"), nullptr, "127.0.2.2"), 200);
    held.clear();
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = raw_status(service_->public_port(), raw_request("GET", "/api/version"), nullptr, "127.0.2.1");
    }
    EXPECT_EQ(status, 200);
}

TEST_F(ServiceTest, AStrangersFailuresDoNotLockTheOwnerOut) {
    register_user("Target", "the real one");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(login_from("127.0.0.50", "Target", "guess " + std::to_string(i)), 401);
    // The stranger is refused, even with the right password...
    std::string reply;
    const std::string body = json{{"username", "TARGET"}, {"password", "the real one"}}.dump();
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", "/api/login", body), &reply, "127.0.0.50"), 429);
    EXPECT_THAT(reply, HasSubstr("Retry-After: 60"));
    EXPECT_THAT(reply, ::testing::Not(HasSubstr("token")));
    // ...the owner, from their own address, is not.
    EXPECT_EQ(login_from("127.0.0.99", "Target", "the real one"), 200);
    // A right password gives its attempt back: logging in often never locks anyone out.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(login_from("127.0.0.99", "Target", "the real one"), 200) << i;
    clock_.advance(61);
    EXPECT_EQ(login_from("127.0.0.50", "Target", "the real one"), 200);
}

class NameCeiling : public ServiceTest {
protected:
    void configure(Config& c) override { c.login_failures_per_name = 4; }
};

TEST_F(NameCeiling, OnlyAddressesThatFailedWaitOnceANameIsBusy) {
    register_user("Popular", "the real one");
    for (int i = 0; i < 4; ++i) {
        const std::string from = "127.0.3." + std::to_string(1 + i);
        EXPECT_EQ(login_from(from.c_str(), "Popular", "guess"), 401);
    }
    // Past the ceiling, an address that failed on the name waits, right password or not...
    EXPECT_EQ(login_from("127.0.3.1", "Popular", "the real one"), 429);
    EXPECT_EQ(login_from("127.0.3.2", "Popular", "guess"), 429);
    // ...and one that never failed on it gets its tries.
    EXPECT_EQ(login_from("127.0.3.9", "Popular", "guess"), 401);
    EXPECT_EQ(login_from("127.0.3.10", "Popular", "the real one"), 200);
    clock_.advance(61);
    EXPECT_EQ(login_from("127.0.3.1", "Popular", "the real one"), 200);
}

class Bursts : public ServiceTest {
protected:
    void configure(Config& c) override {
        c.connections_per_address = 512;  // the burst comes from one address on purpose
        c.registrations_per_hour = 3;
        // These tests count answers, not time: on a loaded machine the hashes of a burst may
        // take seconds, and no request of it may be cut off for that.
        c.request_seconds = 120;
    }

    // Runs n copies of the request at once from one address; the statuses they got.
    std::map<int, int> burst(int n, const std::function<std::string(int)>& request, const char* source) {
        std::vector<int> statuses(static_cast<std::size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                statuses[static_cast<std::size_t>(i)] =
                    raw_status(service_->public_port(), request(i), nullptr, source, 120);
            });
        }
        for (auto& t : threads) t.join();
        std::map<int, int> by_status;
        for (int s : statuses) ++by_status[s];
        return by_status;
    }
};

TEST_F(Bursts, ConcurrentWrongPasswordsCheckNoMoreThanTheLimit) {
    register_user("Raced", "the real one");
    const auto got = burst(
        200,
        [](int i) {
            return raw_request("POST", "/api/login",
                               json{{"username", "Raced"}, {"password", "wrong " + std::to_string(i)}}.dump());
        },
        "127.0.4.1");
    EXPECT_EQ(got, (std::map<int, int>{{401, 10}, {429, 190}}));
    EXPECT_EQ(login_from("127.0.4.1", "Raced", "the real one"), 429);
    EXPECT_EQ(login_from("127.0.4.2", "Raced", "the real one"), 200);
}

TEST_F(Bursts, RegistrationsArePerAddress) {
    const auto got = burst(
        12,
        [](int i) {
            return raw_request("POST", "/api/register",
                               json{{"username", "flood_" + std::to_string(i)}, {"password", "12345678"}}.dump());
        },
        "127.0.5.1");
    EXPECT_EQ(got, (std::map<int, int>{{201, 3}, {429, 9}}));
    const std::string body = json{{"username", "neighbour"}, {"password", "12345678"}}.dump();
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", "/api/register", body), nullptr, "127.0.5.2"),
              201);
    // Refusals that hash nothing (a taken or a bad name) use up nothing.
    for (const char* name : {"neighbour", "NEIGHBOUR", "x", "neighbour", "bad name"}) {
        const std::string b = json{{"username", name}, {"password", "12345678"}}.dump();
        EXPECT_NE(raw_status(service_->public_port(), raw_request("POST", "/api/register", b), nullptr, "127.0.5.3"),
                  201);
    }
    const std::string fresh = json{{"username", "fresh_one"}, {"password", "12345678"}}.dump();
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", "/api/register", fresh), nullptr, "127.0.5.3"),
              201);
    clock_.advance(3601);
    const std::string later = json{{"username", "later_one"}, {"password", "12345678"}}.dump();
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", "/api/register", later), nullptr, "127.0.5.1"),
              201);
}

}  // namespace
}  // namespace zatra::accounts::testing
