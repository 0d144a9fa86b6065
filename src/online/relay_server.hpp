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

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zatra {

// Two of a player's own turns and the opponent's two turns around them, each at its full
// length (turn time plus the whole overtime bank): longer than any player who still plays
// stays silent.
double default_idle_limit();

struct RelayServerOptions {
    std::string accounts_url = "http://127.0.0.1:8090";
    double match_any_after = 15.0;  // seconds before leagues stop mattering
    double pass_interval = 0.5;     // seconds between matchmaking passes
    double http_timeout = 10.0;

    // What one address may hold: enough for a household or a carrier's shared address, far
    // from the 512 slots; a stalled peer (not reading) is cut off at 256 KB waiting for it.
    TransportLimits transport{16, 4, 5000, 256 * 1024};
    // Packets the server refuses (undecodable, not for it, over a limit): a few log lines per
    // address per window (then one line saying how many were left out), and a peer refused
    // this often within one window is disconnected.
    int log_lines_per_address = 5;
    int refusals_to_drop = 20;
    double refusal_window = 10.0;
    // Queue requests one peer may make per window (a device makes one per connection).
    int queue_requests_per_window = 5;
    double queue_window = 10.0;
    // How long an account-service answer about a token's session is reused.
    double check_cache_seconds = 10.0;
    // The version record is asked for at start and again this often (seconds); queue
    // requests are checked against the last one that came.
    double version_refresh = 60.0;
    // Seconds between lines of figures in the log (0: only when asked).
    double stats_every = 60.0;
    // How long stopping may take: peers told and gone, writes to the account service done.
    double stop_within = 5.0;
    // A paired peer that sends no match message for this long counts as having left.
    double idle_limit = default_idle_limit();
    // A paired player whose connection drops keeps its seat this long (0: it leaves at once).
    double seat_kept_for = 60.0;
    // Player 1's relayed records of one match kept for a returning seat (beyond: not kept, and
    // a seat that drops later cannot be taken again).
    std::size_t log_records = 20000;
    std::size_t log_bytes = 4u << 20;
};

class RelayServer {
public:
    using LogFn = std::function<void(const std::string&)>;

    RelayServer(Scheduler& scheduler, EnetTransport& transport, HttpClient& http, Catalogue catalogue, RankRules ranks,
                RelayServerOptions options, LogFn log);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // A packet from a peer, as it came off the wire.
    void on_packet(int peer, const std::uint8_t* data, std::size_t size);
    // A decoded call from a peer (already checked against the call table).
    void on_call(int peer, const rpc::Call& call);
    void on_disconnected(int peer);

    // Tests choose the seeds; otherwise they come from the secure source.
    void set_seed_source(std::function<std::int64_t()> fn) { seed_source_ = std::move(fn); }

    // What tests look at.
    std::vector<int> queued_peers() const;
    std::optional<int> partner_of(int peer) const;
    bool in_ranked_match(int peer) const;
    // The player number whose seat is kept for its return in that peer's match (0: none).
    int away_seat(int peer) const;
    std::size_t checks_in_flight() const;
    const RelayServerOptions& options() const { return options_; }
    // Messages forwarded between partners since start.
    std::uint64_t relayed_count() const { return relayed_; }

    // Logs a line of figures: peers, matches, queue, messages per second since the last line.
    void log_figures();
    // Stops taking work: every connected peer is told the server is stopping (and a peer that
    // sends anything later is told again), the queue and matches end without results.
    void begin_stop();
    bool stopping() const { return stopping_; }
    // Stopping and nothing left: no peer connected, no write to the account service under way.
    bool stopped() const;

private:
    // A waiting player: what pairing compares, and the completed player info record, encoded
    // (a tree of it costs several times more) until the pair's configuration is built.
    struct QueueEntry {
        int peer = 0;
        std::int64_t since = 0;
        std::int64_t league = 0;
        std::int64_t account_id = 0;  // ranked only
        bool ranked = false;
        std::vector<std::uint8_t> info;
    };
    struct RankedMatch {
        int peers[3] = {0, 0, 0};  // by player number
        Json acc[3];
        bool reported[3] = {false, false, false};
        int report_winner[3] = {0, 0, 0};
        std::string report_checksum[3];
        bool done = false;
    };

    // Log lines about one address's refusals in the current window.
    struct AddressLog {
        std::int64_t window_start = 0;
        int logged = 0;
        int unlogged = 0;
    };
    struct Cached {
        Json result;
        std::int64_t until = 0;
    };
    // A running match of a pair: what a returning seat needs to play its way back in. The
    // relayed records are kept as they came, never read.
    struct LiveMatch {
        std::int64_t id = 0;
        std::vector<std::uint8_t> config;  // encoded: a tree of it costs several times more
        int peers[3] = {0, 0, 0};          // by player number
        // SHA-256 of each seat's secret in hex, by player number less one: kept in place, not
        // in two more heap blocks per match.
        std::array<char, 64> seat_hash[2] = {};
        // The records back to back as they came on the wire, and where each one ends.
        std::string log;
        std::vector<std::uint32_t> log_ends;
        bool log_full = false;
        bool over = false;  // a device saw the game over: nothing to come back to
        int away = 0;       // the seat kept for its player's return
        std::int64_t away_until = 0;
        std::shared_ptr<RankedMatch> ranked;  // ranked only
    };
    // Everything the server keeps about one peer, in one record: its refusals and queue
    // requests in the current windows, when it last sent a match message, the queue check it
    // waits on (replacing or resetting it cancels the check) and its match. A peer whose seat
    // is kept keeps its record until the seat is taken again or given up.
    struct Peer {
        std::int64_t refusal_window_start = 0;
        std::int64_t queue_window_start = 0;
        std::int64_t last_match_message = 0;
        int refusals = 0;
        int queue_requests = 0;
        int pid = 0;  // its player number in its match
        std::shared_ptr<LiveMatch> live;
        std::unique_ptr<Lifetime> check;
    };
    struct CheckWaiter;
    using Waiters = std::list<CheckWaiter*>;

    Task<void> handle_queue(int peer, Json info, Lifetime* lifetime);
    Task<Json> internal(std::string method, std::string path, Json body, Lifetime* lifetime);
    // A GET to the account service whose answer is shared by every asker of the same key
    // while it is under way, and reused for check_cache_seconds after.
    Task<Json> shared_check(std::string key, std::string path, Lifetime* lifetime);
    Task<void> fetch_check(std::string key, std::string path);
    void remember(const std::string& key, const Json& result);
    void forget_account(std::int64_t account_id);
    Peer& state_of(int peer);
    Peer* find_peer(int peer);
    const Peer* find_peer(int peer) const;
    // The peer's record goes once nothing about it is left to keep.
    void forget_if_gone(int peer);
    void refuse(int peer, const std::string& why);
    bool may_log(int peer, bool cut);
    void report_unlogged(const std::string& address, const AddressLog& a);
    void close_log_windows();
    bool take_queue_request(int peer);
    void check_idle();
    // Disconnects a peer as if it had left; `budgeted` lines count against its address's.
    void cut_off(int peer, const std::string& why, bool budgeted);
    void handle_relay(int peer, const std::string& kind, const Json& payload);
    // A relay call in the shape devices send it, forwarded without decoding its payload;
    // false when the packet has another shape (the general path then judges it).
    bool relay_as_is(int peer, const std::uint8_t* data, std::size_t size);
    // Takes an encoded payload of a request, an apply or a reject from a peer: the partner it
    // goes to (0: it goes nowhere).
    int relay_payload(int peer, std::string_view kind, const std::uint8_t* payload, std::size_t size);
    bool send_relayed(int peer, std::string_view kind, const std::uint8_t* payload, std::size_t size);
    void stats_tick();
    void refresh_version();
    Task<void> fetch_version();
    Task<std::string> min_version(Lifetime* lifetime);
    void handle_report(int peer, std::int64_t winner, const std::string& checksum);
    void enqueue(int peer, Json info);
    void drop(int peer);
    // The peer's connection dropped mid-match: keep its seat; false when there is none to keep.
    bool keep_seat(int peer);
    void handle_rejoin(int peer, const Json& proof);
    void refuse_rejoin(int peer);
    void expire_seats();
    void reseat(LiveMatch& m, int pid, int peer);
    void matchmaking_pass();
    void pair(const QueueEntry& a, const QueueEntry& b);
    void finish_ranked(RankedMatch& m, int winner);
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
    std::unordered_map<int, Peer> peers_;
    std::map<std::int64_t, std::shared_ptr<LiveMatch>> live_by_id_;
    std::int64_t next_match_id_ = 1;
    ScopedTimer pass_timer_;
    std::map<std::string, AddressLog> address_log_;
    std::map<std::string, Cached> cache_;
    std::map<std::string, std::shared_ptr<Waiters>> waiting_;  // checks under way, by key
    // The version record's minimum, once one answer (or failure) came; asked for on a timer.
    std::string min_version_ = "0.0.0";
    bool version_known_ = false;
    bool version_asked_ = false;
    ScopedTimer version_timer_;
    std::shared_ptr<Waiters> version_waiters_;
    // Figures for the log.
    std::uint64_t relayed_ = 0;
    std::uint64_t relayed_reported_ = 0;
    std::int64_t reported_at_ = 0;
    ScopedTimer stats_timer_;
    bool stopping_ = false;
    std::vector<std::uint8_t> out_;  // a packet being built to be sent again, reused
    ScopedConnection overflow_;
    ScopedConnection connected_;
    Lifetime lifetime_;  // fire-and-forget writes and shared checks to the account service
};

}  // namespace zatra
