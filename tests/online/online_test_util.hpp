#pragma once
// Helpers for the online tests: pumping a manual scheduler until something happens on
// loopback, a raw peer that speaks the wire format directly, and a stand-in for the internal
// account service.
#include "engine/scheduler.hpp"
#include "online/enet_transport.hpp"
#include "online/rpc.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zatra::testing {

// Runs frames (without moving the manual clock) until pred holds or about `limit` seconds
// of real time went by; returns pred(). A bound on waiting, not a speed check.
inline bool pump_until(Scheduler& s, const std::function<bool()>& pred, double limit = 10.0,
                       const std::function<void()>& extra = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        s.update(0.0);
        if (extra) extra();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs frames for a little real time, for checking that something does NOT happen.
inline void pump_for(Scheduler& s, double seconds, const std::function<void()>& extra = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        s.update(0.0);
        if (extra) extra();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A client that sends whatever bytes a test wants and records the calls it receives.
struct RawPeer {
    EnetTransport t;
    std::vector<rpc::Call> got;
    bool up = false;
    bool down = false;
    bool paused = false;  // a peer that stopped reading: poll() does nothing
    RawPeer() {
        t.connected.connect([this](int) { up = true; });
        t.disconnected.connect([this](int) { down = true; });
        t.connect_failed.connect([this] { down = true; });
        t.received.connect([this](int, const std::uint8_t* d, std::size_t n) {
            if (auto c = rpc::decode(d, n)) got.push_back(*c);
        });
    }
    // `from` is the loopback address to send from (127.0.0.1 when empty).
    bool connect(int port, std::size_t max_packet = 1 << 20, const std::string& from = {}) {
        return t.connect("127.0.0.1", port, max_packet, 2000, from);
    }
    void poll() {
        if (!paused) t.poll(0);
    }
    void call(std::string_view name, Json args) {
        t.send(1, rpc::encode(name, std::move(args)));
        t.flush();
    }
    void raw(const std::vector<std::uint8_t>& bytes) {
        t.send(1, bytes);
        t.flush();
    }
    // The calls received with this name, in order.
    std::vector<rpc::Call> named(const std::string& name) const {
        std::vector<rpc::Call> out;
        for (const auto& c : got)
            if (c.name == name) out.push_back(c);
        return out;
    }
};

// A stand-in for the internal account endpoints, on a loopback port of its own thread.
class FakeAccounts {
public:
    struct Hit {
        std::string method, path, body;
    };
    std::string min_version = "0.0.0";
    std::map<std::string, Json> sessions;  // token -> account record
    std::atomic<int> session_delay_ms{0};

    FakeAccounts() {
        srv_.Get("/api/version", [this](const httplib::Request& rq, httplib::Response& rs) {
            record(rq);
            rs.set_content(Json{{"latest", "9.9.9"}, {"min", min_version}}.dump(), "application/json");
        });
        srv_.Get("/internal/session", [this](const httplib::Request& rq, httplib::Response& rs) {
            record(rq);
            const int delay = session_delay_ms.load();
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::lock_guard<std::mutex> l(mu_);
            auto it = sessions.find(rq.get_param_value("token"));
            if (it == sessions.end()) {
                rs.status = 401;
                rs.set_content("{\"error\":\"no\"}", "application/json");
                return;
            }
            rs.set_content(it->second.dump(), "application/json");
        });
        auto ok = [this](const httplib::Request& rq, httplib::Response& rs) {
            record(rq);
            rs.set_content("{\"ok\":true}", "application/json");
        };
        srv_.Post("/internal/rank", ok);
        srv_.Post("/internal/match", ok);
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeAccounts() {
        srv_.stop();
        if (thread_.joinable()) thread_.join();
    }
    void add_session(const std::string& token, Json account) {
        std::lock_guard<std::mutex> l(mu_);
        sessions[token] = std::move(account);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Hit> hits(const std::string& path) {
        std::lock_guard<std::mutex> l(mu_);
        std::vector<Hit> out;
        for (const auto& h : hits_)
            if (h.path == path) out.push_back(h);
        return out;
    }

private:
    void record(const httplib::Request& rq) {
        std::lock_guard<std::mutex> l(mu_);
        hits_.push_back({rq.method, rq.path, rq.body});
    }
    httplib::Server srv_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;
    std::vector<Hit> hits_;
};

}  // namespace zatra::testing
