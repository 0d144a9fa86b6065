#include "online/net.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace zatra {

namespace {
std::string strip(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool valid_ipv4(const std::string& ip) {
    in_addr a{};
    return inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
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
    if (!info.is_object()) info = Json::object();
    info["v"] = PROTOCOL;
    return info;
}

// --- operations -------------------------------------------------------------------------

std::string Net::host(const std::string& name) {
    leave();
    // Two slots: the second lets a latecomer be turned away at once instead of timing out.
    if (!transport_.listen(options_.host_bind_address, options_.game_port, 2, rpc::MAX_PACKET))
        return loc_.tf("Não foi possível criar a sala (porta %d ocupada?).",
                       "Couldn't create the room (port %d in use?).", options_.game_port);
    role = Role::HOST;
    room_name = name;
    if (options_.announce) announcer_.open(options_.broadcast_address, options_.discovery_port);
    broadcast_countdown_ = 0.0;
    set_status(loc_.t("Sala criada. À espera de adversário…", "Room created. Waiting for an opponent…"));
    return "";
}

std::string Net::join(const std::string& ip_in) {
    leave();
    const std::string ip = strip(ip_in);
    if (!valid_ipv4(ip)) return loc_.t("Endereço IP inválido.", "Invalid IP address.");
    if (!transport_.connect(ip, options_.game_port, rpc::MAX_PACKET, options_.connect_timeout_ms))
        return loc_.tf("Não foi possível ligar a %s.", "Couldn't connect to %s.", ip.c_str());
    role = Role::CLIENT;
    set_status(loc_.tf("A ligar a %s…", "Connecting to %s…", ip.c_str()));
    return "";
}

std::string Net::find_match(const std::string& address_in, bool ranked) {
    leave();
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
    set_status(loc_.t("A ligar ao servidor…", "Connecting to the server…"));
    return "";
}

std::string Net::serve(int port) {
    leave();
    if (!transport_.listen(options_.server_bind_address, port, SERVER_MAX_CLIENTS, rpc::MAX_PACKET))
        return format_text("Porta %d ocupada.", port);
    // ENet never forwards between clients: every packet ends at this server.
    role = Role::SERVER;
    server_ = std::make_unique<RelayServer>(scheduler_, transport_, http_, catalogue_, ranks_, options_.server,
                                            [this](const std::string& l) { log(l); });
    return "";
}

void Net::leave() {
    server_.reset();
    transport_.close();
    announcer_.close();
    role = Role::NONE;
    in_match = false;
    inbox_.clear();
    opponent_ = 0;
    relay = false;
    ranked_wish_ = false;
    if (port_) port_->set_online(false);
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
    const Json n = config_side(match_config, "names", 3 - local_player());
    return n.is_string() ? n.get<std::string>() : "?";
}

std::string Net::submit(const Json& action) {
    if (role == Role::HOST) {
        const std::string r = apply(action);
        if (r.empty() && opponent_ != 0) send_kind("apply", action);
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
    if (!relay || !in_match || !json_bool(match_config, "ranked")) return;
    send(1, "_rpc_report", Json::array({winner, state_checksum()}));
}

// --- sending --------------------------------------------------------------------------------

void Net::send(int peer, std::string_view call, Json args) {
    auto bytes = rpc::encode(call, std::move(args));
    if (bytes.empty()) {
        log("Net: refused to send a malformed " + std::string(call));
        return;
    }
    transport_.send(peer, bytes);
}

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
    inbox_.clear();
    match_config = config;
    if (port_) port_->begin_match(config, local_player());
    set_status(loc_.t("A começar a partida!", "Starting the match!"));
    match_ready.emit();
}

void Net::handle_request(Json action) {
    if (role != Role::HOST || !in_match || !action.is_object()) return;
    action["pid"] = 2;  // the client can only ever act as player 2
    const std::string r = apply(action);
    if (r.empty())
        send_kind("apply", action);
    else
        send_kind("reject", r);
}

std::string Net::apply(const Json& action) {
    const std::string r = port_ ? port_->apply(action) : "?";
    action_applied.emit(action, r);
    return r;
}

void Net::process_inbox() {
    while (!inbox_.empty() && role == Role::CLIENT && in_match) {
        if (port_ && port_->is_busy()) return;
        Json action = std::move(inbox_.front());
        inbox_.pop_front();
        const std::string r = apply(action);
        if (!r.empty()) {
            log(format_text("Ação rejeitada localmente (dessincronização?): %s — %s", dump(action).c_str(), r.c_str()));
            set_status(loc_.tf("Aviso: dessincronização (%s)", "Warning: desync (%s)", r.c_str()));
        }
    }
}

void Net::update(double dt) {
    transport_.poll(0);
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
    if (role == Role::CLIENT && in_match) process_inbox();
}

void Net::read_rooms() {
    bool changed = false;
    const std::int64_t now = scheduler_.msec();
    for (const auto& d : discovery_.read_all()) {
        auto j = parse_json(d.text);
        if (!j || !j->is_object() || json_string(*j, "game") != "zatra") continue;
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
    if (role == Role::SERVER) return;
    if (role == Role::HOST && transport_.is_listening()) {
        if (opponent_ != 0) {
            transport_.disconnect(peer);
            return;
        }
        opponent_ = peer;
        set_status(loc_.t("Adversário ligado! A preparar a partida…", "Opponent connected! Setting up the match…"));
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
    set_status(loc_.t("A ligação falhou.", "Connection failed."));
    leave();
    connection_failed.emit();
}

void Net::server_side_gone() {
    const bool was_match = in_match;
    const bool was_relay = relay;
    leave();
    set_status(was_relay ? loc_.t("O servidor desligou-se.", "The server disconnected.")
                         : loc_.t("O anfitrião saiu.", "The host left."));
    if (was_match)
        opponent_left.emit();
    else
        connection_failed.emit();
}

void Net::on_disconnected(int peer) {
    if (role == Role::SERVER) {
        if (server_) server_->on_disconnected(peer);
        return;
    }
    if (!transport_.is_listening()) {
        if (peer == 1) server_side_gone();
        return;
    }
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
    const rpc::CallSpec* def = rpc::find_call(call->name);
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
        Json config = build_match_config(my_info(), info, new_match_seed(), catalogue_);
        send(peer, "_rpc_start", Json::array({config}));
        begin_match(config);
    } else if (n == "_rpc_start") {
        if (role == Role::CLIENT && !relay && !in_match) begin_match(a[0]);
    } else if (n == "_rpc_request") {
        if (local_host && peer == opponent_) handle_request(a[0]);
    } else if (n == "_rpc_apply") {
        if (role != Role::CLIENT || relay || !in_match) return;
        if (inbox_.size() >= MAX_INBOX) {
            log("Net: dropped an action, the inbox is full");
            return;
        }
        inbox_.push_back(a[0]);
    } else if (n == "_rpc_reject") {
        if (role == Role::CLIENT && !relay) action_rejected.emit(clean_text(a[0].get<std::string>(), 256));
    } else if (n == "_rpc_matched") {
        const std::int64_t pid = a[1].get<std::int64_t>();
        if (!relay || in_match || role != Role::CLIENT || (pid != 1 && pid != 2)) return;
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
            if (role != Role::CLIENT || !in_match || !payload.is_object()) return;
            if (inbox_.size() >= MAX_INBOX) {
                log("Net: dropped an action, the inbox is full");
                return;
            }
            inbox_.push_back(payload);
        } else if (kind == "reject") {
            if (role == Role::CLIENT)
                action_rejected.emit(payload.is_string() ? clean_text(payload.get<std::string>(), 256) : "?");
        } else if (kind == "left") {
            const bool was_match = in_match;
            leave();
            if (was_match)
                opponent_left.emit();
            else
                connection_failed.emit();
        } else if (kind == "error") {
            set_status(payload.is_string() ? clean_text(payload.get<std::string>(), 256) : "?");
            leave();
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

}  // namespace zatra
