// zatra --server: the matchmaking and relay server, headless. One thread: the loop waits on
// the network for a few milliseconds at a time, then runs the scheduler's frame (timers, the
// matchmaking pass, HTTP replies of the account service).
#include "app/headless/commands.hpp"
#include "app/headless/run_loop.hpp"
#include "core/loc.hpp"
#include "online/http_client.hpp"
#include "online/net.hpp"
#include "online/rules_port.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zatra::app {

namespace {
bool valid_accounts_url(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return url.size() > 8 && url.size() < 512;
}
}  // namespace

int run_server(const Args& args) {
    const std::string role = "zatra --server";
    NetOptions options;
    int port = Net::SERVER_PORT;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else {
            return usage_error(role, "unknown option '" + a + "'");
        }
    }

    Scheduler scheduler;
    Loc loc;
    HttpClient http(scheduler);
    Net net(scheduler, loc, http, rules_catalogue(), table_rank_rules(), options);
    net.set_log([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    const std::string err = net.serve(port);
    if (!err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::fprintf(stderr, "SERVER: à escuta na porta %d (até %d ligações), contas em %s\n", net.listening_port(),
                 Net::SERVER_MAX_CLIENTS, options.server.accounts_url.c_str());
    std::fflush(stderr);

    RunLoop loop(scheduler);
    loop.run([&](int wait_ms) { net.transport().poll(wait_ms); }, [] { return false; });
    net.leave();
    std::fputs("SERVER: parado\n", stderr);
    return 0;
}

}  // namespace zatra::app
