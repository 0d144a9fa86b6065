/*
 * Pairs queued players into matches, passes their messages between them and settles ranked
 * results. A packet enters at on_packet: relay_as_is forwards match traffic without decoding it,
 * and the rest is decoded and dispatched by on_call. A queue request runs as a coroutine through
 * the version and session checks to enqueue, and the timed matchmaking_pass turns two entries into
 * one LiveMatch shared by both peer records and live_by_id_. Leaving goes through drop, while a
 * lost connection first tries keep_seat, which reseat undoes or expire_seats ends. Players are
 * numbered 1 and 2, so 3 - pid is the partner.
 */
#include "online/relay_server.hpp"

#include "core/loc.hpp"
#include "engine/crypto.hpp"
#include "rules/game_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zatra {

// Room for four turns that each use up the full turn time and the whole overtime bank.
double default_idle_limit() { return 4 * (GameManager::TURN_TIME + GameManager::OVERTIME_BANK); }

// One task waiting for a shared check; it unlinks itself when its task is cancelled.
struct RelayServer::CheckWaiter {
    explicit CheckWaiter(Lifetime* lifetime) : answer(lifetime) {}
    // The list holds plain pointers to waiters living in coroutine frames, so a cancelled task has
    // to take its own entry out or the next answer would go to a dead frame.
    ~CheckWaiter() {
        if (list) list->erase(at);
    }
    // The list stores this object's address, so a copy would not be the one that gets woken.
    CheckWaiter(const CheckWaiter&) = delete;
    CheckWaiter& operator=(const CheckWaiter&) = delete;
    Resumable<Json> answer;
    std::shared_ptr<Waiters> list;  // null once the answer was handed over
    Waiters::iterator at;
};

namespace {
// Fractions of a millisecond are cut off: 0.25 gives 250, 0.0005 gives 0.
std::int64_t ms(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }

// What a device sends to be relayed, [ "_rpc_relay", kind, payload ] in MessagePack, and what
// its partner gets, [ "_rpc_relayed", kind, payload ].
constexpr std::uint8_t RELAY_HEAD[] = {0x93, 0xaa, '_', 'r', 'p', 'c', '_', 'r', 'e', 'l', 'a', 'y'};
constexpr std::uint8_t RELAYED_HEAD[] = {0x93, 0xac, '_', 'r', 'p', 'c', '_', 'r', 'e', 'l', 'a', 'y', 'e', 'd'};

const char* const STOPPING = "O servidor vai parar — volta a tentar daqui a pouco.";

// Whether d[0, n) is exactly one MessagePack value, nested at most max_depth deep, of the kinds
// a remote call's argument decodes to: maps keyed by text, and no binary or extension data.
// Walked in place: the relay forwards it as it came, without building it.
bool plain_value(const std::uint8_t* d, std::size_t n, std::size_t max_depth) {
    // One open array or map. left counts the values still to read, with a map's keys and values
    // counted separately, so a map of 3 pairs starts at 6.
    struct Level {
        std::uint64_t left;
        bool map;
    };
    Level open[rpc::MAX_DEPTH + 1];
    if (max_depth == 0 || max_depth > rpc::MAX_DEPTH) return false;
    std::size_t depth = 1;
    // The whole input is treated as a container of exactly one value, so the loop ends when that
    // value and everything inside it has been read.
    open[0] = {1, false};
    std::size_t pos = 0;
    // Reads k bytes, highest first, and moves past them. It does not check the end itself: callers
    // compare k with n - pos before calling.
    auto be = [&](std::size_t k) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < k; ++i) v = (v << 8) | d[pos + i];
        pos += k;
        return v;
    };
    while (depth > 0) {
        if (pos >= n) return false;
        Level& top = open[depth - 1];
        // A map's count starts even, so an even number left means a key is due: with one pair, 2
        // left is the key and 1 left is its value. This must be read before the count goes down.
        const bool key = top.map && top.left % 2 == 0;
        --top.left;
        const std::uint8_t b = d[pos++];
        std::uint64_t children = 0;
        std::uint64_t skip = 0;
        bool map = false;
        bool text = false;
        // Small integers, nil, false and true are complete in their first byte, so nothing is
        // skipped or opened.
        if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
        } else if (b <= 0x8f) {
            // The low four bits count pairs, so 0x82 announces two pairs, which are four values.
            children = 2u * (b & 0x0f);
            map = true;
        } else if (b <= 0x9f) {
            children = b & 0x0f;
        } else if (b <= 0xbf) {
            skip = b & 0x1f;
            text = true;
        } else if (b == 0xd9 || b == 0xda || b == 0xdb) {
            // The length of a longer text follows in 1, 2 or 4 bytes, and those bytes must be
            // there before be reads them.
            const std::size_t k = b == 0xd9 ? 1 : b == 0xda ? 2 : 4;
            if (n - pos < k) return false;
            skip = be(k);
            text = true;
        } else if (b == 0xca || b == 0xcb) {
            skip = b == 0xca ? 4 : 8;
        } else if (b >= 0xcc && b <= 0xd3) {
            // Unsigned and signed integers both run through 1, 2, 4 and 8 bytes: 0xcd gives 1 << 1
            // = 2 bytes, and 0xd3 gives 1 << 3 = 8.
            skip = std::uint64_t{1} << ((b - 0xcc) % 4);
        } else if (b >= 0xdc && b <= 0xdf) {
            const std::size_t k = (b == 0xdc || b == 0xde) ? 2 : 4;
            if (n - pos < k) return false;
            map = b >= 0xde;
            children = be(k) * (map ? 2 : 1);
        } else {
            return false;  // binary, extensions, and the unused 0xc1
        }
        if (key && !text) return false;
        // Compared with what is left rather than added to pos, so a huge announced length cannot
        // overflow the sum.
        if (skip > n - pos) return false;
        pos += static_cast<std::size_t>(skip);
        if (children > 0) {
            // Each child takes at least one byte, so a count above the bytes left cannot be met
            // and is refused at once. An empty container opens no level and passes even at the
            // depth limit.
            if (children > n - pos || depth >= max_depth) return false;
            open[depth++] = {children, map};
        }
        while (depth > 0 && open[depth - 1].left == 0) --depth;
    }
    // Bytes after the one value make the input invalid too.
    return pos == n;
}
}  // namespace

