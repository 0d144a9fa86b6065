#pragma once
// Peer sessions over ENet: one reliable, ordered channel. The listening side numbers its
// peers from 2 upward (never reused within a run); a connecting side sees its one peer,
// the server side, as peer 1. Events are delivered from poll(), on the caller's thread.
// Clients can only ever reach the listening side: nothing is forwarded between peers.
#include "engine/signal.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace zatra {

// What one remote address may cost a listening side. Zero means no limit of ours.
struct TransportLimits {
    // Connected and half-open peers from one address together (ENet's duplicatePeers).
    std::size_t peers_per_address = 0;
    // Half-open handshakes from one address; the newest beyond it are forgotten at once.
    std::size_t pending_per_address = 0;
    // A handshake not finished after this long is forgotten (ENet alone waits up to 30 s).
    int pending_timeout_ms = 0;
    // Bytes sent to one peer and not yet acknowledged; a peer that lets more pile up
    // (it stopped reading) is disconnected.
    std::size_t queued_bytes_per_peer = 0;
};

class EnetTransport {
public:
    EnetTransport();
    ~EnetTransport();
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    // Listens on bind_ip:port (port 0 takes a free one) for at most max_peers peers.
    bool listen(const std::string& bind_ip, int port, std::size_t max_peers, std::size_t max_packet);
    // Applies to the listening host; takes effect for handshakes and sends from now on.
    void set_limits(const TransportLimits& limits);
    const TransportLimits& limits() const { return limits_; }
    // Starts connecting to ip:port; false when that cannot even start (bad address, no socket).
    // An attempt with no answer fails after about connect_timeout_ms. `bind_ip` picks the
    // local address to send from (any when empty).
    bool connect(const std::string& ip, int port, std::size_t max_packet, int connect_timeout_ms = 5000,
                 const std::string& bind_ip = {});
    // Drops the host and every peer at once, without events.
    void close();

    bool is_open() const { return host_ != nullptr; }
    bool is_listening() const { return host_ && listening_; }
    // The local port of the open host (0 when closed).
    int local_port() const;

    // Queues a packet on the reliable channel; false when the peer is not connected. A peer
    // whose unacknowledged bytes would pass the limit is disconnected instead; `overflowed`
    // and then `disconnected` follow at the next poll.
    bool send(int peer, const std::vector<std::uint8_t>& bytes);
    bool send(int peer, const std::uint8_t* data, std::size_t size);
    // Only inside a `received` handler, once per packet: sends the packet being handled on to
    // `peer` with its first `cut` bytes replaced by `head`, reusing the packet instead of
    // copying it into a new one. The handled bytes are invalid afterwards, whatever it returns.
    // False as send() would be.
    bool forward_received(int peer, std::size_t cut, const std::uint8_t* head, std::size_t head_size);
    // Whether `data` is the packet a `received` handler is being given now (forward_received
    // may take it).
    bool is_received(const std::uint8_t* data) const;
    // Bytes sent to the peer that it has not acknowledged yet.
    std::size_t queued_bytes(int peer) const;
    // Sends what is queued now instead of at the next poll.
    void flush();
    // Ends one peer's session; no `disconnected` event follows for it.
    void disconnect(int peer);
    bool is_connected(int peer) const;
    // The peer's IPv4 address as text ("?" when unknown).
    std::string peer_address(int peer) const;
    std::size_t peer_count() const { return peers_.size(); }
    std::vector<int> peer_ids() const;

    // Handles everything that arrived; waits up to timeout_ms for the first event.
    void poll(int timeout_ms = 0);
    // The socket to wait on beside others (-1 when closed); poll() after it turns readable.
    int socket_fd() const;
    // Half-open handshakes being held right now.
    std::size_t pending_count() const;

    Signal<int> connected;
    Signal<int> disconnected;
    Signal<int, const std::uint8_t*, std::size_t> received;
    // A connecting side whose attempt failed (no answer, refused).
    Signal<> connect_failed;
    // A peer was disconnected because too much it had not acknowledged piled up.
    Signal<int> overflowed;

    struct QueueMeter;  // unacknowledged bytes of one peer, shared with its packets

private:
    void check_handshakes();
    void emit_overflows();
    struct Slot {
        _ENetPeer* peer = nullptr;
        QueueMeter* meter = nullptr;
    };
    // Queues the packet (taken either way); false when it is refused.
    bool queue_packet(int peer, _ENetPacket* pk);
    void forget_meter(QueueMeter* m);

    _ENetHost* host_ = nullptr;
    TransportLimits limits_;
    std::vector<int> overflowed_;
    // Per half-open slot: the handshake's connect id and the steady-clock ms it was first seen.
    std::map<_ENetPeer*, std::pair<std::uint32_t, std::int64_t>> pending_since_;
    std::int64_t last_handshake_check_ = 0;
    bool listening_ = false;
    bool client_connected_ = false;
    int next_id_ = 2;
    // Every connected peer by id, with its meter of unacknowledged bytes.
    std::unordered_map<int, Slot> peers_;
    _ENetPacket* receiving_ = nullptr;  // the packet a `received` handler is given
};

}  // namespace zatra
