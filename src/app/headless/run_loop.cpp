/*
 * Drives a single-threaded network role: wait for the network within a time budget, measure the
 * time that passed, hand it to the scheduler. The signal handler only sets a process-wide flag,
 * tested between frames, so a stop never cuts a frame short. The helpers at the end check number
 * and address text.
 */
#include "app/headless/run_loop.hpp"

#include "online/enet_transport.hpp"
#include "online/http_client.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace zatra::app {

namespace {
std::atomic<bool> g_stop{false};
extern "C" void on_stop_signal(int) { g_stop.store(true); }
}  // namespace

RunLoop::RunLoop(Scheduler& scheduler) : scheduler_(scheduler) {
    // A stop left over from an earlier loop must not end this one at once.
    g_stop.store(false);
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

RunLoop::~RunLoop() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool RunLoop::interrupted() { return g_stop.load(); }

void RunLoop::run(const std::function<void(int)>& wait_net, const std::function<bool()>& done) {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!g_stop.load() && !done()) {
        wait_net(wait_budget_ms());
        // Taken before update, so the time a frame takes counts in the next dt and none is lost.
        const auto now = clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        scheduler_.update(dt);
    }
}

int RunLoop::wait_budget_ms() const {
    const double due = scheduler_.next_due_in();
    // Negative is taken as no timer. Otherwise 0.0123 s gives 13 ms, and 2 s is cut to 50.
    if (due < 0) return MAX_WAIT_MS;
    // Rounded up: waking a little early would only spin until the timer is due.
    return static_cast<int>(std::min<double>(MAX_WAIT_MS, std::ceil(due * 1000.0)));
}

void wait_for_network(EnetTransport& transport, HttpClient& http, int ms) {
    if (http.in_flight() > 0) {
        http.wait(transport.socket_fd(), ms);
        transport.poll(0);
    } else if (transport.is_open()) {
        transport.poll(ms);
    } else if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool parse_int(const std::string& text, int lo, int hi, int& out) {
    // Ten digits cannot overflow the long long below. Signs are refused, so negative numbers never
    // pass.
    if (text.empty() || text.size() > 10) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool parse_port(const std::string& text, int& out, bool allow_zero) {
    return parse_int(text, allow_zero ? 0 : 1, 65535, out);
}

bool valid_ipv4_text(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool split_address(const std::string& text, std::string& addr, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        addr = text;
        return !addr.empty();
    }
    // Written even when the port then proves bad, so callers must check the result first.
    addr = text.substr(0, colon);
    return !addr.empty() && parse_port(text.substr(colon + 1), port, false);
}

}  // namespace zatra::app