// The handlers and timers set up here all capture this server. The timers fire once per start, so
// each callback starts its own again for the next round.
RelayServer::RelayServer(Scheduler& scheduler, EnetTransport& transport, HttpClient& http, Catalogue catalogue,
                         RankRules ranks, RelayServerOptions options, LogFn log)
    : scheduler_(scheduler), transport_(transport), http_(http), catalogue_(std::move(catalogue)),
      ranks_(std::move(ranks)), options_(std::move(options)), log_(std::move(log)), seed_source_(new_match_seed) {
    transport_.set_limits(options_.transport);
    overflow_ = transport_.overflowed.connect([this](int peer) {
        log_(format_text("SERVER: ligação %d cortada — não lê o que lhe é enviado", peer));
        drop(peer);  // cut off by the server: no seat is kept for it
    });
    // A stopping server takes no new peers.
    connected_ = transport_.connected.connect([this](int peer) {
        if (stopping_) transport_.disconnect(peer);
    });
    // The first pass runs on the first frame, then every pass_interval.
    pass_timer_.start(scheduler_, 0.0, [this] { matchmaking_pass(); });
    version_timer_.start(scheduler_, 0.0, [this] { refresh_version(); });
    // The first figures measure their rate from here.
    reported_at_ = scheduler_.msec();
    if (options_.stats_every > 0) stats_timer_.start(scheduler_, options_.stats_every, [this] { stats_tick(); });
}

void RelayServer::stats_tick() {
    stats_timer_.start(scheduler_, options_.stats_every, [this] { stats_tick(); });
    log_figures();
}

// The rate covers only the time since the last report: 300 messages more in 60 s give 5.0 per
// second. No time passed gives 0 instead of a division by zero.
void RelayServer::log_figures() {
    const std::int64_t now = scheduler_.msec();
    const double seconds = static_cast<double>(now - reported_at_) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(relayed_ - relayed_reported_) / seconds : 0.0;
    log_(format_text("SERVER: %zu ligações, %zu partidas, %zu na fila, %.1f mensagens/s (%llu reencaminhadas)%s",
                     transport_.peer_count(), live_by_id_.size(), queue_.size(), rate,
                     static_cast<unsigned long long>(relayed_), stopping_ ? " — a parar" : ""));
    reported_at_ = now;
    relayed_reported_ = relayed_;
}

// Can be called again without effect. The flag goes up first, so that packets arriving from now on
// get only the stopping message and no new peer stays.
void RelayServer::begin_stop() {
    if (stopping_) return;
    stopping_ = true;
    // Matches the server ends count for nobody: no results, no "left" to the partners.
    queue_.clear();
    for (auto& [peer, p] : peers_) {
        // Destroying the Lifetime cancels a check that is still waiting, which would otherwise put
        // its player into the emptied queue.
        p.check.reset();
        p.live.reset();
    }
    // Records of peers already gone existed only for their kept seats, and those ended with the
    // matches above.
    std::erase_if(peers_, [this](const auto& e) { return !transport_.is_connected(e.first); });
    live_by_id_.clear();
    const std::vector<int> peers = transport_.peer_ids();
    for (int peer : peers) send_error(peer, STOPPING);
    // Pushes the notices out now instead of leaving them for a later poll.
    transport_.flush();
    log_(format_text("SERVER: a parar — %zu ligações avisadas", peers.size()));
}

// Requests still running count as well, so that rank and history writes begun before the stop can
// end first.
bool RelayServer::stopped() const { return stopping_ && transport_.peer_count() == 0 && http_.in_flight() == 0; }

// Starts its timer again before anything else, so a skipped round does not end the series. A
// refresh time of 0 or less means the version is asked for once, plus any request started by
// min_version.
void RelayServer::refresh_version() {
    if (options_.version_refresh > 0)
        version_timer_.start(scheduler_, options_.version_refresh, [this] { refresh_version(); });
    // One request at a time: an answer still awaited will serve this round too.
    if (version_asked_ || stopping_) return;
    Task<void> fetch = fetch_version();  // runs on by itself
}

Task<void> RelayServer::fetch_version() {
    version_asked_ = true;
    const Json ver = co_await internal("GET", "/api/version", Json(), &lifetime_);
    version_asked_ = false;
    // Without an answer the last minimum stands; before any, none is asked for ("0.0.0").
    if (!ver.empty() || !version_known_) {
        const std::string min = json_string(ver, "min", "0.0.0");
        min_version_ = min.empty() ? "0.0.0" : min;
    }
    version_known_ = true;
    if (!version_waiters_) co_return;
    // Taken out of the member before anyone wakes, so a waiter resumed here cannot change which
    // list the loop is working through.
    std::shared_ptr<Waiters> list = std::move(version_waiters_);
    while (!list->empty()) {
        CheckWaiter* w = list->front();
        list->pop_front();
        // The entry is already off the list, so the waiter must forget it; otherwise its
        // destructor would erase it a second time.
        w->list.reset();
        w->answer.resume(Json(min_version_));
    }
}

Task<std::string> RelayServer::min_version(Lifetime* lifetime) {
    if (version_known_) co_return min_version_;
    // Only until the first answer: requests that came before it wait for it together.
    CheckWaiter waiter(lifetime);
    if (!version_waiters_) version_waiters_ = std::make_shared<Waiters>();
    // The waiter joins the list before the fetch starts, so the answer finds it there.
    waiter.list = version_waiters_;
    waiter.at = version_waiters_->insert(version_waiters_->end(), &waiter);
    if (!version_asked_) {
        Task<void> fetch = fetch_version();
    }
    const Json min = co_await waiter.answer;
    co_return min.get<std::string>();
}

RelayServer::~RelayServer() = default;

// A call that cannot be encoded gives no bytes and is not sent.
void RelayServer::send(int peer, std::string_view call, Json args) {
    auto bytes = rpc::encode(call, std::move(args));
    if (!bytes.empty()) transport_.send(peer, bytes);
}

