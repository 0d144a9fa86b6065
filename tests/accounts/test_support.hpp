/*
 * Gives the service tests a complete running service per test, on SQLite or PostgreSQL depending
 * on the environment. SetUp fills the configuration and picks the database, lets the test adjust
 * it through configure, and then start_service opens the store, starts the service on the
 * hand-moved clock and points two HTTP clients at its ports. Requests go through those clients, or
 * through a raw socket when the exact bytes or the source address matter. TearDown stops the
 * service before the store and the schema go away.
 */
#pragma once
// Shared by the service tests: a temporary database, a hand-moved clock, the real
// service on random loopback ports, and small HTTP helpers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/account_service.hpp"
#include "accounts/crypto.hpp"
#include "accounts/postgres_account_store.hpp"
#include "accounts/sqlite_account_store.hpp"

namespace zatra::accounts::testing {

using nlohmann::json;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-accounts-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so tmpl has to be a writable string
        // and holds the real directory name afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports a failed removal through ec, where the other overload would
        // throw out of a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The time sits behind a shared pointer that fn() copies into its closure. The service therefore
// sees each advance at once, and the closure stays valid even if it outlives this object. The
// number is atomic because service threads may read it while the test moves it.
struct ManualClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'800'000'000);
    Clock fn() const {
        auto n = now;
        return [n] { return n->load(); };
    }
    void advance(std::int64_t seconds) const { *now += seconds; }
};

// Sends bytes exactly as given (no client-side normalisation) and returns the status, 0 on failure.
// source picks the loopback address the connection comes from (all of 127.0.0.0/8 is local).
inline int raw_status(int port, const std::string& request, std::string* reply_out = nullptr,
                      const char* source = "127.0.0.1", int timeout_seconds = 5) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    // Binding before connecting fixes the source address; the port was left at zero, so the system
    // picks a free one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd);
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{timeout_seconds, 0};
    // Without a receive timeout, a server that keeps the connection open would hang the read loop
    // below.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return 0;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the test program. The loop then stops sending, and a reply that
        // came early is still read.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[4096];
    // Reads until the peer closes or the timeout strikes, which is why raw_request asks for
    // "Connection: close".
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    if (reply_out) *reply_out = reply;
    // "HTTP/1.1 " takes 9 characters, so the status fills positions 9 to 11 and a usable reply has
    // at least 12. "HTTP/1.1 201 Created" gives 201.
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

