// The zatra-accounts program as an operator runs it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;

struct Exit {
    int code = -1;
    std::string out, err;
};

// Runs the program to its end with the given arguments.
Exit run(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string out = dir.file("out").string(), err = dir.file("err").string();
    std::string cmd = std::string("'") + ZATRA_ACCOUNTS_EXE + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >" + out + " 2>" + err + " </dev/null";
    Exit e;
    const int status = std::system(cmd.c_str());
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(out), r(err);
    e.out.assign(std::istreambuf_iterator<char>(o), {});
    e.err.assign(std::istreambuf_iterator<char>(r), {});
    return e;
}

// A running service whose standard error is read through a pipe.
class Running {
public:
    explicit Running(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            std::string exe = ZATRA_ACCOUNTS_EXE;
            argv.push_back(exe.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        err_fd_ = fds[0];
    }
    ~Running() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0) close(err_fd_);
    }
    // Reads standard error until the pattern's first group appears or the program ends.
    std::string wait_for(const std::regex& pattern) {
        std::smatch m;
        for (;;) {
            if (std::regex_search(err_, m, pattern)) return m[1];
            pollfd p{err_fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return {};
            char buf[4096];
            const ssize_t n = read(err_fd_, buf, sizeof buf);
            if (n <= 0) return {};
            err_.append(buf, static_cast<std::size_t>(n));
        }
    }
    int terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        char buf[4096];
        ssize_t n;
        while ((n = read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& err() const { return err_; }

private:
    pid_t pid_ = -1;
    int err_fd_ = -1;
    bool reaped_ = false;
    std::string err_;
};

const std::regex PUBLIC_PORT("public API on https?://127\\.0\\.0\\.1:([0-9]+)");
const std::regex INTERNAL_PORT("internal API on http://127\\.0\\.0\\.1:([0-9]+)");

TEST(Executable, HelpAndRefusedFlags) {
    const Exit help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, HasSubstr("--internal-port"));
    EXPECT_THAT(help.out, HasSubstr("--P-client-id"));

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case refused[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--db"}, "missing value for --db"},
        {{"--listen", "nowhere"}, "--listen"},
        {{"--listen", "127.0.0.1:99999"}, "--listen"},
        {{"--internal-port", "x"}, "--internal-port"},
        {{"--tls-cert", "c.pem"}, "go together"},
        {{"--min", "1.x"}, "dotted"},
        {{"--google-token-url", "ftp://x"}, "http"},
        {{"--google-client-secret-file", "/nonexistent/secret"}, "cannot read"},
        {{"--db-password-file", "/nonexistent/pw"}, "postgresql://"},
        {{"--db", "postgresql://x@127.0.0.1:1/db", "--db-password-file", "/nonexistent/pw"}, "cannot read"},
        {{"--copy-from", "old.db"}, "PostgreSQL"},
        {{"--db", "postgresql://zatra:secret@127.0.0.1:1/db"}, "no password in --db"},
        {{"--db", "postgresql://127.0.0.1:1/db?password=secret"}, "no password in --db"},
        {{"--max-headers", "2"}, "--max-headers"},
        {{"--connections-per-address", "0"}, "--connections-per-address"},
    };
    for (const auto& c : refused) {
        const Exit e = run(c.args);
        EXPECT_NE(e.code, 0) << c.args[0];
        EXPECT_THAT(e.err, HasSubstr(c.says)) << c.args[0];
    }
}

TEST(Executable, ServesLogsAndStopsCleanlyOnSigterm) {
    TempDir dir;
    const std::string db = dir.file("svc.db").string();
    std::string token;
    {
        Running svc(
            {"--db", db, "--listen", "127.0.0.1:0", "--internal-port", "0", "--latest", "2.0.0", "--min", "1.5"});
        const int port = std::atoi(svc.wait_for(PUBLIC_PORT).c_str());
        const int internal = std::atoi(svc.wait_for(INTERNAL_PORT).c_str());
        ASSERT_GT(port, 0) << svc.err();
        ASSERT_GT(internal, 0);
        httplib::Client c("127.0.0.1", port);
        auto r = c.Post("/api/register", R"({"username":"Exe","password":"12345678"})", "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 201);
        token = body_of(r)["token"];
        EXPECT_EQ(body_of(httplib::Client("127.0.0.1", internal).Get("/api/version"))["min"], "1.5");
        svc.wait_for(std::regex("(POST /api/register 201 [0-9.]+ ms)"));
        EXPECT_EQ(svc.terminate(), 0);
        EXPECT_THAT(svc.err(), HasSubstr("stopped"));
        EXPECT_THAT(svc.err(), ::testing::Not(HasSubstr("12345678")));
        EXPECT_THAT(svc.err(), ::testing::Not(HasSubstr(token)));
    }
    // Started again on the same file, the session is still there.
    Running svc({"--db", db, "--listen", "127.0.0.1:0", "--internal-port", "0"});
    const int port = std::atoi(svc.wait_for(PUBLIC_PORT).c_str());
    ASSERT_GT(port, 0) << svc.err();
    EXPECT_EQ(httplib::Client("127.0.0.1", port).Get("/api/me", bearer(token))->status, 200);
    EXPECT_EQ(svc.terminate(), 0);
}

TEST(Executable, HttpsWhenGivenCertificateAndKey) {
    TempDir dir;
    const std::string cert = dir.file("cert.pem").string(), key = dir.file("key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                             "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";
    Running svc({"--db", dir.file("tls.db").string(), "--listen", "127.0.0.1:0", "--internal-port", "0", "--tls-cert",
                 cert, "--tls-key", key});
    const int port = std::atoi(svc.wait_for(std::regex("public API on https://127\\.0\\.0\\.1:([0-9]+)")).c_str());
    ASSERT_GT(port, 0) << svc.err();
    httplib::SSLClient tls("127.0.0.1", port);
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(false);  // a throw-away self-signed certificate
    auto r = tls.Get("/api/providers");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Plain HTTP is not answered on the TLS port.
    auto plain = httplib::Client("127.0.0.1", port).Get("/api/providers");
    EXPECT_TRUE(!plain || plain->status != 200);
    EXPECT_EQ(svc.terminate(), 0);
}

TEST(Executable, PostgresWithPasswordFileAndACopyOfASqliteDatabase) {
    const TestPostgres pg = TestPostgres::from_environment();
    if (!pg.wanted) GTEST_SKIP() << "needs PostgreSQL: runs in the PostgreSQL pass";
    if (!pg.unavailable.empty()) GTEST_SKIP() << "PostgreSQL pass skipped: " << pg.unavailable;
    TempDir dir;
    const std::string schema = "e_" + random_hex(8);
    ASSERT_EQ(pg.exec("CREATE SCHEMA " + schema), "");
    const std::string url = pg.url + "?options=-csearch_path%3D" + schema;
    const std::string password_file = dir.file("pg-password").string();
    std::ofstream(password_file) << pg.password << "\n";

    // A SQLite database with an account, a session and a profile...
    const std::string sqlite = dir.file("old.db").string();
    std::string token;
    {
        Running svc({"--db", sqlite, "--listen", "127.0.0.1:0", "--internal-port", "0"});
        const int port = std::atoi(svc.wait_for(PUBLIC_PORT).c_str());
        ASSERT_GT(port, 0) << svc.err();
        httplib::Client c("127.0.0.1", port);
        auto r = c.Post("/api/register", R"({"username":"Mover","password":"12345678"})", "application/json");
        ASSERT_EQ(r->status, 201);
        token = body_of(r)["token"];
        ASSERT_EQ(c.Put("/api/profile", bearer(token), R"({"gems":12})", "application/json")->status, 200);
        EXPECT_EQ(svc.terminate(), 0);
    }
    // ...copied into PostgreSQL, counted, and refused a second time.
    const Exit copy = run({"--copy-from", sqlite, "--db", url, "--db-password-file", password_file});
    EXPECT_EQ(copy.code, 0) << copy.err;
    EXPECT_THAT(copy.err, HasSubstr("copied accounts 1, identities 0, sessions 1, profiles 1"));
    const Exit again = run({"--copy-from", sqlite, "--db", url, "--db-password-file", password_file});
    EXPECT_NE(again.code, 0);
    EXPECT_THAT(again.err, HasSubstr("not empty"));
    // Without the password the database refuses, and says so without showing any secret.
    const Exit refused = run({"--db", url, "--listen", "127.0.0.1:0", "--internal-port", "0"});
    EXPECT_NE(refused.code, 0);
    EXPECT_THAT(refused.err, HasSubstr("cannot connect to PostgreSQL"));
    EXPECT_THAT(refused.err, ::testing::Not(HasSubstr(pg.password)));

    // The service on PostgreSQL knows the copied session, profile and password.
    Running svc({"--db", url, "--db-password-file", password_file, "--listen", "127.0.0.1:0", "--internal-port", "0"});
    const int port = std::atoi(svc.wait_for(PUBLIC_PORT).c_str());
    ASSERT_GT(port, 0) << svc.err();
    httplib::Client c("127.0.0.1", port);
    EXPECT_EQ(body_of(c.Get("/api/me", bearer(token)))["account"]["name"], "Mover");
    EXPECT_EQ(body_of(c.Get("/api/profile", bearer(token)))["profile"]["gems"], 12);
    EXPECT_EQ(c.Post("/api/login", R"({"username":"mover","password":"12345678"})", "application/json")->status, 200);
    auto fresh = c.Post("/api/register", R"({"username":"Newcomer","password":"12345678"})", "application/json");
    ASSERT_EQ(fresh->status, 201);
    EXPECT_GT(body_of(fresh)["account"]["id"].get<int>(), 1);  // ids go on after the copied ones
    EXPECT_EQ(svc.terminate(), 0);
    EXPECT_THAT(svc.err(), HasSubstr("database PostgreSQL"));
    EXPECT_THAT(svc.err(), ::testing::Not(HasSubstr(pg.password)));
    pg.exec("DROP SCHEMA " + schema + " CASCADE");
}

TEST(Executable, BadTlsFilesAreRefusedAtStart) {
    TempDir dir;
    const Exit e = run({"--db", dir.file("x.db").string(), "--listen", "127.0.0.1:0", "--internal-port", "0",
                        "--tls-cert", "/nonexistent/c.pem", "--tls-key", "/nonexistent/k.pem"});
    EXPECT_NE(e.code, 0);
    EXPECT_THAT(e.err, HasSubstr("TLS"));
}

}  // namespace
}  // namespace zatra::accounts::testing
