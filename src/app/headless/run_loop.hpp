#pragma once
// The frame loop of the headless network roles: waits on the network a few milliseconds at a
// time, then runs one scheduler frame with the real time that passed. Stops on SIGINT or
// SIGTERM, or when the caller's `done` says so.
#include "engine/scheduler.hpp"

#include <functional>
#include <string>

namespace zatra::app {

class RunLoop {
public:
    explicit RunLoop(Scheduler& scheduler);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // `wait_net(ms)` handles network events, waiting up to ms for the first one.
    void run(const std::function<void(int)>& wait_net, const std::function<bool()>& done);
    // A stop was asked for by a signal.
    static bool interrupted();

private:
    Scheduler& scheduler_;
};

// A port from 1 to 65535 (0 as well when allow_zero).
bool parse_port(const std::string& text, int& out, bool allow_zero);
// A whole number from lo to hi.
bool parse_int(const std::string& text, int lo, int hi, int& out);
bool valid_ipv4_text(const std::string& text);
// "ADDR" or "ADDR:PORT"; the port stays as given when there is none.
bool split_address(const std::string& text, std::string& addr, int& port);

}  // namespace zatra::app
