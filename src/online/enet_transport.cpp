/*
 * Carries reliable packets between numbered peers over one ENet host, which either listens or
 * holds a single outgoing connection. poll() reports overflows left by earlier sends, turns ENet
 * events into signals and then prunes half-open handshakes. A peer's number is kept in ENet's data
 * pointer; clearing it before a peer is dropped makes poll() ignore whatever still comes from it.
 * Each peer also has a byte meter shared with its queued packets, which can outlive the peer until
 * the last of them is freed.
 */
#include "online/enet_transport.hpp"

#include <enet/enet.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace zatra {

// Each queued packet points here through its userData, so the meter may be deleted only once its
// peer is gone and packets is 0, whichever comes last.
struct EnetTransport::QueueMeter {
    std::size_t bytes = 0;
    std::size_t packets = 0;
    bool orphan = false;  // its peer is gone; the last of its packets to go frees it
};

namespace {
// ENet has to be initialised before a host is created; call_once also covers transports made on
// several threads.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

// The number is stored as the pointer value itself, so nothing is allocated. A null pointer reads
// as 0, which is never given to a peer.
int id_of(ENetPeer* p) { return static_cast<int>(reinterpret_cast<std::intptr_t>(p->data)); }
void set_id(ENetPeer* p, int id) { p->data = reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); }

bool parse_ipv4(const std::string& ip, enet_uint32& out) {
    in_addr a{};
    if (inet_pton(AF_INET, ip.c_str(), &a) != 1) return false;
    out = a.s_addr;  // ENet keeps the host in network order
    return true;
}

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ENet frees a packet once every peer it went to has acknowledged it (or was reset).
void on_packet_free(ENetPacket* pk) {
    auto* m = static_cast<EnetTransport::QueueMeter*>(pk->userData);
    if (!m) return;
    pk->userData = nullptr;
    // Clamped so that the unsigned count cannot wrap below zero.
    m->bytes -= std::min(m->bytes, pk->dataLength);
    // While the peer is still known, an empty meter stays for its next packets; only an orphan
    // goes with its last one.
    if (--m->packets == 0 && m->orphan) delete m;
}

void limit(ENetHost* h, std::size_t max_packet) {
    // A peer can neither send one huge packet nor pile up buffers waiting for fragments.
    h->maximumPacketSize = max_packet;
    // With a max_packet of 1000, one peer may have 4000 bytes waiting on this side.
    h->maximumWaitingData = max_packet * 4;
}
}  // namespace

EnetTransport::EnetTransport() { global_init(); }

EnetTransport::~EnetTransport() { close(); }

// Ends any earlier session first, even when the arguments then turn out to be bad. next_id_ is not
// reset, so numbers are not reused by a later listen.
bool EnetTransport::listen(const std::string& bind_ip, int port, std::size_t max_peers, std::size_t max_packet) {
    close();
    if (port < 0 || port > 65535 || max_peers == 0) return false;
    ENetAddress addr{};
    if (bind_ip.empty() || bind_ip == "0.0.0.0") {
        addr.host = ENET_HOST_ANY;
    } else if (!parse_ipv4(bind_ip, addr.host)) {
        return false;
    }
    addr.port = static_cast<enet_uint16>(port);
    host_ = enet_host_create(&addr, max_peers, 1, 0, 0);
    if (!host_) return false;
    limit(host_, max_packet);
    listening_ = true;
    // duplicatePeers belongs to the ENet host, and this host is new, so limits set earlier have to
    // be applied again.
    set_limits(limits_);
    return true;
}

// May be called before listen(): the values are kept and applied there. Only duplicatePeers is
// copied into ENet; the other limits are read from limits_ whenever they are needed.
void EnetTransport::set_limits(const TransportLimits& limits) {
    limits_ = limits;
    if (host_ && listening_)
        host_->duplicatePeers = limits_.peers_per_address ? limits_.peers_per_address
                                                          : static_cast<std::size_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID);
}

