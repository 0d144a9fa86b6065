#pragma once
// Net: two devices playing one match, over a local network or through the matchmaking
// server, and the server role itself. The device of player 1 judges every action; the
// other device asks, and both apply the accepted actions in the same order.
#include "core/loc.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "online/discovery.hpp"
#include "online/enet_transport.hpp"
#include "online/http_client.hpp"
#include "online/match_setup.hpp"
#include "online/rejoin_file.hpp"
#include "online/relay_server.hpp"
#include "online/rpc.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

// What Net needs from the match rules and the profile of this device.
class NetMatchPort {
public:
    virtual ~NetMatchPort() = default;
    // The player info record without `ranked` and `token`.
    virtual Json player_info() = 0;
    // The account session token, empty when logged out.
    virtual std::string session_token() = 0;
    // Store the configuration for the match screen and mark the match online (not vs AI),
    // played on this device by local_player.
    virtual void begin_match(const Json& config, int local_player) = 0;
    virtual void set_online(bool online) = 0;
    // An end of turn is being resolved.
    virtual bool is_busy() = 0;
    // Applies one action record by the rule operations; empty text when accepted.
    virtual std::string apply(const Json& action) = 0;
    virtual std::string checksum() = 0;
    // The binding rank points from the server: store and save.
    virtual void set_rank_points(int points) = 0;

    // How the devices of the match met ("room" or "relay"), told before begin_match.
    virtual void set_match_mode(const std::string& /*mode*/) {}
    // A device back in a running match: begin it again from its configuration, without
    // pauses, while the action log is played into it; end_catch_up() gives the pauses back.
    virtual void restart_match(const Json& config, int local_player) { begin_match(config, local_player); }
    virtual void end_catch_up() {}
    // The turn timer stands still while the opponent is away.
    virtual void set_timer_paused(bool /*paused*/) {}
    // Keeps a desync report (the action log so far and both checksums; the port adds the
    // state it sums up) next to the replays; the file written, empty when none.
    virtual std::string write_desync_report(const Json& /*report*/) { return {}; }
};

// What the player is told when the two devices stopped agreeing.
struct DesyncNotice {
    int index = 0;  // the action after which the checksums differ
    std::string host_checksum;
    std::string client_checksum;
    std::string report_file;  // this device's report, empty if it could not be written
    std::string message;      // in the current language
};

struct Room {
    std::string name;
    std::string host;
    int port = 0;
    std::int64_t seen = 0;
};

struct NetOptions {
    int game_port = 24680;
    int discovery_port = 24681;
    int server_port = 24690;
    std::string broadcast_address = "255.255.255.255";
    // Where a hosted room, the room listener and the server role listen.
    std::string host_bind_address = "0.0.0.0";
    std::string discovery_bind_address = "0.0.0.0";
    std::string server_bind_address = "0.0.0.0";
    int connect_timeout_ms = 5000;
    // A hosted room announces itself; tools that must never broadcast turn this off.
    bool announce = true;
    RelayServerOptions server;
};

class Net {
public:
    enum class Role { NONE, HOST, CLIENT, SERVER };

    static constexpr int GAME_PORT = 24680;
    static constexpr int DISCOVERY_PORT = 24681;
    static constexpr int SERVER_PORT = 24690;
    static constexpr int PROTOCOL = rpc::PROTOCOL;
    // A player whose connection dropped may take its seat again for this long.
    static constexpr double RECONNECT_WINDOW = 60.0;
    static constexpr double RECONNECT_RETRY = 2.0;
    // A peer that connects to a room whose player is away must prove its seat this quickly.
    static constexpr double REJOIN_PROOF_TIME = 5.0;
    static constexpr double BROADCAST_INTERVAL = 1.0;
    static constexpr double ROOM_TIMEOUT = 4.0;
    static constexpr int SERVER_MAX_CLIENTS = 512;
    static constexpr double MATCH_ANY_AFTER = 15.0;
    static constexpr const char* DEFAULT_SERVER = "127.0.0.1";
    // The most actions a client keeps waiting; more means a broken or hostile host.
    static constexpr std::size_t MAX_INBOX = 256;
    static constexpr std::size_t MAX_ROOMS = 64;