void RelayServer::send_error(int peer, const std::string& text) {
    send(peer, "_rpc_relayed", Json::array({"error", text}));
}

// Creates the record on first use. Its two windows open now, so the first limits are counted from
// the peer's first activity rather than from time zero.
RelayServer::Peer& RelayServer::state_of(int peer) {
    auto [it, added] = peers_.try_emplace(peer);
    if (added) it->second.refusal_window_start = it->second.queue_window_start = scheduler_.msec();
    return it->second;
}

RelayServer::Peer* RelayServer::find_peer(int peer) {
    auto it = peers_.find(peer);
    return it == peers_.end() ? nullptr : &it->second;
}

const RelayServer::Peer* RelayServer::find_peer(int peer) const {
    auto it = peers_.find(peer);
    return it == peers_.end() ? nullptr : &it->second;
}

// A record outlives its connection only while it holds a match, which is how a kept seat is found
// again under its old peer number.
void RelayServer::forget_if_gone(int peer) {
    auto it = peers_.find(peer);
    if (it != peers_.end() && !it->second.live && !transport_.is_connected(peer)) peers_.erase(it);
}

// Counts a refused packet and cuts the peer off once it reaches the limit within one window. The
// window starts with the first refusal after the old one ran out, and then the count begins again
// at 1.
void RelayServer::refuse(int peer, const std::string& why) {
    Peer& st = state_of(peer);
    const std::int64_t now = scheduler_.msec();
    if (now - st.refusal_window_start >= ms(options_.refusal_window)) {
        st.refusal_window_start = now;
        st.refusals = 0;
    }
    ++st.refusals;
    // A limit of 0 turns cutting off but leaves the counting and the log lines.
    const bool cut = options_.refusals_to_drop > 0 && st.refusals >= options_.refusals_to_drop;
    if (may_log(peer, false))
        log_(format_text("Net: dropped a packet from peer %d: %s", peer, clean_text(why, 200).c_str()));
    if (cut) cut_off(peer, format_text("%d pacotes recusados", st.refusals), true);
}

bool RelayServer::may_log(int peer, bool cut) {
    // Counted per address, not per peer: a sender that reconnects after every cut would
    // otherwise get a fresh allowance each time.
    const std::string address = transport_.peer_address(peer);
    const std::int64_t now = scheduler_.msec();
    auto it = address_log_.find(address);
    if (it != address_log_.end() && now - it->second.window_start >= ms(options_.refusal_window)) {
        // The closing window's summary is written before its counters go, since they are the only
        // record of the lines left out.
        report_unlogged(it->first, it->second);
        address_log_.erase(it);
        it = address_log_.end();
    }
    if (it == address_log_.end()) it = address_log_.emplace(address, AddressLog{now, 0, 0}).first;
    AddressLog& a = it->second;
    // The window's last line is kept for a cut, so that one always shows.
    if (a.logged < options_.log_lines_per_address - (cut ? 0 : 1)) {
        ++a.logged;
        return true;
    }
    ++a.unlogged;
    return false;
}

void RelayServer::report_unlogged(const std::string& address, const AddressLog& a) {
    if (a.unlogged > 0)
        log_(format_text("Net: %d more lines about %s left out (refused packets, cut connections)", a.unlogged,
                         address.c_str()));
}

// may_log closes a window only when the same address is heard from again; this sweep, run with
// every matchmaking pass, reports and frees the windows of addresses that went quiet.
void RelayServer::close_log_windows() {
    const std::int64_t now = scheduler_.msec();
    for (auto it = address_log_.begin(); it != address_log_.end();) {
        if (now - it->second.window_start < ms(options_.refusal_window)) {
            ++it;
            continue;
        }
        report_unlogged(it->first, it->second);
        it = address_log_.erase(it);
    }
}

// Ends the match before the connection, so the later disconnect finds no seat to keep. The record
// is erased explicitly because drop leaves it while the peer is still connected. With budgeted
// false the line is logged whatever the address has used up.
void RelayServer::cut_off(int peer, const std::string& why, bool budgeted) {
    if (!budgeted || may_log(peer, true)) log_(format_text("SERVER: ligação %d cortada — %s", peer, why.c_str()));
    drop(peer);
    peers_.erase(peer);
    transport_.disconnect(peer);
}

void RelayServer::on_packet(int peer, const std::uint8_t* data, std::size_t size) {
    if (!transport_.is_connected(peer)) return;  // cut off earlier in this same poll
    if (stopping_) return send_error(peer, STOPPING);
    // The quick path comes first and declines whatever it does not recognise, so declining is no
    // refusal: the packet is still decoded in full below.
    if (relay_as_is(peer, data, size)) return;
    std::string why;
    auto call = rpc::decode(data, size, &why);
    if (!call) return refuse(peer, why);
    const rpc::CallDef* def = rpc::find_call(call->name);
    // A call can be valid in the protocol and still be meant only for devices; such a call counts
    // as a refusal here.
    if (!rpc::accepted_from(*def, peer) ||
        (call->name != "_rpc_queue" && call->name != "_rpc_relay" && call->name != "_rpc_report" &&
         call->name != "_rpc_rejoin" && call->name != "_rpc_leave"))
        return refuse(peer, call->name + " is not a call for the server");
    on_call(peer, *call);
}

// Counts before comparing, so with 5 allowed the fifth request passes and the sixth does not.
// Requests turned down count as well.
bool RelayServer::take_queue_request(int peer) {
    Peer& st = state_of(peer);
    const std::int64_t now = scheduler_.msec();
    if (now - st.queue_window_start >= ms(options_.queue_window)) {
        st.queue_window_start = now;
        st.queue_requests = 0;
    }
    return ++st.queue_requests <= options_.queue_requests_per_window;
}

