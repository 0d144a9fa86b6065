#include "online/enet_transport.hpp"

#include <enet/enet.h>

#include <arpa/inet.h>

#include <cstdint>
#include <mutex>

namespace zatra {

namespace {
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

int id_of(ENetPeer* p) { return static_cast<int>(reinterpret_cast<std::intptr_t>(p->data)); }
void set_id(ENetPeer* p, int id) { p->data = reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); }

bool parse_ipv4(const std::string& ip, enet_uint32& out) {
    in_addr a{};
    if (inet_pton(AF_INET, ip.c_str(), &a) != 1) return false;
    out = a.s_addr;  // ENet keeps the host in network order
    return true;
}

void limit(ENetHost* h, std::size_t max_packet) {
    // A peer can neither send one huge packet nor pile up buffers waiting for fragments.
    h->maximumPacketSize = max_packet;
    h->maximumWaitingData = max_packet * 4;
}
}  // namespace

EnetTransport::EnetTransport() { global_init(); }

EnetTransport::~EnetTransport() { close(); }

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
    return true;
}

bool EnetTransport::connect(const std::string& ip, int port, std::size_t max_packet, int connect_timeout_ms) {
    close();
    ENetAddress addr{};
    if (port <= 0 || port > 65535 || !parse_ipv4(ip, addr.host)) return false;
    addr.port = static_cast<enet_uint16>(port);
    host_ = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host_) return false;
    limit(host_, max_packet);
    ENetPeer* p = enet_host_connect(host_, &addr, 1, 0);
    if (!p) {
        close();
        return false;
    }
    set_id(p, 1);
    const auto limit_ms = static_cast<enet_uint32>(connect_timeout_ms > 0 ? connect_timeout_ms : 5000);
    enet_peer_timeout(p, 0, limit_ms, limit_ms);
    peers_[1] = p;
    listening_ = false;
    client_connected_ = false;
    return true;
}

void EnetTransport::close() {
    if (!host_) return;
    // Tell connected peers we are gone (best effort), then drop everything.
    for (auto& [id, p] : peers_) {
        p->data = nullptr;
        enet_peer_disconnect_now(p, 0);
    }
    peers_.clear();
    enet_host_destroy(host_);
    host_ = nullptr;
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
    if (!host_ || bytes.empty()) return false;
    auto it = peers_.find(peer);
    if (it == peers_.end() || it->second->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!pk) return false;
    if (enet_peer_send(it->second, 0, pk) != 0) {
        enet_packet_destroy(pk);
        return false;
    }
    return true;
}

void EnetTransport::flush() {
    if (host_) enet_host_flush(host_);
}

void EnetTransport::disconnect(int peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    it->second->data = nullptr;
    enet_peer_disconnect(it->second, 0);
    peers_.erase(it);
}

bool EnetTransport::is_connected(int peer) const {
    auto it = peers_.find(peer);
    return it != peers_.end() && it->second->state == ENET_PEER_STATE_CONNECTED;
}

std::vector<int> EnetTransport::peer_ids() const {
    std::vector<int> out;
    for (auto& [id, p] : peers_) out.push_back(id);
    return out;
}

void EnetTransport::poll(int timeout_ms) {
    ENetEvent ev;
    int wait = timeout_ms > 0 ? timeout_ms : 0;
    // A handler may close this transport; the loop stops as soon as it does.
    while (host_ && enet_host_service(host_, &ev, static_cast<enet_uint32>(wait)) > 0) {
        wait = 0;
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (listening_) {
                    const int id = next_id_++;
                    set_id(ev.peer, id);
                    peers_[id] = ev.peer;
                    // Quicker notice of a vanished device than ENet's 30 s default.
                    enet_peer_timeout(ev.peer, 0, 5000, 10000);
                    connected.emit(id);
                } else if (id_of(ev.peer) == 1) {
                    client_connected_ = true;
                    enet_peer_timeout(ev.peer, 0, 5000, 10000);
                    connected.emit(1);
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const int id = id_of(ev.peer);
                ENetPacket* pk = ev.packet;
                if (id != 0 && peers_.count(id)) received.emit(id, pk->data, pk->dataLength);
                enet_packet_destroy(pk);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const int id = id_of(ev.peer);
                ev.peer->data = nullptr;
                if (id == 0 || !peers_.count(id)) break;  // one we dropped ourselves
                peers_.erase(id);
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
}

}  // namespace zatra
