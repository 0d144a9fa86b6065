// Hostile traffic against a real `zatra --server` (and a `zatra bot` whose server is gone) on
// loopback, with the figures it leaves: players who can still connect while one address holds
// 600 sessions or floods half-open handshakes, log lines per second under garbage, the
// server's memory beside a peer that reads every 3 s, account-service requests under ranked
// queue spam, and the CPU of a bot with nothing to talk to.
// Not a test: a program that prints its figures. Usage:
//   online_relay_hostile ZATRA_EXE [slots|garbage|slow|spam|bot ...]
#include "online/enet_transport.hpp"
#include "online/rpc.hpp"

#include <enet/enet.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zatra;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string g_exe;
fs::path g_dir;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

long rss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double cpu_seconds(pid_t pid) {
    std::string all = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string next_number() {
    static int n = 0;
    return std::to_string(++n);
}

// A child process running the zatra program, its standard error in a file of its own.
struct Child {
    pid_t pid = -1;
    fs::path err;
    Child(const std::vector<std::string>& args, const std::string& name)
        : err(g_dir / (name + next_number() + ".err")) {
        pid = fork();
        if (pid == 0) {
            std::FILE* e = std::fopen(err.c_str(), "w");
            if (e) dup2(fileno(e), 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(g_exe.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(g_exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string log() const { return slurp(err); }
};

// The internal account endpoints, counting what reaches them.
struct Accounts {
    httplib::Server srv;
    std::thread thread;
    int port = 0;
    std::atomic<int> version{0}, session{0};
    Accounts() {
        srv.Get("/api/version", [this](const httplib::Request&, httplib::Response& rs) {
            ++version;
            rs.set_content("{\"min\":\"0.0.0\",\"latest\":\"9.9.9\"}", "application/json");
        });
        srv.Get("/internal/session", [this](const httplib::Request&, httplib::Response& rs) {
            ++session;
            rs.status = 401;
            rs.set_content("{\"error\":\"no\"}", "application/json");
        });
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Accounts() {
        srv.stop();
        thread.join();
    }
};

// A server process on a free loopback port.
struct Server {
    std::unique_ptr<Child> child;
    int port = 0;
    explicit Server(const Accounts& accounts) {
        child = std::make_unique<Child>(std::vector<std::string>{"--server", "--port", "0", "--bind", "127.0.0.1",
                                                                 "--accounts",
                                                                 "http://127.0.0.1:" + std::to_string(accounts.port)},
                                        "server");
        const std::regex listening("porta ([0-9]+) ");
        for (int i = 0; i < 500 && port == 0; ++i) {
            std::smatch m;
            const std::string log = child->log();
            if (std::regex_search(log, m, listening)) port = std::stoi(m[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port == 0) {
            std::fprintf(stderr, "the server did not start: %s\n", child->log().c_str());
            std::exit(1);
        }
    }
    std::size_t log_lines() const {
        const std::string log = child->log();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
};

Json casual(int league) {
    return {{"v", rpc::PROTOCOL},      {"version", "9.9.9"}, {"name", "P"}, {"deck", Json::array()},
            {"skins", Json::object()}, {"league", league},   {"arena", 0},  {"ranked", false}};
}

// One device, sending from its own loopback address.
struct Device {
    EnetTransport t;
    bool up = false, down = false, matched = false;
    int got = 0;
    Device() {
        t.connected.connect([this](int) { up = true; });
        t.disconnected.connect([this](int) { down = true; });
        t.connect_failed.connect([this] { down = true; });
        t.received.connect([this](int, const std::uint8_t* d, std::size_t n) {
            ++got;
            if (auto c = rpc::decode(d, n); c && c->name == "_rpc_matched") matched = true;
        });
    }
    void call(std::string_view name, Json args) { t.send(1, rpc::encode(name, std::move(args))); }
};

void pump(std::vector<Device*> ds, double seconds, const std::function<bool()>& done = {},
          const std::function<void()>& extra = {}) {
    const auto start = Clock::now();
    while (seconds_since(start) < seconds && !(done && done())) {
        for (Device* d : ds) d->t.poll(0);
        if (extra) extra();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Many sessions from one address through one ENet host, the way a flood comes.
struct Flood {
    ENetHost* host = nullptr;
    Flood(const std::string& from, std::size_t n) {
        ENetAddress local{};
        enet_address_set_host_ip(&local, from.c_str());
        host = enet_host_create(&local, n, 1, 0, 0);
    }
    ~Flood() { enet_host_destroy(host); }
    void connect_all(int port) {
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = static_cast<enet_uint16>(port);
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            enet_peer_reset(&host->peers[i]);
            enet_host_connect(host, &to, 1, 0);
        }
        enet_host_flush(host);
    }
    void answer() {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
};

void slots() {
    for (bool half_open : {false, true}) {
        Accounts accounts;
        Server server(accounts);
        Flood flood("127.0.0.2", 600);
        flood.connect_all(server.port);
        auto burst = Clock::now();
        auto attack = [&] {
            if (!half_open) {
                flood.answer();
            } else if (seconds_since(burst) >= 4.0) {
                flood.connect_all(server.port);  // a fresh burst every 4 s, never answered
                burst = Clock::now();
            }
        };
        pump({}, 2.0, {}, attack);
        std::vector<std::unique_ptr<Device>> players;
        std::vector<Device*> all;
        for (int i = 0; i < 100; ++i) {
            players.push_back(std::make_unique<Device>());
            players.back()->t.connect("127.0.0.1", server.port, rpc::MAX_PACKET, 3000,
                                      "127.0.1." + std::to_string(1 + i));
            all.push_back(players.back().get());
        }
        pump(
            all, 4.0, [&] { return std::all_of(all.begin(), all.end(), [](Device* d) { return d->up || d->down; }); },
            attack);
        const auto in = std::count_if(all.begin(), all.end(), [](Device* d) { return d->up; });
        std::printf("slots: %s from 127.0.0.2 -> %ld of 100 players from other addresses connected\n",
                    half_open ? "600 half-open handshakes every 4 s" : "600 sessions", static_cast<long>(in));
    }
}

void garbage() {
    for (bool reconnect : {false, true}) {
        Accounts accounts;
        Server server(accounts);
        const std::size_t before = server.log_lines();
        const double length = 5.0;
        const auto start = Clock::now();
        int connections = 0;
        while (seconds_since(start) < length) {
            Device evil;
            evil.t.connect("127.0.0.1", server.port, rpc::MAX_PACKET, 3000, "127.0.0.2");
            ++connections;
            pump({&evil}, 2.0, [&] { return evil.up || evil.down; });
            while (evil.up && !evil.down && seconds_since(start) < length) {
                for (int i = 0; i < 50; ++i) evil.t.send(1, {0xc1, static_cast<std::uint8_t>(i)});
                evil.t.flush();
                pump({&evil}, 0.001);
            }
            if (!reconnect) pump({&evil}, length - seconds_since(start));
        }
        const double lines = static_cast<double>(server.log_lines() - before);
        std::printf("garbage: one peer%s sending malformed packets for %.0f s -> %.0f log lines per second "
                    "(%d connections)\n",
                    reconnect ? " reconnecting whenever it is cut off" : "", length, lines / length, connections);
    }
}

void slow() {
    Accounts accounts;
    Server server(accounts);
    Device a, b;
    a.t.connect("127.0.0.1", server.port, rpc::MAX_PACKET, 3000, "127.0.0.3");
    b.t.connect("127.0.0.1", server.port, rpc::MAX_PACKET, 3000, "127.0.0.4");
    pump({&a, &b}, 3.0, [&] { return a.up && b.up; });
    a.call("_rpc_queue", Json::array({casual(0)}));
    pump({&a, &b}, 0.2);
    b.call("_rpc_queue", Json::array({casual(0)}));
    pump({&a, &b}, 3.0, [&] { return a.matched && b.matched; });
    const long rss_before = rss_kb(server.child->pid);
    long rss_most = rss_before;
    const Json apply = {{"t", "end"}, {"pid", 1}, {"pad", std::string(1000, 'x')}};
    const auto start = Clock::now();
    auto last_read = Clock::now();
    while (seconds_since(start) < 12.0) {
        for (int i = 0; i < 10; ++i) a.call("_rpc_relay", Json::array({"apply", apply}));
        a.t.poll(0);
        if (seconds_since(last_read) >= 3.0) {
            b.t.poll(0);  // the slow reader reads every 3 s
            last_read = Clock::now();
        }
        rss_most = std::max(rss_most, rss_kb(server.child->pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("slow reader: partner relaying ~5 MB/s for 12 s -> server memory %.1f MB before, %.1f MB at most\n",
                static_cast<double>(rss_before) / 1024.0, static_cast<double>(rss_most) / 1024.0);
}

void spam() {
    Accounts accounts;
    Server server(accounts);
    std::vector<std::unique_ptr<Device>> ds;
    std::vector<Device*> all;
    for (int i = 0; i < 200; ++i) {
        ds.push_back(std::make_unique<Device>());
        // 13 addresses: within the default of 16 sessions per address.
        ds.back()->t.connect("127.0.0.1", server.port, rpc::MAX_PACKET, 3000, "127.0.2." + std::to_string(1 + i % 13));
        all.push_back(ds.back().get());
    }
    pump(all, 5.0, [&] { return std::all_of(all.begin(), all.end(), [](Device* d) { return d->up || d->down; }); });
    const auto up = std::count_if(all.begin(), all.end(), [](Device* d) { return d->up; });
    const double length = 5.0;
    const auto start = Clock::now();
    int sent = 0, n = 0;
    while (seconds_since(start) < length) {
        // 20 requests a second from each peer, each with a new random token.
        const int due = static_cast<int>(seconds_since(start) * 20.0) + 1;
        while (n < due) {
            for (Device* d : all) {
                if (!d->up || d->down) continue;
                Json info = casual(0);
                info["ranked"] = true;
                info["token"] = "random-" + std::to_string(sent);
                d->call("_rpc_queue", Json::array({info}));
                ++sent;
            }
            ++n;
        }
        pump(all, 0.005);
    }
    pump(all, 1.0);
    std::printf("queue spam: %ld peers, %d ranked queue requests in %.0f s -> %d version and %d session requests "
                "to the account service\n",
                static_cast<long>(up), sent, length, accounts.version.load(), accounts.session.load());
}

void bot() {
    // A port nobody listens on: the attempt times out after about 5 s (a little more on
    // ENet's clock), then the bot waits to retry.
    Child bot({"bot", "--server", "127.0.0.1:9", "--data-dir", (g_dir / "bot").string()}, "bot");
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const double before = cpu_seconds(bot.pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double used = cpu_seconds(bot.pid) - before;
    std::printf("bot with its server gone: %.2f s of CPU in 3 s (%.0f %%)\n", used, used / 3.0 * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ZATRA_EXE [slots|garbage|slow|spam|bot ...]\n", argv[0]);
        return 2;
    }
    g_exe = argv[1];
    g_dir = fs::temp_directory_path() / ("zatra-relay-hostile-" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    std::vector<std::string> what(argv + 2, argv + argc);
    if (what.empty()) what = {"slots", "garbage", "slow", "spam", "bot"};
    EnetTransport init;  // starts ENet for the raw floods
    for (const auto& w : what) {
        if (w == "slots")
            slots();
        else if (w == "garbage")
            garbage();
        else if (w == "slow")
            slow();
        else if (w == "spam")
            spam();
        else if (w == "bot")
            bot();
        else
            std::fprintf(stderr, "unknown figure '%s'\n", w.c_str());
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