void RelayServer::on_call(int peer, const rpc::Call& call) {
    const Json& a = call.args;
    if (call.name == "_rpc_queue") {
        if (!take_queue_request(peer)) return refuse(peer, "too many queue requests");
        const Json& info = a[0];
        // The value must also be stored as a JSON integer, so a number in another form is turned
        // down even if it converts to the right one.
        if (json_int(info, "v", -1) != rpc::PROTOCOL || !info["v"].is_number_integer()) {
            send_error(peer, "Versão incompatível — atualiza o jogo.");
            return;
        }
        // Asking to queue while in a match leaves that match, with the same result as leaving on
        // purpose.
        drop(peer);  // also cancels a check still running for an earlier request
        auto& lt = state_of(peer).check;
        // The check's waits hang on this Lifetime: resetting it, as drop, pair and begin_stop do,
        // cancels the check.
        lt = std::make_unique<Lifetime>();
        Task<void> check = handle_queue(peer, info, lt.get());  // runs on by itself
    } else if (call.name == "_rpc_relay") {
        handle_relay(peer, a[0].get<std::string>(), a[1]);
    } else if (call.name == "_rpc_report") {
        handle_report(peer, a[0].get<std::int64_t>(), a[1].get<std::string>());
    } else if (call.name == "_rpc_rejoin") {
        handle_rejoin(peer, a[0]);
    } else if (call.name == "_rpc_leave") {
        drop(peer);  // on purpose: no seat is kept
    }
    // Every other call is meant for devices; a server ignores it.
}

// Every failure, be it no transfer, a status other than 200 or a body that is not a JSON object,
// comes back as an empty object, so callers test for empty and catch nothing.
Task<Json> RelayServer::internal(std::string method, std::string path, Json body, Lifetime* lifetime) {
    // A null body sends no text at all. Invalid UTF-8 is replaced, because dump would otherwise
    // throw on it.
    std::string text = body.is_null() ? std::string() : body.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::vector<std::string> headers;  // built here: g++ 12 trips over a braced list inside co_await
    headers.emplace_back("Content-Type: application/json");
    HttpReply r = co_await http_.request(std::move(method), options_.accounts_url + path, std::move(headers),
                                         std::move(text), options_.http_timeout, lifetime);
    if (!r.transferred || r.status != 200) co_return Json::object();
    auto j = parse_json(r.body);
    if (!j || !j->is_object()) co_return Json::object();
    co_return std::move(*j);
}

// Answers from the cache while the entry lasts; otherwise joins the request already running for
// this key, or starts one. Ten askers of one key at once cause a single request.
Task<Json> RelayServer::shared_check(std::string key, std::string path, Lifetime* lifetime) {
    if (auto hit = cache_.find(key); hit != cache_.end()) {
        if (hit->second.until > scheduler_.msec()) co_return hit->second.result;
        cache_.erase(hit);
    }
    CheckWaiter waiter(lifetime);
    auto& list = waiting_[key];
    const bool first = !list;
    if (first) list = std::make_shared<Waiters>();
    waiter.list = list;
    waiter.at = list->insert(list->end(), &waiter);
    // Started only after this waiter is on the list, so even a quick answer reaches it.
    if (first) {
        Task<void> fetch = fetch_check(key, std::move(path));  // runs on by itself
    }
    Json result = co_await waiter.answer;
    co_return result;
}

Task<void> RelayServer::fetch_check(std::string key, std::string path) {
    // Owned by the server, not by the asker: others may be waiting on the same answer.
    Json result = co_await internal("GET", std::move(path), Json(), &lifetime_);
    // Kept before anyone wakes, so an asker that comes back at once finds the answer in the cache.
    // Empty answers are kept as well.
    remember(key, result);
    auto it = waiting_.find(key);
    if (it == waiting_.end()) co_return;
    std::shared_ptr<Waiters> list = std::move(it->second);
    // The entry goes before the waking starts, so a new request for this key begins a list of its
    // own instead of joining one being emptied.
    waiting_.erase(it);
    // Waking one asker may cancel others (a drop); each is taken off the list before it wakes.
    while (!list->empty()) {
        CheckWaiter* w = list->front();
        list->pop_front();
        w->list.reset();
        w->answer.resume(result);
    }
}

void RelayServer::remember(const std::string& key, const Json& result) {
    const std::int64_t now = scheduler_.msec();
    // Expired entries are cleared only from 1024 entries on, which spares small caches a full
    // sweep at each insert.
    if (cache_.size() >= 1024) std::erase_if(cache_, [now](const auto& e) { return e.second.until <= now; });
    if (cache_.size() >= 8192) cache_.clear();  // a flood of distinct tokens: start over
    cache_[key] = {result, now + ms(options_.check_cache_seconds)};
}

void RelayServer::forget_account(std::int64_t account_id) {
    // Its points just changed: the next queue request asks the service again.
    std::erase_if(cache_, [account_id](const auto& e) {
        return e.first.rfind("session:", 0) == 0 && json_int(e.second.result, "id", -1) == account_id;
    });
}

