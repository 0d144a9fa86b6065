// The reference relay: plain ENet, no matchmaking, no checks. Peers are paired in the order
// they connect; each is told its player number in a one-byte packet, and every packet of one
// goes unchanged to the other. Prints its port on standard output; stops on SIGTERM.
//   relay_bare [--port 0]
#include <enet/enet.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void on_term(int) { g_stop = 1; }
ENetPeer* partner(ENetPeer* p) { return static_cast<ENetPeer*>(p->data); }
}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    if (argc == 3 && std::string(argv[1]) == "--port") port = std::atoi(argv[2]);
    std::signal(SIGTERM, on_term);
    if (enet_initialize() != 0) return 1;
    ENetAddress addr{};
    addr.host = 0x0100007f;  // 127.0.0.1 in network order
    addr.port = static_cast<enet_uint16>(port);
    ENetHost* host = enet_host_create(&addr, 512, 1, 0, 0);
    if (!host) return 1;
    enet_socket_get_address(host->socket, &addr);
    std::printf("%d\n", addr.port);
    std::fflush(stdout);
    ENetPeer* waiting = nullptr;
    ENetEvent ev;
    while (!g_stop) {
        if (enet_host_service(host, &ev, 50) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            const enet_uint8 pid = waiting ? 2 : 1;
            if (waiting) {
                waiting->data = ev.peer;
                ev.peer->data = waiting;
                waiting = nullptr;
            } else {
                waiting = ev.peer;
            }
            enet_peer_send(ev.peer, 0, enet_packet_create(&pid, 1, ENET_PACKET_FLAG_RELIABLE));
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            if (partner(ev.peer) && enet_peer_send(partner(ev.peer), 0, ev.packet) == 0) continue;
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (waiting == ev.peer) waiting = nullptr;
            if (partner(ev.peer)) partner(ev.peer)->data = nullptr;
            ev.peer->data = nullptr;
        }
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
