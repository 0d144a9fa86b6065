#pragma once
// The frame loop of the headless network roles: sleeps until the network has something or
// the next timer is due (at most MAX_WAIT_MS), then runs one scheduler frame with the real
// time that passed. Stops on SIGINT or SIGTERM, or when the caller's `done` says so.
#include "engine/scheduler.hpp"

#include <functional>
#include <string>

namespace zatra {
class EnetTransport;
class HttpClient;
}  // namespace zatra

namespace zatra::app {

class RunLoop {
public:
    explicit RunLoop(Scheduler& scheduler);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The longest sleep between frames: the transport's own resends and pings are sent only
    // when it is serviced.
    static constexpr int MAX_WAIT_MS = 50;

    // `wait_net(ms)` handles network events, waiting up to ms for the first one.
    void run(const std::function<void(int)>& wait_net, const std::function<bool()>& done);
    // How long the loop may sleep now: until the next timer, at most MAX_WAIT_MS.
    int wait_budget_ms() const;
    // A stop was asked for by a signal.
    static bool interrupted();

private:
    Scheduler& scheduler_;
};

// Waits up to ms for the transport's socket or the HTTP client's transfers, and handles what
// the transport got; with neither open it just sleeps.
void wait_for_network(EnetTransport& transport, HttpClient& http, int ms);

// A port from 1 to 65535 (0 as well when allow_zero).
bool parse_port(const std::string& text, int& out, bool allow_zero);
// A whole number from lo to hi.
bool parse_int(const std::string& text, int lo, int hi, int& out);
bool valid_ipv4_text(const std::string& text);
// "ADDR" or "ADDR:PORT"; the port stays as given when there is none.
bool split_address(const std::string& text, std::string& addr, int& port);

}  // namespace zatra::app