// Runs the checks before a player may wait: version first, then the session for a ranked request.
// After each wait the connection is tested again, since the peer may have gone meanwhile. A casual
// request needs no account.
Task<void> RelayServer::handle_queue(int peer, Json info, Lifetime* lifetime) {
    const std::string min = co_await min_version(lifetime);
    if (!transport_.is_connected(peer)) co_return;
    if (version_less(json_string(info, "version", "0.0.0"), min)) {
        send_error(peer, "Versão desatualizada — atualiza o jogo para jogar online.");
        co_return;
    }
    if (json_bool(info, "ranked", false) && info["ranked"].is_boolean()) {
        const std::string token = json_string(info, "token");
        Json account = Json::object();
        // An empty or oversized token cannot be a session; no need to ask.
        // Cached under the token's hash: the token itself is kept nowhere.
        if (!token.empty() && token.size() <= 512)
            account = co_await shared_check("session:" + sha256_hex(token),
                                            "/internal/session?token=" + HttpClient::url_encode(token), lifetime);
        if (!transport_.is_connected(peer)) co_return;
        // A failed request and an unknown session look the same here: both lack an id.
        if (account.empty() || !json_has(account, "id")) {
            send_error(peer, "Sessão inválida — inicia sessão outra vez.");
            co_return;
        }
        // Points stay in the range the league tables work with, whatever the service says.
        const int points =
            static_cast<int>(std::clamp<std::int64_t>(json_int(account, "rank_points", 0), 0, 1'000'000'000));
        // The clamped number replaces the service's own, because pair and finish_ranked read the
        // points from this copy.
        account["rank_points"] = points;
        info["account"] = account;
        info["league"] = ranks_.rank_for ? ranks_.rank_for(points) : 0;
        // A ranked player appears under the account's name and league; what the device sent for
        // them is overwritten.
        info["name"] = json_string(account, "name", "?");
        info["ranked"] = true;
        // Removed before the info is queued, because the match config sent to both devices is
        // built from it.
        info.erase("token");
    } else {
        info["ranked"] = false;
        info.erase("token");
    }
    enqueue(peer, std::move(info));
}

void RelayServer::enqueue(int peer, Json info) {
    // A casual player's league is whatever the device claims; keep it a plain integer.
    info["league"] = json_int(info, "league", 0);
    const bool ranked = json_bool(info, "ranked");
    const std::int64_t league = json_int(info, "league", 0);
    const std::int64_t account = ranked ? json_int(json_object(info, "account"), "id", 0) : 0;
    // Entries go to the back, so the queue stays in order of arrival, which matchmaking_pass
    // relies on to serve the longest waiting first. The info is packed until pair needs it.
    queue_.push_back({peer, scheduler_.msec(), league, account, ranked, Json::to_msgpack(info)});
    log_(format_text("SERVER: na fila %d (%s, liga %lld) — %d à espera", peer, ranked ? "ranked" : "normal",
                     static_cast<long long>(league), static_cast<int>(queue_.size())));
}

// False means this path does not apply and the packet must be decoded; true means it was dealt
// with, even when there was nobody to pass it to.
bool RelayServer::relay_as_is(int peer, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t head = sizeof RELAY_HEAD;
    if (size > rpc::MAX_PACKET || size < head + 2 || std::memcmp(data, RELAY_HEAD, head) != 0) return false;
    // A short text's header is 0xa0 plus its length, so 0xa5 gives 5. Any other header leaves a
    // number above 7, the length of the longest kind accepted here, and is declined.
    const std::size_t kind_size = data[head] ^ 0xa0u;
    // The last 1 stands for the payload, which takes at least one byte.
    if (kind_size > 7 || size < head + 1 + kind_size + 1) return false;
    const std::string_view kind(reinterpret_cast<const char*>(data + head + 1), kind_size);
    if (kind != "request" && kind != "apply" && kind != "reject") return false;
    const std::uint8_t* payload = data + head + 1 + kind_size;
    const std::size_t payload_size = size - head - 1 - kind_size;
    // One level less than a whole call may have: the call's array is the first.
    if (!plain_value(payload, payload_size, rpc::MAX_DEPTH - 1)) return false;
    // The kind and the payload go out as they came, in the packet they came in.
    const bool in_place = transport_.is_received(data);
    const int to = relay_payload(peer, kind, payload, payload_size);
    // Out of turn or without a match, the message is dropped without counting as a refusal.
    if (to == 0) return true;
    // Only the head changes, from 12 bytes to 14. A packet that is not in the transport's own
    // receive buffer is copied together by send_relayed instead.
    if (in_place ? transport_.forward_received(to, head, RELAYED_HEAD, sizeof RELAYED_HEAD)
                 : send_relayed(to, kind, payload, payload_size))
        ++relayed_;
    return true;
}

// The path for packets relay_as_is declined, among them the kind "over". The decoded payload is
// packed again, so its bytes may differ from those received while its value is the same.
void RelayServer::handle_relay(int peer, const std::string& kind, const Json& payload) {
    if (kind == "over") {
        // Said by a device at its game over; not passed on.
        if (Peer* p = find_peer(peer); p && p->live) p->live->over = true;
        return;
    }
    if (kind != "request" && kind != "apply" && kind != "reject") return;
    const std::vector<std::uint8_t> bytes = Json::to_msgpack(payload);
    const int to = relay_payload(peer, kind, bytes.data(), bytes.size());
    if (to != 0 && send_relayed(to, kind, bytes.data(), bytes.size())) ++relayed_;
}

bool RelayServer::send_relayed(int peer, std::string_view kind, const std::uint8_t* payload, std::size_t size) {
    // out_ is a member so that its memory is used again from message to message.
    out_.assign(std::begin(RELAYED_HEAD), std::end(RELAYED_HEAD));
    // The one-byte header holds lengths up to 31, enough for the kinds sent: "apply" gives 0xa5.
    out_.push_back(static_cast<std::uint8_t>(0xa0u | kind.size()));
    out_.insert(out_.end(), kind.begin(), kind.end());
    out_.insert(out_.end(), payload, payload + size);
    return transport_.send(peer, out_);
}

// Checks that the sender may say this, notes its activity, logs what is applied and returns the
// partner's peer number, or 0 when the message goes nowhere. Both relay paths come through here,
// so the rules are the same for both.
int RelayServer::relay_payload(int peer, std::string_view kind, const std::uint8_t* payload, std::size_t size) {
    Peer* p = find_peer(peer);
    if (!p || !p->live) return 0;
    LiveMatch& m = *p->live;
    // Player 2 only asks; only player 1, the judge, applies and rejects.
    if ((kind == "request") != (p->pid == 2)) return 0;
    // Only messages let through count as playing, so sending out of turn does not hold off
    // check_idle.
    p->last_match_message = scheduler_.msec();
    if (kind == "apply") {
        // Kept unread for a seat that drops and comes back: it plays them in again.
        if (!m.log_full) {
            if (m.log_ends.size() < options_.log_records && m.log.size() + size <= options_.log_bytes) {
                m.log.append(reinterpret_cast<const char*>(payload), size);
                // Each record is marked by where it ends: records of 10 and 25 bytes give 10 and
                // 35, which reseat uses to cut them apart again.
                m.log_ends.push_back(static_cast<std::uint32_t>(m.log.size()));
            } else {
                // A log with a gap could not rebuild the match, so it is given up for good, and
                // keep_seat then refuses a seat. Swapping with an empty value frees the memory,
                // which clear need not do.
                m.log_full = true;
                std::string().swap(m.log);
                std::vector<std::uint32_t>().swap(m.log_ends);
            }
        }
    }
    return m.peers[3 - p->pid];
}

int RelayServer::player_number(const RankedMatch& m, int peer) const {
    if (m.peers[1] == peer) return 1;
    if (m.peers[2] == peer) return 2;
    return 0;
}

// Ranked points are settled here only when both players have reported the same winner and
// checksum. Until the second report arrives a player may send its own again, and the later one
// replaces it.
void RelayServer::handle_report(int peer, std::int64_t winner, const std::string& checksum) {
    Peer* rec = find_peer(peer);
    if (!rec || !rec->live || !rec->live->ranked || rec->live->ranked->done) return;
    if (winner != 1 && winner != 2) return;
    RankedMatch* m = rec->live->ranked.get();
    const int pid = player_number(*m, peer);
    if (pid == 0) return;
    rec->last_match_message = scheduler_.msec();
    m->reported[pid] = true;
    m->report_winner[pid] = static_cast<int>(winner);
    m->report_checksum[pid] = checksum;
    if (!m->reported[1] || !m->reported[2]) return;
    if (m->report_winner[1] == m->report_winner[2] && m->report_checksum[1] == m->report_checksum[2]) {
        finish_ranked(*m, m->report_winner[1]);
        return;
    }
    // Closed without a winner: no points change, and a player leaving afterwards causes no result.
    m->done = true;
    auto show = [&](int p) {
        return "[" + std::to_string(m->report_winner[p]) + ", \"" + clean_text(m->report_checksum[p], 512) + "\"]";
    };
    log_("SERVER: resultados diferentes — ranked sem pontos: " + show(1) + " " + show(2));
}

void RelayServer::finish_ranked(RankedMatch& rm, int winner) {
    RankedMatch* m = &rm;
    // Set first, so that a later report, drop or lost connection does not settle the match a
    // second time.
    m->done = true;
    forget_account(json_int(m->acc[1], "id", 0));
    forget_account(json_int(m->acc[2], "id", 0));
    Json entry = Json::object();
    entry["a1"] = json_int(m->acc[1], "id", 0);
    entry["a2"] = json_int(m->acc[2], "id", 0);
    entry["winner"] = winner;
    for (int p = 1; p <= 2; ++p) {
        const int before = static_cast<int>(json_int(m->acc[p], "rank_points", 0));
        // Without a points rule the points stay as they were, but the writes and the history entry
        // are still made.
        const int after = ranks_.points_after ? ranks_.points_after(before, winner == p) : before;
        entry["p" + std::to_string(p) + "_before"] = before;
        entry["p" + std::to_string(p) + "_after"] = after;
        // Nobody waits for these writes; a lost one is lost.
        Task<Json> write = internal("POST", "/internal/rank",
                                    Json{{"account_id", json_int(m->acc[p], "id", 0)}, {"points", after}}, &lifetime_);
        // A player who has already gone still has the new points written, and only misses the
        // notice.
        if (transport_.is_connected(m->peers[p])) send(m->peers[p], "_rpc_rank_update", Json::array({after}));
    }
    Task<Json> history = internal("POST", "/internal/match", entry, &lifetime_);
    log_(format_text("SERVER: ranked — venceu o jogador %d", winner));
}

// Takes a peer out of whatever it is in: queue, running check or match. Leaving a match ends it
// for both. Harmless for a peer that has none of these.
void RelayServer::drop(int peer) {
    std::erase_if(queue_, [peer](const QueueEntry& e) { return e.peer == peer; });
    Peer* p = find_peer(peer);
    if (!p) return;
    p->check.reset();  // cancels a check still running
    if (!p->live) return;
    // Moved into a local, which keeps the match alive to the end of this function although both
    // records and live_by_id_ let go of it below.
    const std::shared_ptr<LiveMatch> m = std::move(p->live);
    if (m->ranked && !m->ranked->done) {
        RankedMatch& r = *m->ranked;
        const int pid = player_number(r, peer);
        // Leaving an undecided ranked match loses it: if player 1 leaves, 3 - 1 = 2 wins. When
        // exactly one report is in, the winner it names stands instead.
        int winner = 3 - pid;
        if (r.reported[1] != r.reported[2]) winner = r.reported[1] ? r.report_winner[1] : r.report_winner[2];
        finish_ranked(r, winner);
    }
    const int partner = m->peers[1] == peer ? m->peers[2] : m->peers[1];
    if (Peer* q = find_peer(partner)) q->live.reset();
    live_by_id_.erase(m->id);
    if (transport_.is_connected(partner)) send(partner, "_rpc_relayed", Json::array({"left", nullptr}));
    // A seat kept for a peer gone leaves nothing of it here.
    forget_if_gone(partner);
    forget_if_gone(peer);
}

// When a seat is kept, its record still holds the match and forget_if_gone leaves it; in all other
// cases the record goes now.
void RelayServer::on_disconnected(int peer) {
    if (!keep_seat(peer)) drop(peer);
    forget_if_gone(peer);
}

// Marks the seat as away and tells the partner how long it will be held. True means the match goes
// on and the caller must not drop the peer.
bool RelayServer::keep_seat(int peer) {
    if (options_.seat_kept_for <= 0) return false;
    Peer* p = find_peer(peer);
    if (!p || !p->live) return false;
    LiveMatch& m = *p->live;
    // Both seats gone, or a ranked match already decided: nothing to come back to.
    if (m.away != 0 || m.log_full || m.over || (m.ranked && m.ranked->done)) return false;
    const int pid = p->pid;
    // Its windows start again with whoever takes the seat.
    p->refusals = p->queue_requests = 0;
    m.away = pid;
    // A single deadline per match is enough, because only one seat can be away at a time.
    m.away_until = scheduler_.msec() + ms(options_.seat_kept_for);
    const int partner = m.peers[3 - pid];
    const auto seconds = static_cast<std::int64_t>(options_.seat_kept_for);
    if (transport_.is_connected(partner)) send(partner, "_rpc_relayed", Json::array({"away", seconds}));
    log_(format_text("SERVER: jogador %d da partida %lld sem ligação — lugar guardado %lld s", pid,
                     static_cast<long long>(m.id), static_cast<long long>(seconds)));
    return true;
}

void RelayServer::expire_seats() {
    const std::int64_t now = scheduler_.msec();
    // Gathered first, because drop erases from live_by_id_ and would upset a loop running over it.
    std::vector<int> gone;
    for (const auto& [id, m] : live_by_id_)
        if (m->away != 0 && now >= m->away_until) gone.push_back(m->peers[m->away]);
    for (int peer : gone) {
        log_(format_text("SERVER: a ligação %d não voltou — conta como saída", peer));
        drop(peer);  // as if it had left then: the ranked result for leaving, "left" to the partner
    }
}

// The same text whatever was wrong, so the answer does not tell which part of the proof failed.
// Each failed try also counts towards cutting the peer off.
void RelayServer::refuse_rejoin(int peer) {
    send_error(peer, "Não foi possível voltar à partida.");
    refuse(peer, "a rejoin that does not hold a kept seat");
}

// The match must exist with a seat away, the protocol must fit and the peer must not be in a match
// already. Only then is the secret hashed and compared, so its length is bounded first.
void RelayServer::handle_rejoin(int peer, const Json& proof) {
    const Json& secret = proof.contains("secret") ? proof["secret"] : Json();
    auto it = live_by_id_.find(json_int(proof, "match", 0));
    if (json_int(proof, "v", -1) != rpc::PROTOCOL || it == live_by_id_.end() || it->second->away == 0 ||
        !secret.is_string() || secret.get_ref<const std::string&>().size() > 128 ||
        (find_peer(peer) && find_peer(peer)->live))
        return refuse_rejoin(peer);
    LiveMatch& m = *it->second;
    // Seats count from 1 and the hashes from 0. Only the seat that is away is compared, so the
    // partner's secret does not open it.
    const std::array<char, 64>& kept = m.seat_hash[m.away - 1];
    if (!constant_time_equal(sha256_hex(secret.get<std::string>()), std::string_view(kept.data(), kept.size())))
        return refuse_rejoin(peer);
    std::erase_if(queue_, [peer](const QueueEntry& e) { return e.peer == peer; });
    // A check still running would put this peer in the queue after it had taken its seat.
    if (Peer* p = find_peer(peer)) p->check.reset();
    reseat(m, m.away, peer);
}

void RelayServer::reseat(LiveMatch& m, int pid, int peer) {
    // Read before m.peers is overwritten, since the old number is the only way to the old record.
    const int old = m.peers[pid];
    const int partner = m.peers[3 - pid];
    Peer& now = state_of(peer);
    Peer* gone = find_peer(old);
    // The match moves over from the old record, so that record can be erased without ending the
    // match.
    now.live = gone ? std::move(gone->live) : live_by_id_[m.id];
    now.pid = pid;
    if (gone) peers_.erase(old);
    m.peers[pid] = peer;
    m.away = 0;
    // A ranked match has its own peer numbers, which the reports and the points notice go by.
    if (m.ranked) m.ranked->peers[pid] = peer;
    // Both clocks start again, or the time spent waiting would count as idleness at the next pass.
    state_of(peer).last_match_message = state_of(partner).last_match_message = scheduler_.msec();
    // The config and count go ahead of the records, so the device knows how many of the "apply"
    // messages that follow are replay.
    send(peer, "_rpc_resync",
         Json::array({Json{{"config", Json::from_msgpack(m.config)},
                           {"pid", pid},
                           {"count", static_cast<std::int64_t>(m.log_ends.size())}}}));
    const auto* records = reinterpret_cast<const std::uint8_t*>(m.log.data());
    std::uint32_t from = 0;
    // With ends at 10 and 35 this sends bytes 0 to 9, then 10 to 34, in the order they were first
    // applied.
    for (std::uint32_t end : m.log_ends) {
        send_relayed(peer, "apply", records + from, end - from);
        from = end;
    }
    if (transport_.is_connected(partner)) send(partner, "_rpc_relayed", Json::array({"back", nullptr}));
    log_(format_text("SERVER: jogador %d de volta à partida %lld (ligação %d)", pid, static_cast<long long>(m.id),
                     peer));
}

void RelayServer::check_idle() {
    if (options_.idle_limit <= 0) return;
    const std::int64_t now = scheduler_.msec();
    const std::int64_t limit = ms(options_.idle_limit);
    // Collected first, because cut_off ends matches and erases them from the map being walked.
    std::vector<int> idle;
    for (const auto& [id, m] : live_by_id_) {
        // Nobody plays while a seat is kept; its own limit ends that wait.
        if (m->away != 0) continue;
        const int peer = m->peers[1];
        const int partner = m->peers[2];
        const std::int64_t judge = now - state_of(peer).last_match_message;
        const std::int64_t other = now - state_of(partner).last_match_message;
        // Player 1 judges and sends at least the end of every turn, its own and (on time) the
        // other's; so while it is silent too, player 2 cannot be the one holding the match up.
        if (judge >= limit)
            idle.push_back(peer);
        else if (other >= limit && judge < limit / 2)
            idle.push_back(partner);
    }
    for (int peer : idle) cut_off(peer, "sem jogar durante dois turnos — conta como saída", false);
}

// The server's regular round: it starts its timer again, clears out idle matches, expired seats
// and old log windows, then pairs the queue from the front.
void RelayServer::matchmaking_pass() {
    pass_timer_.start(scheduler_, options_.pass_interval, [this] { matchmaking_pass(); });
    check_idle();
    expire_seats();
    close_log_windows();
    const std::int64_t now = scheduler_.msec();
    const auto any_after = static_cast<std::int64_t>(options_.match_any_after * 1000.0);
    std::size_t i = 0;
    while (i < queue_.size()) {
        const QueueEntry& a = queue_[i];
        const bool a_ranked = a.ranked;
        std::size_t found = queue_.size();
        // Looking only further back is enough: each entry before i has already been compared with
        // everything behind it and found no partner.
        for (std::size_t j = i + 1; j < queue_.size(); ++j) {
            const QueueEntry& b = queue_[j];
            if (b.ranked != a_ranked) continue;
            // One account queued from two devices must not play itself for points.
            if (a_ranked && a.account_id == b.account_id) continue;
            const bool same_league = a.league == b.league;
            // The longer wait of the two counts. With a limit of 20 s, a player waiting 20 s can
            // be paired across leagues with one who has just arrived.
            const std::int64_t waited = now - std::min(a.since, b.since);
            if (same_league || waited >= any_after) {
                found = j;
                break;
            }
        }
        if (found == queue_.size()) {
            // i moves on only when nobody fits; after a pairing the next entry has slid into its
            // place.
            ++i;
            continue;
        }
        QueueEntry ea = std::move(queue_[i]);
        QueueEntry eb = std::move(queue_[found]);
        // The later position goes first; erasing i before it would shift the partner's entry down
        // by one.
        queue_.erase(queue_.begin() + static_cast<long>(found));
        queue_.erase(queue_.begin() + static_cast<long>(i));
        pair(ea, eb);
    }
    // What a burst of waiting players took goes back once they are all paired.
    if (queue_.empty()) std::vector<QueueEntry>().swap(queue_);
}

// Makes the match: numbers the players, builds the config both share, registers the match and
// tells each device its number and then its seat secret. The first argument, which waited longer
// in the queue, becomes player 1 and thereby the judge.
void RelayServer::pair(const QueueEntry& a, const QueueEntry& b) {
    Peer& pa = state_of(a.peer);
    Peer& pb = state_of(b.peer);
    pa.check.reset();  // both checks are over: nothing to cancel any more, nothing to keep
    pb.check.reset();
    pa.pid = 1;
    pb.pid = 2;
    // Starts the idle clock, so time spent in the queue does not count against either player.
    pa.last_match_message = pb.last_match_message = scheduler_.msec();
    const std::int64_t seed = seed_source_();
    const Json info_a = Json::from_msgpack(a.info);
    const Json info_b = Json::from_msgpack(b.info);
    Json config = build_match_config(info_a, info_b, seed, catalogue_);
    const bool ranked = a.ranked;
    std::shared_ptr<RankedMatch> ranked_match;
    if (ranked) {
        config["ranked"] = true;
        // Drawn from the match seed, so the same seed and decks give the same reduced decks.
        Rng rng(static_cast<std::uint64_t>(seed));
        const Json& acc_a = info_a["account"];
        const Json& acc_b = info_b["account"];
        if (ranks_.reduced_deck && ranks_.deck_size) {
            for (int p = 1; p <= 2; ++p) {
                const int points = static_cast<int>(json_int(p == 1 ? acc_a : acc_b, "rank_points", 0));
                auto deck = config["decks"][std::to_string(p)].get<std::vector<std::string>>();
                // Done before the config is packed and sent, so a device that rejoins gets the
                // same reduced decks as at the start.
                config["decks"][std::to_string(p)] = ranks_.reduced_deck(deck, ranks_.deck_size(points), rng);
            }
        }
        ranked_match = std::make_shared<RankedMatch>();
        ranked_match->peers[1] = a.peer;
        ranked_match->peers[2] = b.peer;
        ranked_match->acc[1] = acc_a;
        ranked_match->acc[2] = acc_b;
    }
    auto live = std::make_shared<LiveMatch>();
    live->id = next_match_id_++;
    // Three owners share the match: both records and live_by_id_. drop, begin_stop and reseat have
    // to keep them in step.
    pa.live = pb.live = live;
    live->config = Json::to_msgpack(config);
    live->peers[1] = a.peer;
    live->peers[2] = b.peer;
    // Stays null for a casual match, which is how the other methods tell the two apart.
    live->ranked = std::move(ranked_match);
    live_by_id_[live->id] = live;
    send(a.peer, "_rpc_matched", Json::array({config, 1}));
    send(b.peer, "_rpc_matched", Json::array({config, 2}));
    // Each device's proof of its seat, should its connection drop; only the hash stays here.
    for (int p = 1; p <= 2; ++p) {
        const std::string secret = random_hex(16);
        const std::string hash = sha256_hex(secret);
        // A SHA-256 in hex has 64 characters, just what the array holds; the smaller size is taken
        // so that neither end is passed.
        std::copy_n(hash.begin(), std::min(hash.size(), live->seat_hash[p - 1].size()), live->seat_hash[p - 1].begin());
        send(live->peers[p], "_rpc_seat", Json::array({Json{{"match", live->id}, {"secret", secret}}}));
    }
    log_(format_text("SERVER: partida %d vs %d%s", a.peer, b.peer, ranked ? " (ranked)" : ""));
}

std::vector<int> RelayServer::queued_peers() const {
    std::vector<int> out;
    for (const auto& e : queue_) out.push_back(e.peer);
    return out;
}

// Gives the partner's number even while its seat is away; it is then the number of the lost
// connection.
std::optional<int> RelayServer::partner_of(int peer) const {
    const Peer* p = find_peer(peer);
    if (!p || !p->live) return std::nullopt;
    return p->live->peers[3 - p->pid];
}

// Names the seat that is away in this peer's match, whether its own or its partner's; 0 also
// covers a peer without a match.
int RelayServer::away_seat(int peer) const {
    const Peer* p = find_peer(peer);
    return p && p->live ? p->live->away : 0;
}

// False once the result is settled, even if the match itself is still open.
bool RelayServer::in_ranked_match(int peer) const {
    const Peer* p = find_peer(peer);
    return p && p->live && p->live->ranked && !p->live->ranked->done;
}

std::size_t RelayServer::checks_in_flight() const {
    std::size_t n = 0;
    // A finished check leaves its Lifetime in the record until pair or drop resets it, so only
    // those still suspended are counted.
    for (const auto& [peer, p] : peers_) n += p.check && p.check->suspended() ? 1 : 0;
    return n;
}

}  // namespace zatra