    Net(Scheduler& scheduler, Loc& loc, HttpClient& http, Catalogue catalogue, RankRules ranks,
        NetOptions options = {});
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    void set_match_port(NetMatchPort* port) { port_ = port; }
    NetOptions& options() { return options_; }
    // Where the server role and warnings log (standard error unless set).
    void set_log(std::function<void(const std::string&)> fn) { log_ = std::move(fn); }

    std::string host(const std::string& name);
    std::string join(const std::string& ip);
    std::string find_match(const std::string& address, bool ranked = false);
    std::string serve(int port = SERVER_PORT);
    void leave();
    // Takes the seat a closed or crashed program of this device held (the record of its rejoin
    // file); empty when the attempt started, else the reason.
    std::string rejoin(const RejoinRecord& record);
    void start_discovery();
    void stop_discovery();
    std::string submit(const Json& action);

    std::vector<std::string> local_ips() const;
    bool is_authority() const { return role == Role::HOST; }
    // A goodbye said and not yet acknowledged: the session is still open for it.
    bool closing() const { return closing_; }
    int local_player() const { return role == Role::CLIENT ? 2 : 1; }
    std::string opponent_name() const;
    std::string state_checksum() const { return port_ ? port_->checksum() : std::string(); }

    // The match ended on this device (GameManager's game_over).
    void on_game_over(int winner);

    // The opponent's connection dropped and its seat is kept (the turn timer stands still).
    bool waiting_for_opponent() const { return away_; }
    // This device lost its session during a match and tries to take its seat again.
    bool reconnecting() const { return reconnecting_; }
    // This device is back and plays the action log into a fresh match.
    bool catching_up() const { return catching_up_; }
    // The running match was taken back after this program started again: it began from its
    // log here, and a screen opened on it must not start it afresh.
    bool back_after_restart() const { return back_after_restart_; }
    // Nobody may act: a player is away or a device is catching up.
    bool play_paused() const { return away_ || reconnecting_ || catching_up_; }
    // Whole seconds left of the reconnect window (0 when none runs).
    int reconnect_seconds_left() const;
    // Actions of the running match so far.
    std::size_t action_count() const { return history_.size(); }
    bool desynced() const { return desync_reported_; }
    // Where this device keeps what it needs to take its seat again after a restart (none
    // when empty), and the record there when a seat can still be taken.
    void set_rejoin_file(std::filesystem::path path) { rejoin_file_ = RejoinFile(std::move(path)); }
    RejoinFile& rejoin_file() { return rejoin_file_; }
    std::optional<RejoinRecord> rejoin_offer() const { return rejoin_file_.read_fresh(RECONNECT_WINDOW); }
    // Drops the session as a broken network would, without leaving (tests and tools).
    void cut_connection();

    // One frame of work: the transport, announcements, the room list, the client inbox.
    void update(double dt);

    // The port a hosted room or the server role actually listens on.
    int listening_port() const { return transport_.is_listening() ? transport_.local_port() : 0; }
    std::size_t inbox_size() const { return inbox_.size(); }
    int opponent_peer() const { return opponent_; }
    RelayServer* server() { return server_.get(); }
    EnetTransport& transport() { return transport_; }

    Role role = Role::NONE;
    bool in_match = false;
    std::string room_name;
    std::string status;
    bool relay = false;
    std::map<std::string, Room> rooms;
    Json match_config;

    Signal<> rooms_changed;
    Signal<const std::string&> status_changed;
    Signal<> match_ready;
    Signal<const std::string&> action_rejected;
    Signal<> opponent_left;
    Signal<> connection_failed;
    Signal<int> rank_updated;
    // An action record was just applied on this device (host or client) with this result;
    // for the bot and for tests that compare both devices after every action.
    Signal<const Json&, const std::string&> action_applied;
    // The devices no longer agree: the notice the match screen shows.
    Signal<const DesyncNotice&> desync_detected;
    // The opponent is away: whole seconds left, when it starts and as they pass.
    Signal<int> opponent_waiting;
    Signal<> opponent_returned;
    // This device lost its session mid-match: whole seconds left to get back.
    Signal<int> reconnect_waiting;
    // This device is back in its match and has caught up: the screen builds the board anew.
    Signal<> resynced;

private:
    void set_status(const std::string& text);
    void log(const std::string& line);
    Json my_info();
    void begin_match(const Json& config);
    void send(int peer, std::string_view call, Json args);
    void send_kind(const std::string& kind, const Json& payload);
    void handle_request(Json action);
    std::string apply(const Json& action);
    void process_inbox();
    void read_rooms();