bool EnetTransport::connect(const std::string& ip, int port, std::size_t max_packet, int connect_timeout_ms,
                            const std::string& bind_ip) {
    close();
    ENetAddress addr{};
    if (port <= 0 || port > 65535 || !parse_ipv4(ip, addr.host)) return false;
    addr.port = static_cast<enet_uint16>(port);
    // Its port stays 0, which leaves the choice of the local port to the system.
    ENetAddress local{};
    if (!bind_ip.empty() && !parse_ipv4(bind_ip, local.host)) return false;
    host_ = enet_host_create(bind_ip.empty() ? nullptr : &local, 1, 1, 0, 0);
    if (!host_) return false;
    limit(host_, max_packet);
    ENetPeer* p = enet_host_connect(host_, &addr, 1, 0);
    if (!p) {
        close();
        return false;
    }
    set_id(p, 1);
    const auto limit_ms = static_cast<enet_uint32>(connect_timeout_ms > 0 ? connect_timeout_ms : 5000);
    // The 0 selects ENet's default retry limit. With minimum and maximum equal, an unanswered
    // attempt ends at about limit_ms as a disconnect event, which poll() turns into
    // connect_failed.
    enet_peer_timeout(p, 0, limit_ms, limit_ms);
    peers_[1] = {p, new QueueMeter()};
    listening_ = false;
    client_connected_ = false;
    return true;
}

void EnetTransport::close() {
    if (!host_) return;
    // Tell connected peers we are gone (best effort), then drop everything.
    for (auto& [id, slot] : peers_) {
        slot.peer->data = nullptr;
        enet_peer_disconnect_now(slot.peer, 0);
        // Disconnecting frees the peer's queued packets, and each of them still writes to the
        // meter, so the meter is let go only afterwards.
        forget_meter(slot.meter);
    }
    peers_.clear();
    enet_host_destroy(host_);  // frees what is still queued to peers dropped earlier
    host_ = nullptr;
    overflowed_.clear();
    pending_since_.clear();
    listening_ = false;
    client_connected_ = false;
}

int EnetTransport::local_port() const {
    if (!host_) return 0;
    ENetAddress a{};
    if (enet_socket_get_address(host_->socket, &a) != 0) return 0;
    return a.port;
}

bool EnetTransport::send(int peer, const std::vector<std::uint8_t>& bytes) {
    return send(peer, bytes.data(), bytes.size());
}

bool EnetTransport::send(int peer, const std::uint8_t* data, std::size_t size) {
    if (!host_ || size == 0) return false;
    // ENet copies the bytes into the packet, so the caller may reuse its buffer on return.
    ENetPacket* pk = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    return pk && queue_packet(peer, pk);
}

// Rewrites the packet in place. With 100 bytes received, cut 4 and head_size 6, rest is 96, the
// packet grows to 102, the tail moves from offset 4 to 6 and the head fills bytes 0 to 5. A head
// no longer than cut needs no new buffer. The head must lie outside the received packet, whose
// bytes are moved and may be reallocated before it is copied.
bool EnetTransport::forward_received(int peer, std::size_t cut, const std::uint8_t* head, std::size_t head_size) {
    ENetPacket* pk = receiving_;
    if (!host_ || !pk) return false;
    receiving_ = nullptr;  // ours now, whatever happens to it
    if (cut > pk->dataLength) {
        enet_packet_destroy(pk);
        return false;
    }
    const std::size_t rest = pk->dataLength - cut;
    if (rest + head_size == 0 || (head_size > cut && enet_packet_resize(pk, rest + head_size) != 0)) {
        enet_packet_destroy(pk);
        return false;
    }
    // The tail moves first, because a head longer than cut overwrites the tail's old start;
    // memmove because the two ranges can overlap.
    std::memmove(pk->data + head_size, pk->data + cut, rest);
    std::memcpy(pk->data, head, head_size);
    pk->dataLength = rest + head_size;
    // As it came: received packets are reliable, like everything sent here.
    pk->flags = ENET_PACKET_FLAG_RELIABLE;
    return queue_packet(peer, pk);
}

bool EnetTransport::is_received(const std::uint8_t* data) const { return receiving_ && receiving_->data == data; }

