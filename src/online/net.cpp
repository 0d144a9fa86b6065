/*
 * Carries a two-player match over the network, from the first connection to the goodbye. One side
 * is the judge (role HOST): it applies actions at once, logs them in history_ and sends them on,
 * while the other side sends requests and plays the judge's records from inbox_. In a relayed
 * match both devices are clients of a server at peer 1, and the judge's role is handed out by that
 * server. update() runs once a frame: it polls the transport, counts down the waits, then plays
 * the inbox. A dropped link is mended by replaying the whole log from action 0. leave() resets
 * this state and comes before each new session.
 */
#include "online/net.hpp"

#include <arpa/inet.h>

#include "engine/crypto.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

namespace {
std::string strip(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// inet_pton returns 1 only for a complete dotted address, so "10.0.0" and host names are refused.
// find_match does not use this test, which is why a server may be given by name there.
bool valid_ipv4(const std::string& ip) {
    in_addr a{};
    return inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

// The replace handler puts a substitute character where a string holds invalid UTF-8; the
// library's default would throw, and this text goes into logs and broadcasts.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The action record alone, without the host's index and checksum around it.
Json bare_action(Json record) {
    if (record.is_object()) {
        record.erase("n");
        record.erase("sum");
    }
    return record;
}

// A checksum text a peer sent: short, printable.
std::string peer_sum(const Json& record) {
    // One branch is a temporary, so the conditional yields a copy, and the reference keeps that
    // copy alive until the function returns.
    const Json& v = record.is_object() && record.contains("sum") ? record["sum"] : Json();
    return v.is_string() ? clean_text(v.get<std::string>(), 512) : std::string();
}

// Gives -1 when the index is missing or not an integer. Callers take a negative index as "no
// index" and must test for it before using it on history_.
std::int64_t record_index(const Json& record) {
    const Json& v = record.is_object() && record.contains("n") ? record["n"] : Json();
    return v.is_number_integer() ? json_int(record, "n", -1) : -1;
}

// While catching up, the whole action log of a match may wait in the inbox.
constexpr std::size_t MAX_CATCH_UP = 40000;
}  // namespace

Net::Net(Scheduler& scheduler, Loc& loc, HttpClient& http, Catalogue catalogue, RankRules ranks, NetOptions options)
    : scheduler_(scheduler), loc_(loc), http_(http), catalogue_(std::move(catalogue)), ranks_(std::move(ranks)),
      options_(std::move(options)) {
    connections_ += transport_.connected.connect([this](int p) { on_connected(p); });
    connections_ += transport_.disconnected.connect([this](int p) { on_disconnected(p); });
    connections_ += transport_.connect_failed.connect([this] { on_connect_failed(); });
    connections_ +=
        transport_.received.connect([this](int p, const std::uint8_t* d, std::size_t n) { on_packet(p, d, n); });
    connections_ += scheduler_.frame.connect([this](double dt) { update(dt); });
}

Net::~Net() {
    // The signals are cut first, so that no frame or transport event can call into this object
    // while it is taken apart. The server goes next, because it was built on the transport that
    // closes last.
    connections_.clear();
    server_.reset();
    transport_.close();
}

void Net::set_status(const std::string& text) {
    status = text;
    status_changed.emit(status);
}

void Net::log(const std::string& line) {
    if (log_)
        log_(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

Json Net::my_info() {
    Json info = port_ ? port_->player_info() : Json::object();
    // A port that returns something other than an object is replaced here, since setting a key on
    // a string or an array would throw.
    if (!info.is_object()) info = Json::object();
    info["v"] = PROTOCOL;
    return info;
}

// --- operations -------------------------------------------------------------------------

std::string Net::host(const std::string& name) {
    // leave() may keep the transport open for a moment so that a goodbye can get through. The same
    // transport is needed again now, so close_session() ends that wait at once; the other
    // operations that open a session do the same.
    leave();
    close_session();
    // Two slots: the second lets a latecomer be turned away at once instead of timing out.
    if (!transport_.listen(options_.host_bind_address, options_.game_port, 2, rpc::MAX_PACKET))
        return loc_.tf("Não foi possível criar a sala (porta %d ocupada?).",
                       "Couldn't create the room (port %d in use?).", options_.game_port);
    role = Role::HOST;
    room_name = name;
    if (options_.announce) announcer_.open(options_.broadcast_address, options_.discovery_port);
    // Zero makes the next update() announce the room at once instead of after a full interval.
    broadcast_countdown_ = 0.0;
    set_status(loc_.t("Sala criada. À espera de adversário…", "Room created. Waiting for an opponent…"));
    return "";
}

std::string Net::join(const std::string& ip_in) {
    leave();
    close_session();
    const std::string ip = strip(ip_in);
    if (!valid_ipv4(ip)) return loc_.t("Endereço IP inválido.", "Invalid IP address.");
    if (!transport_.connect(ip, options_.game_port, rpc::MAX_PACKET, options_.connect_timeout_ms))
        return loc_.tf("Não foi possível ligar a %s.", "Couldn't connect to %s.", ip.c_str());
    role = Role::CLIENT;
    address_ = ip;
    address_port_ = options_.game_port;
    set_status(loc_.tf("A ligar a %s…", "Connecting to %s…", ip.c_str()));
    return "";
}

// An empty result means only that the connection attempt has begun. The queue request goes out
// later from on_connected, which reads ranked_wish_ and the session token at that point; a failure
// arrives through on_connect_failed.
std::string Net::find_match(const std::string& address_in, bool ranked) {
    leave();
    close_session();
    if (ranked && (!port_ || port_->session_token().empty()))
        return loc_.t("Inicia sessão para jogar ranked.", "Log in to play ranked.");
    ranked_wish_ = ranked;
    const std::string address = strip(address_in);
    if (address.empty()) return loc_.t("Endereço do servidor vazio.", "Empty server address.");
    if (!transport_.connect(address, options_.server_port, rpc::MAX_PACKET, options_.connect_timeout_ms)) {
        ranked_wish_ = false;
        return loc_.tf("Não foi possível ligar a %s.", "Couldn't connect to %s.", address.c_str());
    }
    role = Role::CLIENT;
    relay = true;
    address_ = address;
    address_port_ = options_.server_port;
    set_status(loc_.t("A ligar ao servidor…", "Connecting to the server…"));
    return "";
}

std::string Net::serve(int port) {
    leave();
    close_session();
    if (!transport_.listen(options_.server_bind_address, port, SERVER_MAX_CLIENTS, rpc::MAX_PACKET))
        return format_text("Porta %d ocupada.", port);
    // ENet never forwards between clients: every packet ends at this server.
    role = Role::SERVER;
    server_ = std::make_unique<RelayServer>(scheduler_, transport_, http_, catalogue_, ranks_, options_.server,
                                            [this](const std::string& l) { log(l); });
    return "";
}

// Returns this object to the state of no session, and is harmless when there is none. It emits no
// signal of its own: callers that end a match for a reason keep what they need from in_match and
// relay beforehand, then set the status and emit after it returns.
void Net::leave() {
    // Said before the session closes, so that the other side keeps no seat for this device.
    // The session closes once the other side has the goodbye (or after a moment): a goodbye
    // and a closing that reach the other side together lose the goodbye.
    bool said_goodbye = false;
    if (in_match && (role == Role::HOST || role == Role::CLIENT) && transport_.is_open() && !closing_) {
        // Only a room's host listens, and its opponent's peer number varies. Everyone else, the
        // judge of a relayed match included, has the other end at peer 1.
        const int peer = transport_.is_listening() ? opponent_ : 1;
        if (peer != 0 && transport_.is_connected(peer)) {
            send(peer, "_rpc_leave", Json::array());
            transport_.flush();
            said_goodbye = true;
            closing_peer_ = peer;
        }
    }
    server_.reset();
    if (said_goodbye) {
        // From here the event handlers ignore what arrives, until update() sees the goodbye
        // acknowledged, the peer gone or the time used up, and closes the transport.
        closing_ = true;
        closing_until_ = scheduler_.now() + GOODBYE_WAIT;
    } else {
        close_session();
    }
    announcer_.close();
    role = Role::NONE;
    in_match = false;
    inbox_.clear();
    end_after_inbox_ = nullptr;
    opponent_ = 0;
    relay = false;
    ranked_wish_ = false;
    history_.clear();
    pending_sum_ = -1;
    checks_.clear();
    desync_reported_ = false;
    if (in_match || !seat_secret_.empty()) drop_rejoin();
    restarted_ = back_after_restart_ = false;
    seat_secret_.clear();
    seat_match_ = 0;
    seat_hash_.clear();
    // Read before the flags are cleared on the next line, because the port's timer is released
    // only if one of these waits had stopped it.
    const bool was_paused = away_ || reconnecting_ || catching_up_;
    away_ = reconnecting_ = catching_up_ = false;
    shown_seconds_ = -1;
    candidate_ = 0;
    held_requests_.clear();
    if (port_) {
        if (was_paused) port_->set_timer_paused(false);
        port_->set_online(false);
    }
}

void Net::start_discovery() {
    if (discovery_.is_open()) return;
    if (!discovery_.open(options_.discovery_bind_address, options_.discovery_port))
        set_status(loc_.tf("Não foi possível procurar salas (porta %d ocupada).",
                           "Couldn't search for rooms (port %d in use).", options_.discovery_port));
}

void Net::stop_discovery() {
    discovery_.close();
    rooms.clear();
}

std::vector<std::string> Net::local_ips() const {
    std::vector<std::string> out;
    for (const auto& ip : ipv4_addresses()) {
        if (std::count(ip.begin(), ip.end(), '.') != 3) continue;
        if (ip.rfind("127.", 0) == 0 || ip.rfind("169.254.", 0) == 0) continue;
        if (ip.rfind("192.168.", 0) == 0 || ip.rfind("10.", 0) == 0 || ip.rfind("172.", 0) == 0) out.push_back(ip);
    }
    return out;
}

std::string Net::opponent_name() const {
    // The two player numbers add up to 3, so 3 - 1 gives 2 and 3 - 2 gives 1. Without a
    // configuration the lookup gives null and the name shows as "?".
    const Json n = config_side(match_config, "names", 3 - local_player());
    return n.is_string() ? n.get<std::string>() : "?";
}

// Returns an empty text when the action was taken, else the reason to show. For the judge that
// means applied; for a client it means only sent. The client's own match changes when the judge's
// record comes back through the inbox, and a refusal arrives later as action_rejected.
std::string Net::submit(const Json& action) {
    if ((role == Role::HOST || role == Role::CLIENT) && in_match && play_paused()) {
        if (away_)
            return loc_.tf("À espera que o adversário volte (%d s)", "Waiting for the opponent to reconnect (%d s)",
                           reconnect_seconds_left());
        return loc_.t("Espera um momento…", "Wait a moment…");
    }
    if (role == Role::HOST) {
        // The checksum still owed for the previous action has to be taken now, because after
        // apply() the state would no longer be the one that action left.
        flush_pending_sum();
        const std::string r = apply(action);
        if (r.empty()) host_accepted(action);
        return r;
    }
    if (role == Role::CLIENT) {
        if (port_ && port_->is_busy()) return loc_.t("Espera um momento…", "Wait a moment…");
        send_kind("request", action);
        return "";
    }
    return loc_.t("Sem ligação.", "Not connected.");
}

void Net::on_game_over(int winner) {
    // Comes before the relay test, so the saved seat goes in room matches too: a finished match is
    // not offered again after a restart.
    if (in_match) drop_rejoin();
    if (!relay || !in_match) return;
    // The match is over here: the server keeps no seat for this device from now on.
    send(1, "_rpc_relay", Json::array({"over", nullptr}));
    if (json_bool(match_config, "ranked")) send(1, "_rpc_report", Json::array({winner, state_checksum()}));
}

// --- sending --------------------------------------------------------------------------------

void Net::send(int peer, std::string_view call, Json args) {
    auto bytes = rpc::encode(call, std::move(args));
    // An empty encoding marks arguments the call does not accept; nothing is sent then, and the
    // log names the call.
    if (bytes.empty()) {
        log("Net: refused to send a malformed " + std::string(call));
        return;
    }
    transport_.send(peer, bytes);
}

// Hides the two routes from the callers. In relay mode each kind travels to the server inside one
// wrapper call; in a room it becomes a direct call, where a kind other than "request" and "apply"
// goes out as a reject. With no opponent connected, a host's message is dropped, and send_resync
// makes up for missed actions later.
void Net::send_kind(const std::string& kind, const Json& payload) {
    if (relay) {
        send(1, "_rpc_relay", Json::array({kind, payload}));
    } else if (kind == "request") {
        send(1, "_rpc_request", Json::array({payload}));
    } else if (opponent_ != 0) {
        send(opponent_, kind == "apply" ? "_rpc_apply" : "_rpc_reject", Json::array({payload}));
    }
}

// --- the match ------------------------------------------------------------------------------

void Net::begin_match(const Json& config) {
    in_match = true;
    // The log has to start empty on both devices, because an action's index is simply its place in
    // history_: the first action of a match is 0 on either side.
    inbox_.clear();
    history_.clear();
    pending_sum_ = -1;
    checks_.clear();
    desync_reported_ = false;
    match_config = config;
    if (port_) {
        port_->set_match_mode(relay ? "relay" : "room");
        port_->begin_match(config, local_player());
    }
    set_status(loc_.t("A começar a partida!", "Starting the match!"));
    match_ready.emit();
}

void Net::handle_request(Json action) {
    if (role != Role::HOST || !in_match || !action.is_object()) return;
    if (json_string(action, "t") == "desync") {
        // The other device found its state differs from this one's after action n.
        const std::int64_t n = record_index(action);
        // The index comes from the peer and is about to be used on history_. With 10 logged
        // actions, 0 to 9 pass and 10 is ignored.
        if (n < 0 || n >= static_cast<std::int64_t>(history_.size())) return;
        on_desync(n, history_[static_cast<std::size_t>(n)].own_sum, peer_sum(action), false);
        return;
    }
    if (catching_up_) {
        // Judged once this device has its match back.
        if (held_requests_.size() < MAX_INBOX) held_requests_.push_back(std::move(action));
        return;
    }
    if (play_paused()) {
        send_kind("reject", loc_.t("Espera um momento…", "Wait a moment…"));
        return;
    }
    flush_pending_sum();
    // Set whatever the request said, so a client cannot act for player 1 by naming that number
    // itself.
    action["pid"] = 2;  // the client can only ever act as player 2
    const std::string r = apply(action);
    if (r.empty())
        host_accepted(action);
    else
        send_kind("reject", r);
}

// Logs an action that apply() has just accepted and sends it on, with the log size before the
// insertion as its index. The record takes the host's own index and checksum, since bare_action
// removed those a request may have carried. When the opponent is away, the entry is still logged
// and reaches it through the resync.
void Net::host_accepted(const Json& action) {
    LoggedAction entry;
    entry.action = bare_action(action);
    const auto n = static_cast<std::int64_t>(history_.size());
    Json record = entry.action;
    record["n"] = n;
    // An end of turn settles only after its pauses; its checksum follows once it has.
    if (port_ && port_->is_busy()) {
        pending_sum_ = n;
    } else {
        entry.host_sum = entry.own_sum = state_checksum();
        record["sum"] = entry.host_sum;
    }
    history_.push_back(std::move(entry));
    if (opponent_ != 0) send_kind("apply", record);
}

// Sends the checksum that host_accepted could not take while the port was busy. If action 7 ends a
// turn, its record goes out without a sum, and a separate "sum" record with n = 7 follows once the
// port is idle. Only one index is remembered, so the callers that apply a new action flush first.
void Net::flush_pending_sum() {
    if (pending_sum_ < 0 || role != Role::HOST || (port_ && port_->is_busy())) return;
    const std::int64_t n = pending_sum_;
    pending_sum_ = -1;
    if (n >= static_cast<std::int64_t>(history_.size())) return;
    LoggedAction& entry = history_[static_cast<std::size_t>(n)];
    entry.host_sum = entry.own_sum = state_checksum();
    if (opponent_ != 0 && in_match) send_kind("apply", Json{{"t", "sum"}, {"n", n}, {"sum", entry.host_sum}});
}

// Entries without an index or a checksum are dropped, so an action sent before its turn settled
// creates no check until its "sum" record arrives.
void Net::queue_check(std::int64_t n, const std::string& host_sum) {
    if (n < 0 || host_sum.empty() || checks_.size() >= MAX_CATCH_UP) return;
    checks_.emplace_back(n, host_sum);
}

void Net::settle_checks() {
    // A checksum means something only once this device's own end of turn has settled too.
    while (!checks_.empty() && !(port_ && port_->is_busy())) {
        const auto [n, host_sum] = checks_.front();
        checks_.pop_front();
        // A checksum for an action this device never logged has no entry to compare with and is
        // skipped.
        if (n >= static_cast<std::int64_t>(history_.size())) continue;
        LoggedAction& entry = history_[static_cast<std::size_t>(n)];
        entry.host_sum = host_sum;
        entry.own_sum = state_checksum();
        if (entry.own_sum != host_sum) on_desync(n, host_sum, entry.own_sum, role == Role::CLIENT);
    }
}

Json Net::desync_report(std::int64_t n, const std::string& host_sum, const std::string& client_sum) const {
    Json actions = Json::array();
    // The index may lie past the log, because an action refused on this device is reported without
    // being logged. With 5 entries and n = 5, the report lists actions 0 to 4.
    const auto last = std::min<std::int64_t>(n, static_cast<std::int64_t>(history_.size()) - 1);
    for (std::int64_t i = 0; i <= last; ++i) {
        const LoggedAction& e = history_[static_cast<std::size_t>(i)];
        actions.push_back({{"n", i},
                           {"pid", json_int(e.action, "pid", 0)},
                           {"action", e.action},
                           {"checksum", e.host_sum.empty() ? Json() : Json(e.host_sum)}});
    }
    return {{"mode", relay ? "relay" : "room"},
            {"ranked", json_bool(match_config, "ranked")},
            {"local_player", local_player()},
            {"config", match_config},
            {"actions", std::move(actions)},
            {"result", nullptr},
            {"desync",
             {{"index", n},
              {"side", is_authority() ? "host" : "client"},
              {"host_checksum", host_sum},
              {"client_checksum", client_sum}}}};
}

// Writes the report, tells the player and emits the notice; it does not stop the match. tell_host
// is true only on the client, whose message leads the host to make a report too. The host's own
// call passes false, so the message is not sent back and forth.
void Net::on_desync(std::int64_t n, const std::string& host_sum, const std::string& client_sum, bool tell_host) {
    // One report per match: after the first difference every later one follows from it.
    if (desync_reported_) return;
    desync_reported_ = true;
    DesyncNotice notice;
    notice.index = static_cast<int>(n);
    notice.host_checksum = host_sum;
    notice.client_checksum = client_sum;
    notice.report_file = port_ ? port_->write_desync_report(desync_report(n, host_sum, client_sum)) : std::string();
    notice.message = loc_.tf("Dessincronização na ação %d: as duas partidas já não coincidem.",
                             "Desync at action %d: the two matches no longer agree.", notice.index);
    log(format_text("Net: desync after action %lld (host %s, client %s)", static_cast<long long>(n), host_sum.c_str(),
                    client_sum.c_str()));
    if (tell_host) send_kind("request", Json{{"t", "desync"}, {"n", n}, {"sum", client_sum}});
    set_status(notice.message);
    desync_detected.emit(notice);
}

// A non-empty result is a refusal, and a missing port counts as one through the "?". The signal is
// emitted in both cases, so listeners have to look at the reason before treating the action as
// played.
std::string Net::apply(const Json& action) {
    const std::string r = port_ ? port_->apply(action) : "?";
    action_applied.emit(action, r);
    return r;
}

// Plays the judge's records in order, as far as the port allows within this frame. It returns
// while the port is busy and goes on from the same place at a later update(). For action 4 with a
// checksum, the action is applied, its check is queued, and the check is settled on the next turn
// of the loop, before record 5 is taken. A judge that is catching up plays its own log back the
// same way.
void Net::process_inbox() {
    while ((role == Role::CLIENT || catching_up_) && in_match) {
        if (port_ && port_->is_busy()) return;
        settle_checks();
        if (inbox_.empty()) break;
        Json record = std::move(inbox_.front());
        inbox_.pop_front();
        // Counts records as they are taken, refused ones too, so that one bad action cannot keep
        // the catch-up from reaching its expected number.
        if (catching_up_) ++caught_up_;
        const std::int64_t n = record_index(record);
        if (json_string(record, "t") == "sum") {
            queue_check(n, peer_sum(record));
            continue;
        }
        const std::string host_sum = peer_sum(record);
        const Json action = bare_action(std::move(record));
        const std::string r = apply(action);
        if (!r.empty()) {
            log(format_text("Ação rejeitada localmente (dessincronização?): %s — %s", dump(action).c_str(), r.c_str()));
            if (n >= 0) on_desync(n, host_sum.empty() ? "?" : host_sum, state_checksum(), role == Role::CLIENT);
            set_status(loc_.tf("Aviso: dessincronização (%s)", "Warning: desync (%s)", r.c_str()));
            continue;
        }
        history_.push_back(LoggedAction{action, "", ""});
        if (n >= 0 && n != static_cast<std::int64_t>(history_.size()) - 1)
            log(format_text("Net: action %lld arrived as action %zu", static_cast<long long>(n), history_.size() - 1));
        // The check is filed under the place the action took in this log, not under n, so that it
        // meets the entry just added even when the two numbers differ.
        queue_check(static_cast<std::int64_t>(history_.size()) - 1, host_sum);
    }
    settle_checks();
    // The catch-up ends only when the announced number was taken, nothing more waits, every check
    // is settled and the port is idle. Ending sooner would let new play start on a state still
    // being rebuilt.
    if (catching_up_ && caught_up_ >= catch_up_expected_ && inbox_.empty() && checks_.empty() &&
        !(port_ && port_->is_busy()))
        finish_catch_up();
}

void Net::close_session() {
    transport_.close();
    closing_ = false;
}

// The order matters. The transport is polled before the inbox is played, so actions that arrive in
// this frame can be used in it, and finish_played_end comes last because it waits for the inbox to
// be empty.
void Net::update(double dt) {
    // The goodbye is acknowledged when nothing sent to that peer waits for its answer.
    if (closing_ && (transport_.queued_bytes(closing_peer_) == 0 || !transport_.is_connected(closing_peer_) ||
                     scheduler_.now() >= closing_until_))
        close_session();
    transport_.poll(0);
    if (role == Role::HOST && in_match) flush_pending_sum();
    update_waits();
    if (reconnecting_) try_reconnect();
    refresh_rejoin();
    // A host announces its room only while it has no match, so the broadcasts stop with
    // begin_match and start again when the opponent goes.
    if (role == Role::HOST && !in_match && announcer_.is_open()) {
        broadcast_countdown_ -= dt;
        if (broadcast_countdown_ <= 0.0) {
            Json a = {{"game", "zatra"},
                      {"v", PROTOCOL},
                      {"name", room_name},
                      {"host", json_string(my_info(), "name", "?")},
                      {"port", transport_.local_port()}};
            announcer_.send(dump(a));
            broadcast_countdown_ = BROADCAST_INTERVAL;
        }
    }
    if (discovery_.is_open()) read_rooms();
    if ((role == Role::CLIENT || catching_up_) && in_match) process_inbox();
    finish_played_end();
}

// Keeps one room per sender address. A repeated announcement refreshes that entry, and an entry
// not heard from within ROOM_TIMEOUT is removed. rooms_changed is emitted for rooms that appear or
// go, not for new text in a known one.
void Net::read_rooms() {
    bool changed = false;
    const std::int64_t now = scheduler_.msec();
    for (const auto& d : discovery_.read_all()) {
        auto j = parse_json(d.text);
        if (!j || !j->is_object() || json_string(*j, "game") != "zatra") continue;
        // Indexing a non-const object adds a null for a missing key, so an announcement without a
        // version fails the type test here instead of raising an error.
        if (!(*j)["v"].is_number_integer() || json_int(*j, "v", 0) != PROTOCOL) continue;
        auto it = rooms.find(d.sender_ip);
        if (it == rooms.end()) {
            if (rooms.size() >= MAX_ROOMS) continue;
            changed = true;
            it = rooms.emplace(d.sender_ip, Room{}).first;
        }
        Room& r = it->second;
        const Json& name = (*j)["name"];
        const Json& host = (*j)["host"];
        r.name = name.is_string() ? clean_text(name.get<std::string>(), 64) : "?";
        r.host = host.is_string() ? clean_text(host.get<std::string>(), 64) : "?";
        if (r.name.empty()) r.name = "?";
        if (r.host.empty()) r.host = "?";
        r.port = static_cast<int>(std::clamp<std::int64_t>(json_int(*j, "port", GAME_PORT), 0, 65535));
        r.seen = now;
    }
    for (auto it = rooms.begin(); it != rooms.end();) {
        if (now - it->second.seen > static_cast<std::int64_t>(ROOM_TIMEOUT * 1000)) {
            it = rooms.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) rooms_changed.emit();
}

// --- transport events -------------------------------------------------------------------------

void Net::on_connected(int peer) {
    if (closing_) return;
    if (role == Role::SERVER) return;
    if (role == Role::HOST && transport_.is_listening()) {
        if (in_match && away_) {
            // Perhaps the away player coming back: it has a few seconds to prove its seat.
            if (candidate_ != 0) {
                transport_.disconnect(peer);
                return;
            }
            candidate_ = peer;
            candidate_since_ = scheduler_.now();
            return;
        }
        if (opponent_ != 0) {
            transport_.disconnect(peer);
            return;
        }
        opponent_ = peer;
        set_status(loc_.t("Adversário ligado! A preparar a partida…", "Opponent connected! Setting up the match…"));
        return;
    }
    // Stands ahead of the CLIENT test below because the judge of a relayed match has role HOST and
    // still reconnects as a client. What it sends is the proof of its seat, not a new queue
    // request, so the running match is taken up again.
    if (reconnecting_ && peer == 1) {
        opponent_ = 1;
        Json proof = {{"v", PROTOCOL}, {"secret", seat_secret_}};
        if (relay) proof["match"] = seat_match_;
        send(1, "_rpc_rejoin", Json::array({proof}));
        return;
    }
    if (role != Role::CLIENT || peer != 1) return;
    opponent_ = 1;
    Json info = my_info();
    if (relay) {
        set_status(loc_.t("À procura de adversário…", "Looking for an opponent…"));
        info["ranked"] = ranked_wish_;
        if (ranked_wish_ && port_) info["token"] = port_->session_token();
        send(1, "_rpc_queue", Json::array({info}));
    } else {
        set_status(loc_.t("Ligado! À espera do anfitrião…", "Connected! Waiting for the host…"));
        send(1, "_rpc_hello", Json::array({info}));
    }
}

void Net::on_connect_failed() {
    if (closing_) return;
    if (reconnecting_) {
        transport_.close();  // the next attempt starts afresh
        return;
    }
    set_status(loc_.t("A ligação falhou.", "Connection failed."));
    leave();
    connection_failed.emit();
}

// Handles the loss of the link to the host or server in three ways: during a reconnection it only
// clears the way for the next attempt, with a seat in hand it starts reconnecting, and otherwise
// it ends the session.
void Net::server_side_gone() {
    if (reconnecting_) {
        transport_.close();  // refused or cut again: the next attempt starts afresh
        return;
    }
    // A seat to take again: try to get back within the window instead of ending the match.
    if (in_match && !seat_secret_.empty() && (relay || role == Role::CLIENT)) {
        start_reconnecting();
        return;
    }
    const bool was_match = in_match;
    const bool was_relay = relay;
    // The two flags are captured by value because leave() resets them before they are used, and
    // the ending may run many frames later.
    auto end = [this, was_match, was_relay] {
        leave();
        set_status(was_relay ? loc_.t("O servidor desligou-se.", "The server disconnected.")
                             : loc_.t("O anfitrião saiu.", "The host left."));
        if (was_match)
            opponent_left.emit();
        else
            connection_failed.emit();
    };
    if (!end_after_inbox(end)) end();
}

// Puts off an ending until the actions already received have been played. Returns true when it has
// taken the ending over; on false the caller has to run it itself.
bool Net::end_after_inbox(std::function<void()> end) {
    // Only a client holds the host's actions; what it holds is the host's word, and the
    // blow that won the match may be among it.
    constexpr double PLAY_OUT_LIMIT = 30.0;
    if (role != Role::CLIENT || !in_match || catching_up_) return false;
    if (inbox_.empty() && !(port_ && port_->is_busy())) return false;
    // The limit is set by the first ending alone. A second one, such as a closed connection after
    // a "left" message, replaces what will run but does not extend the wait.
    if (!end_after_inbox_) end_after_inbox_by_ = scheduler_.now() + PLAY_OUT_LIMIT;
    end_after_inbox_ = std::move(end);
    return true;
}

void Net::finish_played_end() {
    if (!end_after_inbox_) return;
    const bool played = inbox_.empty() && !(port_ && port_->is_busy());
    if (!played && scheduler_.now() < end_after_inbox_by_) return;
    // Moved out before the call, because the ending calls leave(), which clears end_after_inbox_;
    // run in place, the function would be destroyed during its own execution.
    auto end = std::move(end_after_inbox_);
    end_after_inbox_ = nullptr;
    end();
}

// Sorts a lost peer by what it was to this device: a server's client, the only link of a device
// that does not listen, a candidate still proving its seat, or the opponent. Peers a host has
// already turned away match none of these and change nothing.
void Net::on_disconnected(int peer) {
    if (closing_) return;
    if (role == Role::SERVER) {
        if (server_) server_->on_disconnected(peer);
        return;
    }
    if (!transport_.is_listening()) {
        if (peer == 1) server_side_gone();
        return;
    }
    if (role == Role::HOST && peer == candidate_) {
        candidate_ = 0;
        return;
    }
    if (role == Role::HOST && peer == opponent_ && in_match && !seat_hash_.empty()) {
        // The seat is kept for a while: the player may come back.
        opponent_ = 0;
        start_away(RECONNECT_WINDOW);
        return;
    }
    // Reached when no match was running or the opponent said goodbye, which emptied seat_hash_.
    // The room stays open, and with in_match false it is announced again on the next update().
    if (role == Role::HOST && peer == opponent_) {
        const bool was_match = in_match;
        opponent_ = 0;
        in_match = false;
        if (port_) port_->set_online(false);
        broadcast_countdown_ = 0.0;
        if (was_match)
            opponent_left.emit();
        else
            set_status(loc_.t("O adversário saiu. À espera de outro…", "The opponent left. Waiting for another…"));
    }
}

void Net::on_packet(int peer, const std::uint8_t* data, std::size_t size) {
    if (closing_) return;
    if (role == Role::SERVER) {
        // The server keeps its own account of what each peer sends (and refuses).
        if (server_) server_->on_packet(peer, data, size);
        return;
    }
    std::string why;
    auto call = rpc::decode(data, size, &why);
    if (!call) {
        log(format_text("Net: dropped a packet from peer %d: %s", peer, why.c_str()));
        return;
    }
    const rpc::CallDef* def = rpc::find_call(call->name);
    if (!rpc::accepted_from(*def, peer)) {
        log(format_text("Net: dropped %s from peer %d, which may not send it", call->name.c_str(), peer));
        return;
    }
    on_call(peer, *call);
}

void Net::on_call(int peer, const rpc::Call& call) {
    const std::string& n = call.name;
    const Json& a = call.args;
    if (role == Role::SERVER) {
        if (server_ && (n == "_rpc_queue" || n == "_rpc_relay" || n == "_rpc_report")) server_->on_call(peer, call);
        return;
    }
    // Role HOST alone does not tell a room's host from the judge of a relayed match, who has no
    // listening socket. The calls that belong to a room are therefore guarded by this flag.
    const bool local_host = role == Role::HOST && transport_.is_listening();
    if (n == "_rpc_hello") {
        // Only the waiting room's own opponent, and only once: a second hello must not
        // restart a running match.
        if (!local_host || peer != opponent_ || in_match) return;
        const Json& info = a[0];
        if (!info.contains("v") || !info["v"].is_number_integer() || info["v"].get<std::int64_t>() != PROTOCOL) {
            set_status(loc_.t("Versão do adversário incompatível.", "Opponent's version is incompatible."));
            transport_.disconnect(peer);
            opponent_ = 0;
            return;
        }
        // The host puts itself first, so it is player 1 and its arena counts; the joining device
        // is player 2.
        Json config = build_match_config(my_info(), info, new_match_seed(), catalogue_);
        send(peer, "_rpc_start", Json::array({config}));
        begin_match(config);
        // Comes after "_rpc_start", because the other device ignores a seat until its own match
        // has begun.
        hand_seat(peer);
    } else if (n == "_rpc_start") {
        if (role == Role::CLIENT && !relay && !in_match) begin_match(a[0]);
    } else if (n == "_rpc_request") {
        if (local_host && peer == opponent_) handle_request(a[0]);
    } else if (n == "_rpc_seat") {
        // What this device shows to take its seat again should its connection drop.
        if (!in_match || role == Role::SERVER || local_host) return;
        const Json& seat = a[0];
        const std::string secret = json_string(seat, "secret");
        if (secret.empty() || secret.size() > 128) return;
        seat_secret_ = secret;
        seat_match_ = json_int(seat, "match", 0);
        save_rejoin();
    } else if (n == "_rpc_leave") {
        // The other side goes on purpose: its seat is not kept.
        if (local_host && peer == opponent_) seat_hash_.clear();
        // The host of a room is leaving. Without the secret, server_side_gone ends the match
        // instead of trying to reconnect to a room that is closing.
        if (!local_host && peer == 1 && !relay) {
            seat_secret_.clear();
            drop_rejoin();
        }
    } else if (n == "_rpc_rejoin") {
        if (local_host) handle_rejoin(peer, a[0]);
    } else if (n == "_rpc_resync") {
        if (reconnecting_ && peer == 1) begin_catch_up(a[0]);
    } else if (n == "_rpc_apply") {
        if ((role != Role::CLIENT && !catching_up_) || relay || !in_match) return;
        // A catch-up brings the whole log at once, far faster than it can be played, so the inbox
        // is allowed more records than in normal play.
        if (inbox_.size() >= (catching_up_ ? MAX_CATCH_UP : MAX_INBOX)) {
            log("Net: dropped an action, the inbox is full");
            return;
        }
        inbox_.push_back(a[0]);
    } else if (n == "_rpc_reject") {
        if (role == Role::CLIENT && !relay) action_rejected.emit(clean_text(a[0].get<std::string>(), 256));
    } else if (n == "_rpc_matched") {
        const std::int64_t pid = a[1].get<std::int64_t>();
        if (!relay || in_match || role != Role::CLIENT || (pid != 1 && pid != 2)) return;
        // Player 1 becomes the judge, although its only connection is still the one to the server.
        // opponent_ is 1 on both devices, as everything for the partner goes through that peer.
        role = pid == 1 ? Role::HOST : Role::CLIENT;
        opponent_ = 1;
        begin_match(a[0]);
    } else if (n == "_rpc_relayed") {
        if (!relay) return;
        const std::string kind = a[0].get<std::string>();
        const Json& payload = a[1];
        if (kind == "request") {
            if (role == Role::HOST && in_match) handle_request(payload);
        } else if (kind == "apply") {
            if ((role != Role::CLIENT && !catching_up_) || !in_match || !payload.is_object()) return;
            if (inbox_.size() >= (catching_up_ ? MAX_CATCH_UP : MAX_INBOX)) {
                log("Net: dropped an action, the inbox is full");
                return;
            }
            inbox_.push_back(payload);
        } else if (kind == "reject") {
            if (role == Role::CLIENT)
                action_rejected.emit(payload.is_string() ? clean_text(payload.get<std::string>(), 256) : "?");
        } else if (kind == "away") {
            // The server keeps the partner's seat; it tells how long.
            if (in_match && !reconnecting_)
                start_away(payload.is_number_integer()
                               ? static_cast<double>(std::clamp<std::int64_t>(payload.get<std::int64_t>(), 0, 600))
                               : RECONNECT_WINDOW);
        } else if (kind == "back") {
            if (in_match && away_) end_away();
        } else if (kind == "left") {
            const bool was_match = in_match;
            auto end = [this, was_match] {
                leave();
                if (was_match)
                    opponent_left.emit();
                else
                    connection_failed.emit();
            };
            if (!end_after_inbox(end)) end();
        } else if (kind == "error") {
            const bool lost_seat = reconnecting_;
            if (lost_seat && restarted_ && scheduler_.now() < deadline_) {
                // The server may not have seen the old program's connection go yet: asked again.
                transport_.close();
                return;
            }
            set_status(payload.is_string() ? clean_text(payload.get<std::string>(), 256) : "?");
            const std::string text = status;
            leave();
            status = text;
            if (lost_seat)
                opponent_left.emit();
            else
                connection_failed.emit();
        }
    } else if (n == "_rpc_rank_update") {
        if (!relay) return;
        const std::int64_t raw = a[0].get<std::int64_t>();
        const int points = static_cast<int>(std::clamp<std::int64_t>(raw, 0, 1000000000));
        if (port_) port_->set_rank_points(points);
        rank_updated.emit(points);
    }
}

// --- a dropped connection during a match -----------------------------------------------------

int Net::reconnect_seconds_left() const {
    if (!away_ && !reconnecting_) return 0;
    // Rounds up, so 29.2 seconds show as 30 and 0 appears only when the time is over. The tiny
    // subtraction keeps a rounding error such as 30.0000000001 from showing as 31.
    return static_cast<int>(std::max(0.0, std::ceil(deadline_ - scheduler_.now() - 1e-9)));
}

void Net::hand_seat(int peer) {
    // Only its hash stays here; the device keeps the secret in memory for this match alone.
    const std::string secret = random_hex(16);
    seat_hash_ = sha256_hex(secret);
    send(peer, "_rpc_seat", Json::array({Json{{"secret", secret}}}));
}

void Net::start_away(double seconds) {
    away_ = true;
    deadline_ = scheduler_.now() + seconds;
    // No real countdown value is -1, so the update_waits() call below shows the first number at
    // once instead of a frame later.
    shown_seconds_ = -1;
    // What the judge sent before it went is still its word: the inbox plays on.
    if (port_) port_->set_timer_paused(true);
    update_waits();
}

void Net::end_away() {
    away_ = false;
    shown_seconds_ = -1;
    if (port_) port_->set_timer_paused(false);
    set_status(loc_.t("O adversário voltou!", "The opponent is back!"));
    opponent_returned.emit();
}

// Runs the countdown for both kinds of wait, an absent opponent and this device's own lost link.
// It updates the status only when the whole second changes, so listeners get one signal a second
// and not one a frame.
void Net::update_waits() {
    if (!away_ && !reconnecting_) return;
    const double now = scheduler_.now();
    // A candidate that connects but proves nothing is removed after REJOIN_PROOF_TIME. Only one is
    // admitted at a time, so otherwise it would block the real player until the window closed.
    if (candidate_ != 0 && now - candidate_since_ > REJOIN_PROOF_TIME) {
        transport_.disconnect(candidate_);
        candidate_ = 0;
    }
    const int left = reconnect_seconds_left();
    if (left != shown_seconds_) {
        shown_seconds_ = left;
        if (away_) {
            set_status(loc_.tf("À espera que o adversário volte (%d s)", "Waiting for the opponent to reconnect (%d s)",
                               left));
            opponent_waiting.emit(left);
        } else {
            set_status(loc_.tf("Ligação perdida. A tentar voltar… (%d s)",
                               "Connection lost. Trying to get back… (%d s)", left));
            reconnect_waiting.emit(left);
        }
    }
    // Past the deadline, a device that is reconnecting gives up, and a room's host ends the match
    // but keeps listening. In relay mode the device grants the server a quarter of the window more
    // before it treats the server as gone.
    if (now < deadline_) return;
    if (reconnecting_) {
        give_up_reconnecting();
    } else if (!relay) {
        // Nobody came back: the opponent left, as if the seat had never been kept.
        away_ = false;
        if (candidate_ != 0) transport_.disconnect(candidate_);
        candidate_ = 0;
        seat_hash_.clear();
        in_match = false;
        if (port_) {
            port_->set_timer_paused(false);
            port_->set_online(false);
        }
        broadcast_countdown_ = 0.0;
        opponent_left.emit();
    } else if (now > deadline_ + RECONNECT_WINDOW / 4) {
        // The server decides in relay mode; one that says nothing is gone too.
        server_side_gone();
    }
}

void Net::start_reconnecting() {
    transport_.close();
    reconnecting_ = true;
    away_ = false;
    deadline_ = scheduler_.now() + RECONNECT_WINDOW;
    next_attempt_ = scheduler_.now();
    shown_seconds_ = -1;
    // Unplayed records and checks can go, because the resync sends the whole log again; keeping
    // them would play those actions twice.
    inbox_.clear();
    checks_.clear();
    opponent_ = 0;
    if (port_) port_->set_timer_paused(true);
    update_waits();
}

// Makes one attempt at a time: while the transport is open, an attempt is still running or has
// succeeded. The handlers for a failed or cut connection close it, which allows the next attempt
// once RECONNECT_RETRY has passed.
void Net::try_reconnect() {
    if (transport_.is_open() || scheduler_.now() < next_attempt_) return;
    next_attempt_ = scheduler_.now() + RECONNECT_RETRY;
    // An attempt gets no longer than the retry interval, so that it does not hold up the one after
    // it.
    const int timeout = std::min(options_.connect_timeout_ms, static_cast<int>(RECONNECT_RETRY * 1000));
    transport_.connect(address_, address_port_, rpc::MAX_PACKET, timeout);
}

// relay is copied first because leave() clears it and the message depends on it.
void Net::give_up_reconnecting() {
    const bool was_relay = relay;
    leave();
    set_status(was_relay ? loc_.t("O servidor desligou-se.", "The server disconnected.")
                         : loc_.t("O anfitrião saiu.", "The host left."));
    opponent_left.emit();
}

void Net::cut_connection() {
    if (role == Role::SERVER || !transport_.is_open()) return;
    if (role == Role::HOST && transport_.is_listening()) {
        // A room's host keeps listening; only the link to its opponent goes.
        if (opponent_ == 0) return;
        const int peer = opponent_;
        transport_.disconnect(peer);
        // The handler is called directly, so the seat is kept and the countdown starts now, as
        // after a real loss of the link.
        on_disconnected(peer);
        return;
    }
    transport_.close();
    server_side_gone();
}

// Gives the seat back only to the waiting candidate, during an away period, with the same protocol
// and a secret whose hash matches the kept one. Any other peer is disconnected, and the place for
// a candidate becomes free for another try.
void Net::handle_rejoin(int peer, const Json& proof) {
    const Json& secret = proof.contains("secret") ? proof["secret"] : Json();
    const bool holds_seat = in_match && away_ && peer == candidate_ && !seat_hash_.empty() &&
                            json_int(proof, "v", -1) == PROTOCOL && secret.is_string() &&
                            secret.get_ref<const std::string&>().size() <= 128 &&
                            constant_time_equal(sha256_hex(secret.get<std::string>()), seat_hash_);
    if (!holds_seat) {
        log(format_text("Net: refused peer %d, which does not hold the away player's seat", peer));
        transport_.disconnect(peer);
        if (candidate_ == peer) candidate_ = 0;
        return;
    }
    candidate_ = 0;
    opponent_ = peer;
    // The log is sent before end_away() lets play go on, so that an action accepted next arrives
    // behind the records it builds on.
    send_resync(peer);
    end_away();
}

// Sends the configuration and the number of records, then the records themselves. With 3 logged
// actions the count is 3 and the indexes are 0, 1 and 2. An entry whose turn has not settled goes
// without a checksum; flush_pending_sum sends that one later.
void Net::send_resync(int peer) {
    send(peer, "_rpc_resync",
         Json::array(
             {Json{{"config", match_config}, {"pid", 2}, {"count", static_cast<std::int64_t>(history_.size())}}}));
    for (std::size_t i = 0; i < history_.size(); ++i) {
        Json record = history_[i].action;
        record["n"] = static_cast<std::int64_t>(i);
        if (!history_[i].host_sum.empty()) record["sum"] = history_[i].host_sum;
        send(peer, "_rpc_apply", Json::array({record}));
    }
}

void Net::begin_catch_up(const Json& info) {
    // A resync without a configuration falls back to the one this device already has.
    const Json& config = info.contains("config") && info["config"].is_object() ? info["config"] : match_config;
    const std::int64_t pid = json_int(info, "pid", local_player());
    if (pid != local_player() || !config.is_object()) {
        log("Net: a resync for another seat was dropped");
        return;
    }
    // The two flags change together before the port is called: from here records are accepted into
    // the inbox, and update() stops making new attempts.
    reconnecting_ = false;
    catching_up_ = true;
    if (restarted_) {
        // This program never saw the match start: it begins here, then the log plays in.
        restarted_ = false;
        back_after_restart_ = true;
        in_match = true;
        match_config = config;
        if (port_) {
            port_->set_match_mode(relay ? "relay" : "room");
            port_->begin_match(config, local_player());
        }
        match_ready.emit();
        // leave() clears catching_up_, so a listener that left during match_ready is recognised
        // here; going on would restart a match that is already over.
        if (!catching_up_) return;  // left from within
    }
    shown_seconds_ = -1;
    match_config = config;
    inbox_.clear();
    // The match is rebuilt from its beginning, so the log is emptied as well and the replayed
    // records get their old indexes back, starting from 0.
    history_.clear();
    checks_.clear();
    pending_sum_ = -1;
    desync_reported_ = false;
    // Bounds the peer's number to 0..40000. A count of 0 is valid: process_inbox then finishes as
    // soon as the port is idle.
    catch_up_expected_ = std::clamp<std::int64_t>(json_int(info, "count", 0), 0, MAX_CATCH_UP);
    caught_up_ = 0;
    set_status(loc_.t("A recuperar a partida…", "Catching up with the match…"));
    if (port_) port_->restart_match(config, local_player());
}

void Net::finish_catch_up() {
    // Cleared before the held requests are handled below, since handle_request would otherwise put
    // each of them back into the queue.
    catching_up_ = false;
    if (port_) {
        port_->end_catch_up();
        port_->set_timer_paused(false);
    }
    // The judge's own last end of turn may have had no time to send its checksum.
    if (role == Role::HOST && !history_.empty() && history_.back().host_sum.empty())
        pending_sum_ = static_cast<std::int64_t>(history_.size()) - 1;
    set_status(loc_.t("De volta à partida!", "Back in the match!"));
    // The queue is moved out first, so that handling a request cannot change the container this
    // loop is walking through.
    std::deque<Json> held = std::move(held_requests_);
    held_requests_.clear();
    for (auto& r : held) handle_request(std::move(r));
    resynced.emit();
}

// --- a seat kept across a restart of the program -----------------------------------------------

std::string Net::rejoin(const RejoinRecord& record) {
    // Takes up a match saved by an earlier run of the program. It only checks the record and
    // starts reconnecting; begin_catch_up later starts the match from what the other side sends.
    leave();
    close_session();
    if (record.protocol != PROTOCOL)
        return loc_.t("Esta partida é de outra versão do jogo.", "This match is from another version of the game.");
    const int left = rejoin_file_.seconds_left(record, RECONNECT_WINDOW);
    if (left <= 0) return loc_.t("Já não é possível voltar à partida.", "The match can no longer be rejoined.");
    const bool via_relay = record.mode == "relay";
    // In a room only seat 2 can return this way, because seat 1 was the host and there is no one
    // to connect to. A relayed match can be rejoined from either seat.
    if (record.address.empty() || (!via_relay && (record.seat != 2 || !valid_ipv4(record.address))) ||
        (record.seat != 1 && record.seat != 2) || record.secret.empty())
        return loc_.t("Já não é possível voltar à partida.", "The match can no longer be rejoined.");
    role = record.seat == 1 ? Role::HOST : Role::CLIENT;
    relay = via_relay;
    address_ = record.address;
    address_port_ = record.port;
    seat_secret_ = record.secret;
    seat_match_ = record.match;
    match_config = Json::object();
    // in_match stays false until the match is back: nothing plays into a match not begun.
    restarted_ = true;
    rejoin_record_ = record;
    // Written again because leave() above removes the file if this object still held a seat. The
    // record keeps its old time, so another restart does not gain a fresh window.
    rejoin_saved_ = rejoin_file_.write(rejoin_record_);
    start_reconnecting();
    // Replaces the full window that start_reconnecting() has just set with the time the record
    // really has left. Clearing shown_seconds_ makes update_waits() show the corrected number
    // straight away.
    deadline_ = scheduler_.now() + left;
    shown_seconds_ = -1;
    update_waits();
    return "";
}

// Stores what rejoin() needs to find the match again: the address, the seat and its secret. A
// failed write is logged and the match goes on; a dropped connection can still be mended from
// memory, but not a restart.
void Net::save_rejoin() {
    if (!rejoin_file_.enabled() || seat_secret_.empty()) return;
    rejoin_record_.mode = relay ? "relay" : "room";
    rejoin_record_.address = address_;
    rejoin_record_.port = address_port_;
    rejoin_record_.match = seat_match_;
    rejoin_record_.seat = local_player();
    rejoin_record_.secret = seat_secret_;
    rejoin_record_.started = rejoin_record_.seen = rejoin_file_.now();
    rejoin_record_.protocol = PROTOCOL;
    std::string why;
    rejoin_saved_ = rejoin_file_.write(rejoin_record_, &why);
    if (!rejoin_saved_) log("Net: could not keep the seat for a restart: " + why);
}

void Net::refresh_rejoin() {
    // Only while connected: the time left counts from when this device was last in the match.
    if (!rejoin_saved_ || !in_match || reconnecting_) return;
    const std::int64_t now = rejoin_file_.now();
    // Called on each frame, so the file is rewritten only once its clock has moved by 5000: last
    // written at 100000, it stays as it is at 104999 and is renewed at 105000.
    if (now - rejoin_record_.seen < 5000) return;
    rejoin_record_.seen = now;
    // A failed write clears the flag, which ends the refreshing until save_rejoin() or rejoin()
    // succeeds in writing again.
    rejoin_saved_ = rejoin_file_.write(rejoin_record_);
}

void Net::drop_rejoin() {
    // With the flag down, refresh_rejoin() cannot bring the removed file back on a later frame.
    rejoin_saved_ = false;
    rejoin_file_.remove();
}

}  // namespace zatra
