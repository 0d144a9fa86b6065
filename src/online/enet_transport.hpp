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
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace zatra {

class EnetTransport {
public:
    EnetTransport();
    ~EnetTransport();
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    // Listens on bind_ip:port (port 0 takes a free one) for at most max_peers peers.
    bool listen(const std::string& bind_ip, int port, std::size_t max_peers, std::size_t max_packet);
    // Starts connecting to ip:port; false when that cannot even start (bad address, no socket).
    // An attempt with no answer fails after about connect_timeout_ms.
    bool connect(const std::string& ip, int port, std::size_t max_packet, int connect_timeout_ms = 5000);
    // Drops the host and every peer at once, without events.
    void close();

    bool is_open() const { return host_ != nullptr; }
    bool is_listening() const { return host_ && listening_; }
    // The local port of the open host (0 when closed).
    int local_port() const;

    // Queues a packet on the reliable channel; false when the peer is not connected.
    bool send(int peer, const std::vector<std::uint8_t>& bytes);
    // Sends what is queued now instead of at the next poll.
    void flush();
    // Ends one peer's session; no `disconnected` event follows for it.
    void disconnect(int peer);
    bool is_connected(int peer) const;
    std::size_t peer_count() const { return peers_.size(); }
    std::vector<int> peer_ids() const;

    // Handles everything that arrived; waits up to timeout_ms for the first event.
    void poll(int timeout_ms = 0);

    Signal<int> connected;
    Signal<int> disconnected;
    Signal<int, const std::uint8_t*, std::size_t> received;
    // A connecting side whose attempt failed (no answer, refused).
    Signal<> connect_failed;

private:
    _ENetHost* host_ = nullptr;
    bool listening_ = false;
    bool client_connected_ = false;
    int next_id_ = 2;
    std::map<int, _ENetPeer*> peers_;
};

}  // namespace zatra