bool EnetTransport::queue_packet(int peer, ENetPacket* pk) {
    auto it = peers_.find(peer);
    if (it == peers_.end() || it->second.peer->state != ENET_PEER_STATE_CONNECTED) {
        enet_packet_destroy(pk);
        return false;
    }
    QueueMeter* meter = it->second.meter;
    // With a limit of 1000 and 900 bytes waiting, a packet of 100 still fits and one of 101 ends
    // the session.
    if (limits_.queued_bytes_per_peer && meter->bytes + pk->dataLength > limits_.queued_bytes_per_peer) {
        // It stopped reading: what waits for it would grow without end.
        enet_packet_destroy(pk);
        it->second.peer->data = nullptr;
        enet_peer_disconnect_now(it->second.peer, 0);
        forget_meter(meter);
        peers_.erase(it);
        // Only the number is noted here: emitting at once would run handlers in the middle of the
        // caller's send.
        overflowed_.push_back(peer);
        return false;
    }
    pk->freeCallback = on_packet_free;
    pk->userData = meter;
    meter->bytes += pk->dataLength;
    ++meter->packets;
    // The meter was charged before the send, so destroying a refused packet runs on_packet_free
    // and takes the charge back.
    if (enet_peer_send(it->second.peer, 0, pk) != 0) {
        enet_packet_destroy(pk);
        return false;
    }
    return true;
}

void EnetTransport::flush() {
    if (host_) enet_host_flush(host_);
}

// Unlike the overflow path, this leaves ENet to finish the goodbye during later polls. The peer's
// number already reads as 0 by then, so its closing event is ignored.
void EnetTransport::disconnect(int peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    it->second.peer->data = nullptr;
    enet_peer_disconnect(it->second.peer, 0);
    forget_meter(it->second.meter);
    peers_.erase(it);
}

// Call it once per slot, and drop the slot afterwards: m may be gone on return.
void EnetTransport::forget_meter(QueueMeter* m) {
    m->orphan = true;
    if (m->packets == 0) delete m;
}

std::size_t EnetTransport::queued_bytes(int peer) const {
    auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second.meter->bytes;
}

int EnetTransport::socket_fd() const { return host_ ? static_cast<int>(host_->socket) : -1; }

// Half-open peers on a listening side have no entry in peers_ yet, so ENet's own slots are walked.
std::size_t EnetTransport::pending_count() const {
    if (!host_) return 0;
    std::size_t n = 0;
    for (ENetPeer* p = host_->peers; p < &host_->peers[host_->peerCount]; ++p)
        n += p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ? 1 : 0;
    return n;
}

void EnetTransport::emit_overflows() {
    if (overflowed_.empty()) return;
    std::vector<int> ids;
    // Swapped out first, so an overflow caused by one of the handlers lands in the fresh list for
    // the next poll and does not disturb this walk.
    ids.swap(overflowed_);
    for (int id : ids) {
        overflowed.emit(id);
        disconnected.emit(id);
    }
}