// Method and target go in unescaped, so a test can send a malformed target. The length is counted
// in bytes from the body: "{}" sends 2.
inline std::string raw_request(const std::string& method, const std::string& target, const std::string& body = "") {
    return method + " " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The throw-away PostgreSQL cluster of the suite's second pass (postgres_cluster.sh
// names it in ZATRA_TEST_POSTGRES); nothing outside that pass.
struct TestPostgres {
    // False means the SQLite pass. When true, a non-empty unavailable makes ServiceTest skip, and
    // an empty one makes it use url.
    bool wanted = false;
    std::string url, password, unavailable;

    static TestPostgres from_environment() {
        TestPostgres pg;
        const char* state = std::getenv("ZATRA_TEST_POSTGRES");
        if (!state || !*state) return pg;
        pg.wanted = true;
        // The variable holds a file path. That file's first line is the connection URL or the
        // reason there is none, and the password is in a second file beside it.
        std::ifstream f(state), p(std::string(state) + ".password");
        std::getline(f, pg.url);
        std::getline(p, pg.password);
        if (pg.url.rfind("postgresql://", 0) != 0)
            pg.unavailable = pg.url.empty() ? "the cluster was not started" : pg.url;
        return pg;
    }
    // Runs one fixed statement; the error text, empty on success.
    std::string exec(const std::string& sql) const {
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {url.c_str(), password.c_str(), nullptr};
        // The final 1 lets libpq expand the URL given as dbname into its separate settings; the
        // password travels as its own parameter.
        PGconn* c = PQconnectdbParams(keys, values, 1);
        std::string error;
        if (PQstatus(c) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied into error before PQfinish
            // frees it.
            error = PQerrorMessage(c);
        } else {
            PGresult* r = PQexec(c, sql.c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                error = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(c);
        return error;
    }
    // Every row of the schema's tables as text.
    std::string all_rows(const std::string& schema) const {
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {url.c_str(), password.c_str(), nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 1);
        std::string out;
        for (const char* t : {"accounts", "identities", "sessions", "profiles", "tickets", "matches", "allowances"}) {
            const std::string sql = "SELECT row_to_json(x)::text FROM " + schema + "." + t + " x";
            // A failed query has zero tuples, so it adds no text and the loop goes on to the next
            // table.
            PGresult* r = PQexec(c, sql.c_str());
            for (int i = 0; i < PQntuples(r); ++i) out += std::string(PQgetvalue(r, i, 0)) + "\n";
            PQclear(r);
        }
        PQfinish(c);
        return out;
    }
};

// A request that got no answer and a body that is not JSON both come back as a discarded value,
// without an exception.
inline json body_of(const httplib::Result& r) {
    if (!r) return json(json::value_t::discarded);
    return json::parse(r->body, nullptr, false);
}

inline httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

class ServiceTest : public ::testing::Test {
protected:
    // Tests change the configuration here before the service starts.
    virtual void configure(Config&) {}

    void SetUp() override {
        config_.db_path = dir_.file("accounts.db").string();
        if (pg_.wanted) {
            if (!pg_.unavailable.empty()) GTEST_SKIP() << "PostgreSQL pass skipped: " << pg_.unavailable;
            // A schema of its own per test: the cluster is shared by the whole pass.
            schema_ = "t_" + random_hex(8);
            const std::string error = pg_.exec("CREATE SCHEMA " + schema_);
            ASSERT_EQ(error, "");
            // %3D is an encoded "=". The option sets the search path, so unqualified table names
            // resolve inside this test's schema. The URL must not already have a query part, since
            // one is appended here.
            config_.db_path = pg_.url + "?options=-csearch_path%3D" + schema_;
            config_.db_password = pg_.password;
        }
        config_.listen_host = "127.0.0.1";
        // Port 0 lets the system choose a free port; start_service asks the running service which
        // ones it got.
        config_.listen_port = 0;
        config_.internal_port = 0;
        // Runs after the defaults so that a test's values win, and before the store is opened so
        // that they count.
        configure(config_);
        start_service();
    }
    void TearDown() override {
        // The order matters: the service uses the store, and the schema is dropped once both are
        // gone. After a skipped SetUp the pointers are null and schema_ is empty, so nothing
        // happens here.
        service_.reset();
        store_.reset();
        if (!schema_.empty()) pg_.exec("DROP SCHEMA " + schema_ + " CASCADE");
    }

    bool on_postgres() const { return !schema_.empty(); }

    void start_service() {
        store_ = open_store(config_.db_path, config_.db_password);
        service_ = std::make_unique<AccountService>(config_, store_, clock_.fn());
        // The sink is set before start so that startup lines are caught too. It shares log_mutex_
        // with log_lines, which hands out a copy, so a test can read the log while the service is
        // still writing.
        service_->set_log_sink([this](std::string_view line) {
            std::lock_guard lock(log_mutex_);
            log_.emplace_back(line);
        });
        std::string error;
        ASSERT_TRUE(service_->start(error)) << error;
        pub_ = std::make_unique<httplib::Client>("127.0.0.1", service_->public_port());
        internal_ = std::make_unique<httplib::Client>("127.0.0.1", service_->internal_port());
    }

    std::vector<std::string> log_lines() {
        std::lock_guard lock(log_mutex_);
        return log_;
    }

    httplib::Result post(const std::string& path, const json& body) {
        return pub_->Post(path.c_str(), body.dump(), "application/json");
    }
    // Registers and returns the answer; fails the test unless it succeeded.
    json register_user(const std::string& name, const std::string& password) {
        auto r = post("/api/register", {{"username", name}, {"password", password}});
        EXPECT_TRUE(r);
        // An empty object rather than null, because token_of calls value() on the result and that
        // throws on anything but an object.
        if (!r) return json::object();
        EXPECT_EQ(r->status, 201) << r->body;
        return body_of(r);
    }
    std::string token_of(const std::string& name, const std::string& password = "correct horse") {
        return register_user(name, password).value("token", "");
    }
    httplib::Result login(const std::string& name, const std::string& password) {
        return post("/api/login", {{"username", name}, {"password", password}});
    }
    // Uses the raw socket because the source address has to be chosen; 0 means no valid answer
    // came.
    int login_from(const char* source, const std::string& name, const std::string& password) {
        const std::string body = json{{"username", name}, {"password", password}}.dump();
        return raw_status(service_->public_port(), raw_request("POST", "/api/login", body), nullptr, source);
    }
    int me_status(const std::string& token) {
        auto r = pub_->Get("/api/me", bearer(token));
        return r ? r->status : 0;
    }

    TempDir dir_;
    Config config_;
    ManualClock clock_;
    TestPostgres pg_ = TestPostgres::from_environment();
    std::string schema_;
    std::shared_ptr<AccountStore> store_;
    std::unique_ptr<AccountService> service_;
    std::unique_ptr<httplib::Client> pub_;
    std::unique_ptr<httplib::Client> internal_;
    // Declared after service_, so it would be destroyed first. TearDown resets the service
    // earlier, which keeps the log sink from using a dead mutex.
    std::mutex log_mutex_;
    std::vector<std::string> log_;
};

}  // namespace zatra::accounts::testing
