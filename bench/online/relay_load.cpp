// Load on the relay server over loopback: N devices (512 by default) queue, are paired into
// N/2 matches, and every pair plays ping-pong with relayed "request"/"apply" messages. The
// server runs in a child process so that its CPU time and memory can be read apart from the
// devices'. Prints the one-way time of a relayed message (device -> server -> device, both
// loopback hops included), the server's CPU use and its memory per connected peer.
//   online_relay_load [--peers 512] [--rounds 50] [--threads 8] [--gap-ms 20]
// --gap-ms 0 makes every pair ping-pong as fast as it can.
#include "core/loc.hpp"
#include "online/enet_transport.hpp"
#include "online/http_client.hpp"
#include "online/net.hpp"
#include "online/rpc.hpp"
#include "online/rules_port.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// After the fork each process has its own copy: SIGTERM sets the server's, while main sets the one
// the device threads watch.
std::atomic<bool> g_stop{false};
// Nanoseconds between an "apply" reaching player 2 and its next request (0: at once).
std::int64_t g_gap_ns = 0;
// How long the server waits on its socket per loop (0: it never sleeps).
int g_server_wait_ms = 1;
extern "C" void on_term(int) { g_stop.store(true); }

// Runs in the forked child and leaves through _exit on every path, so it neither returns into main
// nor flushes stdio buffers inherited from the parent. Exit code 2 means the server did not start
// and 3 that the port could not be handed over.
[[noreturn]] void serve(int port_pipe) {
    std::signal(SIGTERM, on_term);
    Scheduler sched;
    Loc loc;
    HttpClient http(sched);
    NetOptions o;
    o.server_bind_address = "127.0.0.1";
    o.server.accounts_url = "http://127.0.0.1:1";  // nothing there: versions default to 0.0.0 at once
    Net net(sched, loc, http, rules_catalogue(), table_rank_rules(), o);
    net.set_log([](const std::string&) {});
    if (!net.serve(0).empty()) _exit(2);
    const int port = net.listening_port();
    // The parent blocks on the other end of the pipe until this int arrives, so it must follow a
    // successful serve.
    if (write(port_pipe, &port, sizeof port) != sizeof port) _exit(3);
    auto last = Clock::now();
    // Once the parent has died and init has adopted this process, getppid gives 1 and the loop
    // ends, so an aborted run leaves no server behind.
    while (!g_stop.load() && getppid() != 1) {
        net.transport().poll(g_server_wait_ms);
        const auto now = Clock::now();
        // The scheduler gets the real time elapsed since the last pass, in seconds, including what
        // poll spent waiting.
        sched.update(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    _exit(0);
}

long rss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    // Reached when the process is gone or its status has no VmRSS line.
    return -1;
}

double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The second field is the command name in brackets and may itself hold spaces or brackets, so
    // counting starts after the last ')'. In "42 (a b) S 1", close + 2 lands on "S", which is
    // field 3.
    const auto close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    // Both fields count clock ticks: with 100 ticks a second, 150 user and 50 system ticks give
    // 2.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Steady time can be compared between threads of one process. Both ends of every timed message
// live in the parent, so subtracting a received stamp needs no clock alignment.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Belongs to the one run_devices thread that made it, whose handlers run on that thread too, so
// its plain fields need no lock.
struct Device {
    EnetTransport t;
    bool up = false;
    int pid = 0;  // player number once matched
    bool finished = false;
    int next_n = -1;           // the request player 2 sends next, -1 for none
    std::int64_t next_at = 0;  // when (ns)
};

// Counters are atomic because main watches them while the threads run; latencies_us is guarded by
// mu and read only after the joins. Raising go starts the exchange and lowering it again ends it.
struct Shared {
    std::mutex mu;
    std::vector<double> latencies_us;
    std::atomic<int> connected{0};
    std::atomic<int> matched{0};
    std::atomic<int> finished{0};
    std::atomic<bool> go{false};
};

// The stamp is taken as the message is built, so every leg is timed by itself and not as a round
// trip.
Json ping(int kind_pid, int n) { return Json{{"t", "end"}, {"pid", kind_pid}, {"n", n}, {"ts", now_ns()}}; }

void run_devices(int count, int port, int rounds, int league, bool probe, Shared& sh) {
    std::vector<std::unique_ptr<Device>> ds;
    std::vector<double> lat;
    Json info = {{"v", rpc::PROTOCOL},      {"version", "9.9.9"}, {"name", "load"}, {"deck", Json::array()},
                 {"skins", Json::object()}, {"league", league},   {"arena", 0},     {"ranked", false}};
    for (int i = 0; i < count; ++i) {
        // The handlers keep a raw pointer to the device, so it lives on the heap, where its
        // address survives the vector growing.
        auto d = std::make_unique<Device>();
        Device* dp = d.get();
        d->t.connected.connect([dp, &sh, &info](int) {
            dp->up = true;
            sh.connected++;
            dp->t.send(1, rpc::encode("_rpc_queue", Json::array({info})));
        });
        d->t.received.connect([dp, &sh, &lat, rounds, probe](int, const std::uint8_t* data, std::size_t n) {
            auto c = rpc::decode(data, n);
            if (!c) return;
            if (c->name == "_rpc_matched") {
                dp->pid = static_cast<int>(c->args[1].get<std::int64_t>());
                sh.matched++;
            } else if (c->name == "_rpc_relayed") {
                const Json& p = c->args[1];
                if (!p.is_object() || !p.contains("ts")) return;
                // Goes to a vector local to this thread, so no lock disturbs the timing. A
                // difference of 85000 ns is stored as 85.0 us.
                if (probe) lat.push_back(static_cast<double>(now_ns() - p["ts"].get<std::int64_t>()) / 1000.0);
                // Requests carry even numbers and answers odd ones. With 50 rounds player 2 sends
                // 0, 2, ... 98; the answer to 98 is 99, next becomes 100, which is not below 2 *
                // 50, and the pair is done.
                const int next = static_cast<int>(p["n"].get<std::int64_t>()) + 1;
                if (dp->pid == 1) {
                    dp->t.send(1, rpc::encode("_rpc_relay", Json::array({"apply", ping(1, next)})));
                } else if (probe || next < 2 * rounds) {
                    // Probes ignore both the gap and the round limit, and play on until go is
                    // lowered.
                    if (probe || g_gap_ns == 0) {
                        dp->t.send(1, rpc::encode("_rpc_relay", Json::array({"request", ping(2, next)})));
                    } else {
                        // The request is parked for the sweep below, since sleeping in this
                        // handler would hold up every other device on the thread.
                        dp->next_n = next;
                        dp->next_at = now_ns() + g_gap_ns;
                    }
                } else if (!dp->finished) {
                    // Only player 2 gets here, and only once, so the counter counts pairs and not
                    // devices.
                    dp->finished = true;
                    sh.finished++;
                }
            }
        });
        // Connecting comes after both handlers are attached, so that no event can arrive unheard.
        d->t.connect("127.0.0.1", port, rpc::MAX_PACKET, 20000);
        ds.push_back(std::move(d));
    }
    bool started = false;
    while (!g_stop.load()) {
        // A probe waits on its one socket and wakes when something arrives; load devices
        // sweep their sockets and rest a little so as not to starve the server of CPU.
        if (probe) {
            // Relies on a probe thread being started with a count of exactly one.
            ds[0]->t.poll(1);
        } else {
            const std::int64_t t = now_ns();
            for (auto& d : ds) {
                if (d->next_n >= 0 && t >= d->next_at) {
                    d->t.send(1, rpc::encode("_rpc_relay", Json::array({"request", ping(2, d->next_n)})));
                    // Cleared at once, or the same request would go out again on each sweep.
                    d->next_n = -1;
                }
                d->t.poll(0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Only player 2 opens, which keeps a single message in flight per pair. A device still
        // unmatched has pid 0 and stays silent.
        if (!started && sh.go.load()) {
            started = true;
            for (auto& d : ds)
                if (d->pid == 2) d->t.send(1, rpc::encode("_rpc_relay", Json::array({"request", ping(2, 0)})));
        }
        if (started && !sh.go.load()) break;
    }
    // Merged once on the way out, so the lock is never taken while messages are being timed.
    std::lock_guard<std::mutex> l(sh.mu);
    sh.latencies_us.insert(sh.latencies_us.end(), lat.begin(), lat.end());
}

// The same ping-pong between two ENet hosts with no server between them: the time of one
// loopback hop, to subtract from the relayed time.
void run_direct(bool listener, int& port, std::atomic<int>& ready, Shared& sh, std::vector<double>& out) {
    EnetTransport t;
    // The connecting side addresses the listener as 1; the listener replaces this with the id it
    // is given on connection.
    int peer = 1;
    if (listener) {
        t.listen("127.0.0.1", 0, 1, rpc::MAX_PACKET);
        port = t.local_port();
        t.connected.connect([&](int p) { peer = p; });
    } else {
        while (ready.load() == 0) std::this_thread::yield();
        t.connect("127.0.0.1", port, rpc::MAX_PACKET, 20000);
    }
    // The listener stores port before this increment and the connector reads it only after seeing
    // a non-zero count, so the plain int is not raced on.
    ready++;
    bool up = false;
    t.connected.connect([&](int) { up = true; });
    t.received.connect([&](int, const std::uint8_t* data, std::size_t n) {
        auto c = rpc::decode(data, n);
        if (!c) return;
        const Json& p = c->args[1];
        out.push_back(static_cast<double>(now_ns() - p["ts"].get<std::int64_t>()) / 1000.0);
        // Each side answers whatever it gets, so one opening message bounces until the threads
        // stop and both vectors fill.
        t.send(peer, rpc::encode("_rpc_relayed", Json::array({"apply", ping(1, 0)})));
    });
    bool started = false;
    while (!g_stop.load()) {
        t.poll(1);
        // The listener must not open as well, or two messages would be in flight. It therefore
        // never sets started, and leaves only through g_stop.
        if (!listener && up && !started && sh.go.load()) {
            started = true;
            t.send(1, rpc::encode("_rpc_relayed", Json::array({"request", ping(2, 0)})));
        }
        if (started && !sh.go.load()) break;
    }
}

double pct(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

}  // namespace

int main(int argc, char** argv) {
    int peers = 512, rounds = 50, threads = 8;
    g_gap_ns = 20 * 1000000;  // each match sends 50 messages a second: far busier than people play
    // Options are read as name and value pairs; unknown names and a last name without a value are
    // passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        // Rounded down to an even number so that everyone has a partner: 7 becomes 6.
        if (a == "--peers")
            peers = std::clamp(v / 2 * 2, 2, 512);
        else if (a == "--rounds")
            rounds = std::clamp(v, 1, 100000);
        else if (a == "--threads")
            threads = std::clamp(v, 1, 64);
        else if (a == "--server-wait-ms")
            g_server_wait_ms = std::clamp(v, 0, 100);
        else if (a == "--gap-ms")
            g_gap_ns = static_cast<std::int64_t>(std::clamp(v, 0, 10000)) * 1000000;
    }
    int fds[2];
    if (pipe(fds) != 0) return 1;
    // Forked before any thread exists, and after the options are parsed so that the child inherits
    // the server wait.
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(fds[0]);
        serve(fds[1]);
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking for ever.
    close(fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long rss_idle = rss_kb(child);

    Shared sh;
    std::vector<std::thread> ts;
    // Two of the peers are probes, each polled alone on its own thread so that the time they
    // measure is the network's and the server's, not the time spent polling other devices.
    const int load = peers - 2;
    // Rounded up: 510 devices on 8 threads give 64 each, and the last thread takes the remaining
    // 62. With few devices the later counts drop to zero or below and those threads are not
    // started.
    const int per = (load + threads - 1) / threads;
    for (int i = 0; i < threads; ++i) {
        const int count = std::min(per, load - i * per);
        if (count > 0) ts.emplace_back(run_devices, count, port, rounds, 0, false, std::ref(sh));
    }
    // Kept apart from sh, so the probes' latencies and counts do not mix with the load's.
    Shared probe;
    ts.emplace_back(run_devices, 1, port, rounds, 7, true, std::ref(probe));
    ts.emplace_back(run_devices, 1, port, rounds, 7, true, std::ref(probe));
    int direct_port = 0;
    std::atomic<int> direct_ready{0};
    std::vector<double> direct_a, direct_b;
    ts.emplace_back(run_direct, true, std::ref(direct_port), std::ref(direct_ready), std::ref(sh), std::ref(direct_a));
    ts.emplace_back(run_direct, false, std::ref(direct_port), std::ref(direct_ready), std::ref(sh), std::ref(direct_b));
    const auto t0 = Clock::now();
    // After 60 s the run goes on with whoever is matched.
    while (sh.matched.load() + probe.matched.load() < peers && Clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long rss_matched = rss_kb(child);
    // Read just before go is raised, so that connecting and pairing are left out of the CPU
    // figure.
    const double cpu0 = cpu_seconds(child);
    const auto e0 = Clock::now();
    sh.go.store(true);
    probe.go.store(true);
    while (sh.finished.load() < load / 2 && Clock::now() - e0 < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - e0).count();
    // Read before anything is told to stop, so the shutdown is not charged to the relay.
    const double cpu1 = cpu_seconds(child);
    sh.go.store(false);
    probe.go.store(false);
    g_stop.store(true);
    // The direct vectors and the probe latencies are complete only once these joins return.
    for (auto& t : ts) t.join();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);

    auto& v = probe.latencies_us;
    std::vector<double> d = direct_a;
    d.insert(d.end(), direct_b.begin(), direct_b.end());
    // Derived from the plan for the load, counted for the probes: 510 load devices at 50 rounds
    // make 255 * 2 * 50 = 25500, plus one per probe latency.
    const long relayed = static_cast<long>(load / 2) * 2L * rounds + static_cast<long>(v.size());
    std::printf("peers connected %d, matched %d, load pairs finished %d of %d\n",
                sh.connected.load() + probe.connected.load(), sh.matched.load() + probe.matched.load(),
                sh.finished.load(), load / 2);
    std::printf("relayed messages about %ld in %.2f s (%.0f per second)\n", relayed, wall,
                static_cast<double>(relayed) / wall);
    std::printf("probe, one-way through the relay (%zu messages): p50 %.1f us, p99 %.1f us\n", v.size(), pct(v, 0.5),
                pct(v, 0.99));
    std::printf("direct loopback hop under the same load (%zu messages): p50 %.1f us, p99 %.1f us\n", d.size(),
                pct(d, 0.5), pct(d, 0.99));
    // A difference between two percentiles, not a percentile of per-message differences.
    std::printf("time the relay adds: p50 %.1f us, p99 %.1f us\n", pct(v, 0.5) - pct(d, 0.5),
                pct(v, 0.99) - pct(d, 0.99));
    std::printf("server CPU while relaying: %.2f s over %.2f s (%.0f%% of one core)\n", cpu1 - cpu0, wall,
                100.0 * (cpu1 - cpu0) / wall);
    std::printf("server memory: %ld KB idle, %ld KB with %d peers matched: %.1f KB per peer\n", rss_idle, rss_matched,
                peers, static_cast<double>(rss_matched - rss_idle) / peers);
    // Success means every load pair played all its rounds; the probes do not affect the exit code.
    return sh.finished.load() == load / 2 ? 0 : 1;
}