// Limits half-open handshakes by age and by address. Each pass compares ENet's slots with
// pending_since_ and rebuilds it, so a slot that has connected or emptied drops out by not being
// copied. Age counts from the first pass that saw the handshake, not from its arrival.
void EnetTransport::check_handshakes() {
    if (!host_ || !listening_ || (limits_.pending_per_address == 0 && limits_.pending_timeout_ms <= 0)) return;
    const std::int64_t now = steady_ms();
    // A walk over every slot: a few times a second is plenty next to the handshake timeouts.
    if (now - last_handshake_check_ < 50) return;
    last_handshake_check_ = now;
    struct Seen {
        ENetPeer* peer;
        std::int64_t since;
    };
    std::map<enet_uint32, std::vector<Seen>> by_address;
    std::map<_ENetPeer*, std::pair<std::uint32_t, std::int64_t>> still;
    for (ENetPeer* p = host_->peers; p < &host_->peers[host_->peerCount]; ++p) {
        // Half-open: the handshake's answer went out and its acknowledgement never came.
        if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        // A slot reused by a new handshake gets a new connect id, hence a new first-seen time.
        auto seen = pending_since_.find(p);
        const std::int64_t since =
            seen != pending_since_.end() && seen->second.first == p->connectID ? seen->second.second : now;
        // With a timeout of 2000 ms, a handshake first seen at 10000 is dropped by the first pass
        // at 12000 or later.
        if (limits_.pending_timeout_ms > 0 && now - since >= limits_.pending_timeout_ms) {
            enet_peer_reset(p);
            continue;
        }
        by_address[p->address.host].push_back({p, since});
        still[p] = {p->connectID, since};
    }
    if (limits_.pending_per_address > 0) {
        for (auto& [address, list] : by_address) {
            if (list.size() <= limits_.pending_per_address) continue;
            // The oldest stay: the newest beyond the limit are the flood.
            std::stable_sort(list.begin(), list.end(), [](const Seen& a, const Seen& b) { return a.since < b.since; });
            // With a limit of 4 and 7 handshakes waiting, entries 4 to 6 of the sorted list are
            // reset. Handshakes first seen in the same pass keep their slot order.
            for (std::size_t i = limits_.pending_per_address; i < list.size(); ++i) {
                still.erase(list[i].peer);
                enet_peer_reset(list[i].peer);
            }
        }
    }
    pending_since_ = std::move(still);
}

bool EnetTransport::is_connected(int peer) const {
    auto it = peers_.find(peer);
    // Being listed is not enough: a connecting side has its slot from the start of the attempt,
    // before the handshake is done.
    return it != peers_.end() && it->second.peer->state == ENET_PEER_STATE_CONNECTED;
}

std::string EnetTransport::peer_address(int peer) const {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return "?";
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = it->second.peer->address.host;
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
}

std::vector<int> EnetTransport::peer_ids() const {
    std::vector<int> out;
    out.reserve(peers_.size());
    for (const auto& [id, slot] : peers_) out.push_back(id);
    // The map has no order of its own. On a listening side numbers only grow, so sorted also means
    // in order of arrival.
    std::sort(out.begin(), out.end());
    return out;
}

void EnetTransport::poll(int timeout_ms) {
    emit_overflows();
    ENetEvent ev;
    int wait = timeout_ms > 0 ? timeout_ms : 0;
    // A handler may close this transport; the loop stops as soon as it does.
    while (host_ && enet_host_service(host_, &ev, static_cast<enet_uint32>(wait)) > 0) {
        // Only the first call may wait; after one event the loop just drains what is already
        // there.
        wait = 0;
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (listening_) {
                    const int id = next_id_++;
                    set_id(ev.peer, id);
                    peers_[id] = {ev.peer, new QueueMeter()};
                    // Quicker notice of a vanished device than ENet's 30 s default.
                    enet_peer_timeout(ev.peer, 0, 5000, 10000);
                    connected.emit(id);
                } else if (id_of(ev.peer) == 1) {
                    // Remembered so that a later disconnect event counts as a lost session and not
                    // as a failed attempt.
                    client_connected_ = true;
                    enet_peer_timeout(ev.peer, 0, 5000, 10000);
                    connected.emit(1);
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const int id = id_of(ev.peer);
                ENetPacket* pk = ev.packet;
                // The packet belongs to this side once the event is delivered, so it stays valid
                // even if a handler closes the transport.
                receiving_ = pk;
                // Packets of a peer dropped by this side can still turn up here; their number is
                // 0, and they are destroyed without a signal.
                if (id != 0 && peers_.count(id)) received.emit(id, pk->data, pk->dataLength);
                // Unless a handler forwarded it.
                if (receiving_) enet_packet_destroy(receiving_);
                receiving_ = nullptr;
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const int id = id_of(ev.peer);
                ev.peer->data = nullptr;
                auto it = peers_.find(id);
                if (id == 0 || it == peers_.end()) break;  // one we dropped ourselves
                forget_meter(it->second.meter);
                // Removed before the signal goes out, so handlers already see the peer as gone.
                peers_.erase(it);
                if (!listening_ && !client_connected_) {
                    connect_failed.emit();
                } else {
                    disconnected.emit(id);
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
    check_handshakes();
}

}  // namespace zatra
