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
#include "online/relay_server.hpp"
#include "online/rpc.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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
    static constexpr int PROTOCOL = 1;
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
    void start_discovery();
    void stop_discovery();
    std::string submit(const Json& action);

    std::vector<std::string> local_ips() const;
    bool is_authority() const { return role == Role::HOST; }
    int local_player() const { return role == Role::CLIENT ? 2 : 1; }
    std::string opponent_name() const;
    std::string state_checksum() const { return port_ ? port_->checksum() : std::string(); }

    // The match ended on this device (GameManager's game_over).
    void on_game_over(int winner);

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
    double broadcast_countdown_ = 0.0;
    bool ranked_wish_ = false;
    Connections connections_;
};

}  // namespace zatra
