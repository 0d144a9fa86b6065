// The relay server against the bare ENet relay, one after the other under the same load on
// loopback: N devices (512 by default) connect and are paired into N/2 matches, every pair
// plays ping-pong (player 2 asks, player 1 answers, a pause, again) and two probe devices on
// threads of their own time each message through the relay. Each relay runs as its own
// process pinned to one core, the devices on the others. Prints for both: the time the relay
// adds to one loopback hop (p50/p99), its CPU per relayed message, its memory per connected
// peer (paired against at rest, after one warm-up match that came and went), and the ratios of
// the relay server to the bare relay.
//   relay_compare [--peers 512] [--rounds 250] [--gap-ms 20] [--threads 8] [--relay-cpu N]
//                 [--server-exe PATH]
#include "online/enet_transport.hpp"
#include "online/rpc.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zatra;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

long rss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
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

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string load_average() {
    std::string s = slurp("/proc/loadavg");
    std::istringstream in(s);
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

struct Config {
    int peers = 512;
    int rounds = 250;
    int threads = 8;
    std::int64_t gap_ns = 20'000'000;  // each match sends about 100 messages a second
    int relay_cpu = 0;
    std::string server_exe = ZATRA_EXE;  // another build (or a wrapper that profiles it)
};

// One relay process under test.
struct Child {
    pid_t pid = -1;
    int port = 0;
    std::string out, err;
};

Child spawn(const std::vector<std::string>& argv, int cpu, const std::string& dir, const std::string& tag) {
    Child c;
    c.out = dir + "/" + tag + ".out";
    c.err = dir + "/" + tag + ".err";
    c.pid = fork();
    if (c.pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        const int o = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return c;
}

// The port the child says it listens on: the bare relay prints it alone on standard output,
// the server in its start line on standard error.
int find_port(const Child& c, bool server) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (server) {
            const std::string log = slurp(c.err);
            const std::string key = "porta ";
            const auto at = log.find(key);
            if (at != std::string::npos && log.find('(', at) != std::string::npos)
                return std::atoi(log.c_str() + at + key.size());
        } else {
            const std::string out = slurp(c.out);
            if (out.find('\n') != std::string::npos) return std::atoi(out.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

struct Shared {
    std::mutex mu;
    std::vector<double> latencies_us;
    std::atomic<long> relayed{0};
    std::atomic<int> connected{0};
    std::atomic<int> matched{0};
    std::atomic<int> finished{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
};

struct Device {
    EnetTransport t;
    int pid = 0;  // player number once matched
    bool finished = false;
    int next_n = -1;           // the request player 2 sends next, -1 for none
    std::int64_t next_at = 0;  // when (ns)
};

Json ping(int n) { return Json{{"t", "end"}, {"pid", 2}, {"n", n}, {"ts", now_ns()}}; }

std::vector<std::uint8_t> relay_call(const char* kind, int n) {
    return rpc::encode("_rpc_relay", Json::array({kind, ping(n)}));
}

// `queue`: the relay server wants a queue request first; the bare relay pairs on connection.
void run_devices(const Config& cfg, int count, int port, bool queue, bool probe, Shared& sh) {
    std::vector<std::unique_ptr<Device>> ds;
    std::vector<double> lat;
    const Json info = {{"v", rpc::PROTOCOL},      {"version", "9.9.9"},      {"name", "load"}, {"deck", Json::array()},
                       {"skins", Json::object()}, {"league", probe ? 7 : 0}, {"arena", 0},     {"ranked", false}};
    const auto queue_call = rpc::encode("_rpc_queue", Json::array({info}));
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<Device>();
        Device* dp = d.get();
        d->t.connected.connect([dp, &sh, queue, &queue_call](int) {
            sh.connected++;
            if (queue) dp->t.send(1, queue_call);
        });
        d->t.received.connect([dp, &sh, &lat, &cfg, probe](int, const std::uint8_t* data, std::size_t n) {
            if (n == 1) {  // the bare relay's pairing
                dp->pid = data[0];
                sh.matched++;
                return;
            }
            auto c = rpc::decode(data, n);
            if (!c) return;
            if (c->name == "_rpc_matched") {
                dp->pid = static_cast<int>(c->args[1].get<std::int64_t>());
                sh.matched++;
            } else if (c->name == "_rpc_relayed" || c->name == "_rpc_relay") {
                const Json& p = c->args[1];
                if (!p.is_object() || !p.contains("ts")) return;
                sh.relayed++;
                if (probe) lat.push_back(static_cast<double>(now_ns() - p["ts"].get<std::int64_t>()) / 1000.0);
                const int next = static_cast<int>(p["n"].get<std::int64_t>()) + 1;
                if (dp->pid == 1) {
                    dp->t.send(1, relay_call("apply", next));
                } else if (probe || next < 2 * cfg.rounds) {
                    if (probe || cfg.gap_ns == 0) {
                        dp->t.send(1, relay_call("request", next));
                    } else {
                        dp->next_n = next;
                        dp->next_at = now_ns() + cfg.gap_ns;
                    }
                } else if (!dp->finished) {
                    dp->finished = true;
                    sh.finished++;
                }
            }
        });
        d->t.connect("127.0.0.1", port, rpc::MAX_PACKET, 20000);
        ds.push_back(std::move(d));
        // A burst of 512 handshakes at once is a flood; devices come in over a second or so.
        if (!probe) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool started = false;
    while (!sh.stop.load()) {
        // A probe waits on its one socket and wakes when something arrives; load devices
        // sweep their sockets and rest a little so as not to starve the relay of CPU.
        if (probe) {
            ds[0]->t.poll(1);
        } else {
            const std::int64_t t = now_ns();
            for (auto& d : ds) {
                if (d->next_n >= 0 && t >= d->next_at) {
                    d->t.send(1, relay_call("request", d->next_n));
                    d->next_n = -1;
                }
                d->t.poll(0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!started && sh.go.load()) {
            started = true;
            for (auto& d : ds)
                if (d->pid == 2) d->t.send(1, relay_call("request", 0));
        }
        if (started && !sh.go.load()) break;
    }
    std::lock_guard<std::mutex> l(sh.mu);
    sh.latencies_us.insert(sh.latencies_us.end(), lat.begin(), lat.end());
}

// The same ping-pong between two ENet hosts with no relay between them: one loopback hop,
// taken away from the relayed time.
void run_direct(bool listener, int& port, std::atomic<int>& ready, Shared& sh, std::vector<double>& out) {
    EnetTransport t;
    int peer = 1;
    bool up = false;
    if (listener) {
        t.listen("127.0.0.1", 0, 1, rpc::MAX_PACKET);
        port = t.local_port();
        t.connected.connect([&](int p) { peer = p; });
    } else {
        while (ready.load() == 0) std::this_thread::yield();
        t.connect("127.0.0.1", port, rpc::MAX_PACKET, 20000);
        t.connected.connect([&](int) { up = true; });
    }
    ready++;
    t.received.connect([&](int, const std::uint8_t* data, std::size_t n) {
        auto c = rpc::decode(data, n);
        if (!c) return;
        const Json& p = c->args[1];
        out.push_back(static_cast<double>(now_ns() - p["ts"].get<std::int64_t>()) / 1000.0);
        t.send(peer, rpc::encode("_rpc_relayed", Json::array({"apply", ping(0)})));
    });
    bool started = false;
    while (!sh.stop.load()) {
        t.poll(1);
        if (!listener && up && !started && sh.go.load()) {
            started = true;
            t.send(1, rpc::encode("_rpc_relayed", Json::array({"request", ping(0)})));
        }
        if (started && !sh.go.load()) break;
    }
}

struct Figures {
    bool ok = false;
    int peers_matched = 0;
    long relayed = 0;
    double wall = 0, cpu = 0;
    double p50 = 0, p99 = 0, direct_p50 = 0, direct_p99 = 0;
    long rss_idle = 0, rss_matched = 0;
    double added_p50() const { return p50 - direct_p50; }
    double added_p99() const { return p99 - direct_p99; }
    double cpu_per_msg_us() const { return relayed ? 1e6 * cpu / static_cast<double>(relayed) : 0; }
    double kb_per_peer(int peers) const { return static_cast<double>(rss_matched - rss_idle) / peers; }
};

// One pair connects, is paired, exchanges one request and its answer and leaves, before the
// memory at rest is taken: what the first match costs once (code and tables paged in, first
// buffers) is no peer's, and would otherwise be counted as the load's. False when it did not
// get through.
bool warm_up(int port, bool queue) {
    EnetTransport t[2];
    int pid[2] = {0, 0};
    bool up[2] = {false, false};
    bool done = false;
    const Json info = {{"v", rpc::PROTOCOL},      {"version", "9.9.9"}, {"name", "warm"}, {"deck", Json::array()},
                       {"skins", Json::object()}, {"league", 3},        {"arena", 0},     {"ranked", false}};
    for (int i = 0; i < 2; ++i) {
        t[i].connected.connect([&, i](int) {
            up[i] = true;
            if (queue) t[i].send(1, rpc::encode("_rpc_queue", Json::array({info})));
        });
        t[i].received.connect([&, i](int, const std::uint8_t* data, std::size_t n) {
            if (n == 1) {
                pid[i] = data[0];
            } else if (auto c = rpc::decode(data, n)) {
                if (c->name == "_rpc_matched") pid[i] = static_cast<int>(c->args[1].get<std::int64_t>());
                if (c->name == "_rpc_relayed" || c->name == "_rpc_relay") {
                    if (pid[i] == 1) t[i].send(1, relay_call("apply", 1));
                    if (pid[i] == 2) done = true;
                }
            }
        });
    }
    bool asked = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 2; ++i) {
        t[i].connect("127.0.0.1", port, rpc::MAX_PACKET, 20000);
        // The bare relay pairs in the order of connection: the first one in is player 1.
        while (!up[i] && Clock::now() < end) t[i].poll(1);
    }
    while (!done && Clock::now() < end) {
        for (auto& x : t) x.poll(1);
        if (!asked && pid[0] != 0 && pid[1] != 0) {
            asked = true;
            t[pid[0] == 2 ? 0 : 1].send(1, relay_call("request", 0));
        }
    }
    for (auto& x : t) {
        if (queue) x.send(1, rpc::encode("_rpc_leave", Json::array()));
        x.flush();
    }
    for (int k = 0; k < 20; ++k)
        for (auto& x : t) x.poll(1);
    for (auto& x : t) x.close();
    return done;
}

Figures run_load(const Config& cfg, const Child& child, bool queue) {
    Figures f;
    if (!warm_up(child.port, queue)) std::printf("  (the warm-up pair did not get through)\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    f.rss_idle = rss_kb(child.pid);
    Shared sh, probe;
    std::vector<std::thread> ts;
    const int load = cfg.peers - 2;
    const int per = (load + cfg.threads - 1) / cfg.threads;
    for (int i = 0; i < cfg.threads; ++i) {
        const int count = std::min(per, load - i * per);
        if (count > 0) ts.emplace_back(run_devices, std::cref(cfg), count, child.port, queue, false, std::ref(sh));
    }
    // The probes come last, so that the bare relay (which pairs in order) pairs them together.
    const auto c0 = Clock::now();
    while (sh.connected.load() < load && Clock::now() - c0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 2; ++i) {
        ts.emplace_back(run_devices, std::cref(cfg), 1, child.port, queue, true, std::ref(probe));
        while (probe.connected.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int direct_port = 0;
    std::atomic<int> direct_ready{0};
    std::vector<double> direct_a, direct_b;
    ts.emplace_back(run_direct, true, std::ref(direct_port), std::ref(direct_ready), std::ref(sh), std::ref(direct_a));
    ts.emplace_back(run_direct, false, std::ref(direct_port), std::ref(direct_ready), std::ref(sh), std::ref(direct_b));
    const auto t0 = Clock::now();
    while (sh.matched.load() + probe.matched.load() < cfg.peers && Clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what pairing left behind settles
    f.peers_matched = sh.matched.load() + probe.matched.load();
    f.rss_matched = rss_kb(child.pid);
    const double cpu0 = cpu_seconds(child.pid);
    const long relayed0 = sh.relayed.load() + probe.relayed.load();
    const auto e0 = Clock::now();
    sh.go.store(true);
    probe.go.store(true);
    while (sh.finished.load() < load / 2 && Clock::now() - e0 < std::chrono::seconds(300))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f.wall = std::chrono::duration<double>(Clock::now() - e0).count();
    f.cpu = cpu_seconds(child.pid) - cpu0;
    f.relayed = sh.relayed.load() + probe.relayed.load() - relayed0;
    f.ok = sh.finished.load() == load / 2 && f.peers_matched == cfg.peers;
    sh.go.store(false);
    probe.go.store(false);
    sh.stop.store(true);
    probe.stop.store(true);
    for (auto& t : ts) t.join();
    f.p50 = pct(probe.latencies_us, 0.5);
    f.p99 = pct(probe.latencies_us, 0.99);
    std::vector<double> d = direct_a;
    d.insert(d.end(), direct_b.begin(), direct_b.end());
    f.direct_p50 = pct(d, 0.5);
    f.direct_p99 = pct(d, 0.99);
    std::printf("  %d of %d peers paired, %ld messages relayed in %.2f s (%.0f/s); probe %zu messages, p50 %.1f us "
                "p99 %.1f us; direct hop p50 %.1f us p99 %.1f us\n",
                f.peers_matched, cfg.peers, f.relayed, f.wall, static_cast<double>(f.relayed) / f.wall,
                probe.latencies_us.size(), f.p50, f.p99, f.direct_p50, f.direct_p99);
    return f;
}

int stop_child(Child& c) {
    kill(c.pid, SIGTERM);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void print(const char* name, const Figures& f, int peers) {
    std::printf("%-13s added latency p50 %6.1f us  p99 %6.1f us | CPU %5.1f us/message (%.2f s) | memory %6.2f KB/peer "
                "(%ld KB idle, %ld KB paired)%s\n",
                name, f.added_p50(), f.added_p99(), f.cpu_per_msg_us(), f.cpu, f.kb_per_peer(peers), f.rss_idle,
                f.rss_matched, f.ok ? "" : "  [load did not finish]");
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg;
    const int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    cfg.relay_cpu = cpus - 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--server-exe") {
            cfg.server_exe = argv[i + 1];
            continue;
        }
        const int v = std::atoi(argv[i + 1]);
        if (a == "--peers")
            cfg.peers = std::clamp(v / 2 * 2, 4, 512);
        else if (a == "--rounds")
            cfg.rounds = std::clamp(v, 1, 100000);
        else if (a == "--threads")
            cfg.threads = std::clamp(v, 1, 64);
        else if (a == "--gap-ms")
            cfg.gap_ns = static_cast<std::int64_t>(std::clamp(v, 0, 10000)) * 1000000;
        else if (a == "--relay-cpu")
            cfg.relay_cpu = std::clamp(v, 0, cpus - 1);
    }
    // The devices keep off the relay's core.
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int c = 0; c < cpus; ++c)
        if (c != cfg.relay_cpu || cpus == 1) CPU_SET(c, &others);
    sched_setaffinity(0, sizeof others, &others);

    char dir_template[] = "/tmp/relay_compare_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) return 1;
    std::printf("%d cores online; each relay pinned to CPU %d, the devices on the others; load average %s\n", cpus,
                cfg.relay_cpu, load_average().c_str());
    std::printf("%d peers, %d pairs, %d rounds per pair, %.0f ms between a pair's exchanges\n", cfg.peers,
                cfg.peers / 2, cfg.rounds, static_cast<double>(cfg.gap_ns) / 1e6);

    const std::string peers = std::to_string(cfg.peers);
    std::printf("bare ENet relay:\n");
    Child bare = spawn({RELAY_BARE_EXE}, cfg.relay_cpu, dir, "bare");
    bare.port = find_port(bare, false);
    if (bare.port == 0) return 1;
    const Figures b = run_load(cfg, bare, false);
    stop_child(bare);

    std::printf("relay server (zatra --server):\n");
    Child server = spawn({cfg.server_exe, "--server", "--port", "0", "--bind", "127.0.0.1", "--accounts",
                          "http://127.0.0.1:1", "--peers-per-address", "512", "--pending-per-address", "512"},
                         cfg.relay_cpu, dir, "server");
    server.port = find_port(server, true);
    if (server.port == 0) {
        std::fprintf(stderr, "the server did not start: %s\n", slurp(server.err).c_str());
        return 1;
    }
    const Figures s = run_load(cfg, server, true);
    const int server_exit = stop_child(server);

    std::printf("\n");
    print("bare relay", b, cfg.peers);
    print("relay server", s, cfg.peers);
    auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
    std::printf("ratios server/bare: CPU per message %.2fx (target <= 1.15), added p99 %.2fx (target <= 1.5), "
                "added p50 %.2fx; memory %+.2f KB per peer beyond the bare relay (target <= 2)\n",
                ratio(s.cpu_per_msg_us(), b.cpu_per_msg_us()), ratio(s.added_p99(), b.added_p99()),
                ratio(s.added_p50(), b.added_p50()), s.kb_per_peer(cfg.peers) - b.kb_per_peer(cfg.peers));
    std::printf("server exit code after SIGTERM: %d; load average now %s\n", server_exit, load_average().c_str());
    std::filesystem::remove_all(dir);
    return b.ok && s.ok ? 0 : 1;
}
