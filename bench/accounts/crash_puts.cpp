// kill -9 of zatra-accounts during a burst of profile uploads, on SQLite and on
// PostgreSQL: after a restart every acknowledged upload must be there, and the database
// must check clean. Not a test: a program that prints what it found.
// Usage: accounts_crash [EXE]   (PostgreSQL through tests/accounts/postgres_cluster.sh)
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

pid_t start(const std::string& exe, const std::vector<std::string>& args, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

bool wait_up(int port) {
    for (int i = 0; i < 400; ++i) {
        if (auto r = httplib::Client("127.0.0.1", port).Get("/api/version"); r && r->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Uploads as fast as it can from 16 threads until killed; then checks after a restart.
void crash_run(const std::string& name, const std::string& exe, std::vector<std::string> db_args, int port,
               const std::string& log, const std::function<std::string()>& integrity) {
    std::vector<std::string> args = db_args;
    for (const char* a : {"--listen"}) args.push_back(a);
    args.push_back("127.0.0.1:" + std::to_string(port));
    args.push_back("--internal-port");
    args.push_back(std::to_string(port + 1));
    args.push_back("--connections-per-address");
    args.push_back("256");
    args.push_back("--registrations-per-hour");
    args.push_back("1000");
    pid_t pid = start(exe, args, log);
    if (!wait_up(port)) {
        std::printf("%s: the service did not start (see %s)\n", name.c_str(), log.c_str());
        return;
    }
    constexpr int PLAYERS = 16;
    std::vector<std::string> tokens;
    for (int i = 0; i < PLAYERS; ++i) {
        auto r = httplib::Client("127.0.0.1", port)
                     .Post("/api/register",
                           json{{"username", "crash_" + std::to_string(i)}, {"password", "12345678"}}.dump(),
                           "application/json");
        tokens.push_back(r && r->status == 201 ? json::parse(r->body)["token"].get<std::string>() : "");
    }
    std::vector<std::atomic<long>> acked(PLAYERS);
    std::atomic<long> total{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < PLAYERS; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(2);
            for (long n = 1; running; ++n) {
                auto r = c.Put("/api/profile", {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}},
                               json{{"n", n}, {"pad", std::string(2000, 'x')}}.dump(), "application/json");
                if (!r) break;
                if (r->status == 200) {
                    acked[static_cast<std::size_t>(i)] = n;
                    ++total;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    running = false;
    for (auto& t : threads) t.join();

    pid = start(exe, args, log);
    if (!wait_up(port)) {
        std::printf("%s: the service did not start again after kill -9 (see %s)\n", name.c_str(), log.c_str());
        return;
    }
    int missing = 0;
    for (int i = 0; i < PLAYERS; ++i) {
        auto r = httplib::Client("127.0.0.1", port)
                     .Get("/api/profile", {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}});
        const json j = r ? json::parse(r->body, nullptr, false) : json();
        const long stored = j.is_object() && j.contains("profile") ? j["profile"].value("n", 0L) : 0L;
        // The upload in flight at the kill may or may not be there; every acknowledged one must.
        if (stored < acked[static_cast<std::size_t>(i)]) ++missing;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%s: %ld uploads acknowledged in 1.5 s before kill -9; after restart %d of %d players miss an "
                "acknowledged upload; integrity check: %s\n",
                name.c_str(), total.load(), missing, PLAYERS, integrity().c_str());
}

std::string run_command(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "cannot run";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int rc = pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return (rc == 0 ? "" : "exit " + std::to_string(rc) + ": ") + out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = argc > 1 ? argv[1] : ZATRA_ACCOUNTS_EXE;
    char tmpl[] = "/tmp/zatra-crash-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    const std::string log = (dir / "service.log").string();
    const int port = 20000 + static_cast<int>(getpid() % 20000);

    const std::string db = (dir / "crash.db").string();
    crash_run("SQLite", exe, {"--db", db}, port, log, [&] {
        sqlite3* s = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(s, "PRAGMA integrity_check", -1, &st, nullptr);
            result = st && sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                                          : "no answer";
            sqlite3_finalize(st);
        }
        sqlite3_close(s);
        return "PRAGMA integrity_check: " + result;
    });

    const std::string cluster = std::string(ZATRA_SOURCE_DIR) + "/tests/accounts/postgres_cluster.sh";
    const std::string state = (dir / "pg.state").string();
    run_command("'" + cluster + "' start '" + state + "' 2>/dev/null");
    std::string url;
    std::getline(std::ifstream(state), url);
    if (url.rfind("postgresql://", 0) != 0) {
        std::printf("PostgreSQL: %s\n", url.empty() ? "no cluster" : url.c_str());
    } else {
        crash_run("PostgreSQL", exe, {"--db", url, "--db-password-file", state + ".password"}, port + 2, log, [&] {
            std::string pw;
            std::getline(std::ifstream(state + ".password"), pw);
            const std::string bin = run_command("ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1");
            const std::string out = run_command("PGPASSWORD=" + pw + " '" + bin +
                                                "/pg_amcheck' --install-missing --heapallindexed '" + url + "' 2>&1");
            return "pg_amcheck --heapallindexed: " + (out.empty() ? std::string("clean") : out);
        });
        run_command("'" + cluster + "' stop '" + state + "'");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
