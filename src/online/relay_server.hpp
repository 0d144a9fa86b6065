#pragma once
// The matchmaking and relay server role: checks queue requests (version, and the account
// session for ranked play), pairs waiting players by league, sends both their match
// configuration, forwards the actions of a pair between its two devices and settles ranked
// results through the internal account service. All state is in memory.
#include "engine/scheduler.hpp"
#include "engine/task.hpp"
#include "online/enet_transport.hpp"
#include "online/http_client.hpp"
#include "online/match_setup.hpp"
#include "online/rpc.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

struct RelayServerOptions {
    std::string accounts_url = "http://127.0.0.1:8090";
    double match_any_after = 15.0;  // seconds before leagues stop mattering
    double pass_interval = 0.5;     // seconds between matchmaking passes
    double http_timeout = 10.0;
};

class RelayServer {
public:
    using LogFn = std::function<void(const std::string&)>;

    RelayServer(Scheduler& scheduler, EnetTransport& transport, HttpClient& http, Catalogue catalogue, RankRules ranks,
                RelayServerOptions options, LogFn log);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // A decoded call from a peer (already checked against the call table).
    void on_call(int peer, const rpc::Call& call);
    void on_disconnected(int peer);

    // Tests choose the seeds; otherwise they come from the secure source.
    void set_seed_source(std::function<std::int64_t()> fn) { seed_source_ = std::move(fn); }

    // What tests look at.
    std::vector<int> queued_peers() const;
    std::optional<int> partner_of(int peer) const;
    bool in_ranked_match(int peer) const;
    std::size_t checks_in_flight() const;

private:
    struct QueueEntry {
        int peer = 0;
        Json info;
        std::int64_t since = 0;
    };
    struct RankedMatch {
        int peers[3] = {0, 0, 0};  // by player number
        Json acc[3];
        bool reported[3] = {false, false, false};
        int report_winner[3] = {0, 0, 0};
        std::string report_checksum[3];
        bool done = false;
    };

    Task<void> handle_queue(int peer, Json info, Lifetime* lifetime);
    Task<Json> internal(std::string method, std::string path, Json body, Lifetime* lifetime);
    void handle_relay(int peer, const std::string& kind, const Json& payload);
    void handle_report(int peer, std::int64_t winner, const std::string& checksum);
    void enqueue(int peer, Json info);
    void drop(int peer);
    void matchmaking_pass();
    void pair(const QueueEntry& a, const QueueEntry& b);
    void finish_ranked(const std::shared_ptr<RankedMatch>& m, int winner);
    void send(int peer, std::string_view call, Json args);
    void send_error(int peer, const std::string& text);
    int player_number(const RankedMatch& m, int peer) const;

    Scheduler& scheduler_;
    EnetTransport& transport_;
    HttpClient& http_;
    Catalogue catalogue_;
    RankRules ranks_;
    RelayServerOptions options_;
    LogFn log_;
    std::function<std::int64_t()> seed_source_;

    std::vector<QueueEntry> queue_;
    std::map<int, int> pairs_;
    std::map<int, int> pair_player_;  // peer -> its player number in its pair
    std::map<int, std::shared_ptr<RankedMatch>> ranked_;
    ScopedTimer pass_timer_;
    // Per peer, the queue check it is waiting on; replacing or erasing one cancels it.
    std::map<int, std::unique_ptr<Lifetime>> checks_;
    Lifetime lifetime_;  // fire-and-forget writes to the account service
};

}  // namespace zatra