    void on_connected(int peer);
    void on_disconnected(int peer);
    void on_connect_failed();
    void on_packet(int peer, const std::uint8_t* data, std::size_t size);
    void on_call(int peer, const rpc::Call& call);
    void server_side_gone();
    // A client that hears the match is over plays the host's actions it holds out first.
    bool end_after_inbox(std::function<void()> end);
    void finish_played_end();
    void close_session();

    struct LoggedAction {
        Json action;
        std::string host_sum;  // the host's checksum after it, once known
        std::string own_sum;
    };
    void host_accepted(const Json& action);
    void flush_pending_sum();
    void queue_check(std::int64_t n, const std::string& host_sum);
    void settle_checks();
    void on_desync(std::int64_t n, const std::string& host_sum, const std::string& client_sum, bool tell_host);
    Json desync_report(std::int64_t n, const std::string& host_sum, const std::string& client_sum) const;
    void hand_seat(int peer);
    void start_away(double seconds);
    void end_away();
    void update_waits();
    void start_reconnecting();
    void try_reconnect();
    void give_up_reconnecting();
    void handle_rejoin(int peer, const Json& proof);
    void send_resync(int peer);
    void begin_catch_up(const Json& info);
    void finish_catch_up();
    void save_rejoin();
    void refresh_rejoin();
    void drop_rejoin();

    Scheduler& scheduler_;
    Loc& loc_;
    HttpClient& http_;
    Catalogue catalogue_;
    RankRules ranks_;
    NetOptions options_;
    NetMatchPort* port_ = nullptr;
    std::function<void(const std::string&)> log_;

    EnetTransport transport_;
    UdpAnnouncer announcer_;
    UdpListener discovery_;
    std::unique_ptr<RelayServer> server_;
    int opponent_ = 0;
    std::deque<Json> inbox_;
    std::function<void()> end_after_inbox_;  // what ends the match once the inbox is played
    double end_after_inbox_by_ = 0.0;
    double broadcast_countdown_ = 0.0;
    bool ranked_wish_ = false;
    bool closing_ = false;  // left: the session closes once the goodbye is acknowledged
    int closing_peer_ = 0;
    double closing_until_ = 0.0;
    static constexpr double GOODBYE_WAIT = 1.0;  // seconds a goodbye may take to be acknowledged

    std::vector<LoggedAction> history_;
    std::int64_t pending_sum_ = -1;                            // host: the end of turn whose checksum is still to come
    std::deque<std::pair<std::int64_t, std::string>> checks_;  // client: host sums to compare
    bool desync_reported_ = false;
    // The seat: what this device shows to take it again, and (host) the hash it expects.
    std::string seat_secret_;
    std::int64_t seat_match_ = 0;
    std::string seat_hash_;
    std::string address_;  // where this device connected, for getting back
    int address_port_ = 0;
    bool away_ = false;
    bool reconnecting_ = false;
    bool catching_up_ = false;
    double deadline_ = 0.0;  // scheduler time the reconnect window ends
    int shown_seconds_ = -1;
    double next_attempt_ = 0.0;
    int candidate_ = 0;  // a peer that may be the away player coming back
    double candidate_since_ = 0.0;
    std::int64_t catch_up_expected_ = 0;
    std::int64_t caught_up_ = 0;
    std::deque<Json> held_requests_;  // requests that came while catching up
    RejoinFile rejoin_file_;
    RejoinRecord rejoin_record_;
    bool rejoin_saved_ = false;
    bool restarted_ = false;  // back after a restart: the match is new to this program
    bool back_after_restart_ = false;
    Connections connections_;
};

}  // namespace zatra
