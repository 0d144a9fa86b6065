// zatra --server: the matchmaking and relay server, headless. One thread: the loop sleeps on
// the network and the account service's transfers until one has something or a timer is due,
// then runs the scheduler's frame (timers, the matchmaking pass, HTTP replies).
#include "app/headless/commands.hpp"
#include "app/headless/run_loop.hpp"
#include "core/loc.hpp"
#include "online/http_client.hpp"
#include "online/net.hpp"
#include "online/rules_port.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zatra::app {

namespace {
// SIGTERM asks for a bounded drain (peers told, writes finished), SIGUSR1 for a line of figures.
std::atomic<bool> g_term{false};
std::atomic<bool> g_figures{false};
// Both handlers do no more than store to an atomic flag, because very little else is allowed
// inside a signal handler. The loop's done callback acts on the flags between frames.
extern "C" void on_term(int) { g_term.store(true); }
extern "C" void on_figures(int) { g_figures.store(true); }

bool valid_accounts_url(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return url.size() > 8 && url.size() < 512;
}
}  // namespace

// Nothing is opened until every argument has passed. Returns 1 when listening fails and 0 once the
// loop has ended, whether by a signal or because there is no server any more.
int run_server(const Args& args) {
    const std::string role = "zatra --server";
    NetOptions options;
    int port = Net::SERVER_PORT;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. False when the arguments end here.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--port") {
            if (!value(v) || !parse_port(v, port, true))
                return usage_error(role, "--port needs a number from 0 to 65535");
        } else if (a == "--accounts") {
            if (!value(v) || !valid_accounts_url(v))
                return usage_error(role, "--accounts needs an http:// or https:// address");
            while (v.size() > 8 && v.back() == '/') v.pop_back();
            options.server.accounts_url = v;
        } else if (a == "--bind") {
            if (!value(v) || !valid_ipv4_text(v)) return usage_error(role, "--bind needs an IPv4 address");
            options.server_bind_address = v;
        } else if (a == "--peers-per-address" || a == "--pending-per-address") {
            int n = 0;
            // The message spells the upper limit out as 512, so it has to change together with the
            // constant.
            if (!value(v) || !parse_int(v, 1, Net::SERVER_MAX_CLIENTS, n))
                return usage_error(role, a + " needs a number from 1 to 512");
            (a == "--peers-per-address" ? options.server.transport.peers_per_address
                                        : options.server.transport.pending_per_address) = static_cast<std::size_t>(n);
        } else if (a == "--peer-queue-kb") {
            int kb = 0;
            if (!value(v) || !parse_int(v, 16, 1 << 20, kb))
                return usage_error(role, "--peer-queue-kb needs a number from 16 to 1048576");
            // Given in KiB and kept in bytes: 16 becomes 16384, and the largest value, 1048576,
            // becomes 1073741824.
            options.server.transport.queued_bytes_per_peer = static_cast<std::size_t>(kb) * 1024;
        } else if (a == "--idle-limit") {
            int seconds = 0;
            if (!value(v) || !parse_int(v, 60, 86400, seconds))
                return usage_error(role, "--idle-limit needs a number of seconds from 60 to 86400");
            options.server.idle_limit = seconds;
        } else if (a == "--stats-every") {
            int seconds = 0;
            if (!value(v) || !parse_int(v, 0, 86400, seconds))
                return usage_error(role, "--stats-every needs a number of seconds from 0 to 86400");
            options.server.stats_every = seconds;
        } else {
            return usage_error(role, "unknown option '" + a + "'");
        }
    }

    Scheduler scheduler;
    Loc loc;
    HttpClient http(scheduler);
    // Built from the three objects above, so it is declared after them and destroyed before them.
    Net net(scheduler, loc, http, rules_catalogue(), table_rank_rules(), options);
    // Set before serve, so that lines logged while it starts are printed too.
    net.set_log([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    // An empty text means success.
    const std::string err = net.serve(port);
    if (!err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    const auto& limits = options.server.transport;
    std::fprintf(stderr,
                 "SERVER: à escuta na porta %d (até %d ligações, %zu por endereço, %zu pendentes por endereço), "
                 "contas em %s\n",
                 net.listening_port(), Net::SERVER_MAX_CLIENTS, limits.peers_per_address, limits.pending_per_address,
                 options.server.accounts_url.c_str());
    std::fflush(stderr);

    // Must be constructed before the SIGTERM handler is set below, since its constructor installs
    // one of its own. SIGINT keeps the loop's handler and so ends the loop without a drain.
    RunLoop loop(scheduler);
    g_term.store(false);
    g_figures.store(false);
    std::signal(SIGTERM, on_term);  // in place of the loop's own: a drain rather than a stop
    std::signal(SIGUSR1, on_figures);
    // Negative until a drain begins, then the scheduler time at which it is cut off.
    double deadline = -1;
    loop.run([&](int wait_ms) { wait_for_network(net.transport(), http, wait_ms); },
             [&] {
                 RelayServer* server = net.server();
                 if (!server) return true;
                 if (g_figures.exchange(false)) server->log_figures();
                 // The deadline also marks that the drain has begun, so a second SIGTERM neither
                 // restarts nor extends it. If stop_within were 5 and the drain began at 100.0,
                 // the loop would end at 105.0, or sooner once the server reports that it has
                 // stopped.
                 if (g_term.load() && deadline < 0) {
                     server->begin_stop();
                     deadline = scheduler.now() + server->options().stop_within;
                 }
                 return deadline >= 0 && (server->stopped() || scheduler.now() >= deadline);
             });
    std::signal(SIGUSR1, SIG_DFL);
    // Printed only when a drain ran out of time; after SIGINT the server is not stopping, so
    // nothing is said.
    if (RelayServer* server = net.server(); server && server->stopping() && !server->stopped())
        std::fprintf(stderr, "SERVER: %zu ligações ainda abertas ao fim de %.0f s — fechadas\n",
                     net.transport().peer_count(), server->options().stop_within);
    net.leave();
    std::fputs("SERVER: parado\n", stderr);
    return 0;
}

}  // namespace zatra::app
