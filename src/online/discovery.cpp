/*
 * Sends and receives short texts as IPv4 UDP datagrams on non-blocking sockets. An announcer
 * checks and remembers its target when it is opened and turns it into a socket address again for
 * each send; a listener binds a port and is then drained in batches by whoever polls it. Each
 * object owns one descriptor, with -1 meaning closed, and opening again closes the old one first.
 * Socket failures come back as false, 0 or an empty list.
 */
#include "online/discovery.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zatra {

namespace {
// Takes dotted IPv4 text only, since inet_pton resolves no names. The port is narrowed to 16 bits
// here, so callers check its range first.
bool to_addr(const std::string& ip, int port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (ip.empty() || ip == "0.0.0.0") {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}
}  // namespace

bool UdpAnnouncer::open(const std::string& address, int port) {
    close();
    sockaddr_in probe{};
    // Parsing into a throwaway address turns a bad target down before a socket exists.
    if (port <= 0 || port > 65535 || address.empty() || !to_addr(address, port, probe)) return false;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    address_ = address;
    port_ = port;
    return true;
}

void UdpAnnouncer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool UdpAnnouncer::send(const std::string& text) {
    if (fd_ < 0) return false;
    sockaddr_in to{};
    if (!to_addr(address_, port_, to)) return false;
    // A datagram is queued whole or not at all; a full send buffer gives -1, hence false, instead
    // of blocking.
    return ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(text.size());
}

bool UdpListener::open(const std::string& bind_ip, int port) {
    close();
    sockaddr_in addr{};
    if (port < 0 || port > 65535 || !to_addr(bind_ip, port, addr)) return false;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close();
        return false;
    }
    return true;
}

void UdpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Asks the kernel, which is how a listener opened on port 0 learns its real number.
int UdpListener::local_port() const {
    if (fd_ < 0) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

std::vector<Datagram> UdpListener::read_all() {
    std::vector<Datagram> out;
    if (fd_ < 0) return out;
    char buf[MAX_DATAGRAM + 1];
    // Bounded, so a flood cannot hold the frame.
    for (int n = 0; n < 256; ++n) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC returns the datagram's real length even when the buffer cut it: one of 5000
        // bytes gives 5000 and is skipped below, one of 2048 is kept.
        const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0) break;  // EAGAIN: nothing more waiting
        if (static_cast<std::size_t>(got) > MAX_DATAGRAM) continue;
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        out.push_back({ip, std::string(buf, static_cast<std::size_t>(got))});
    }
    return out;
}

std::vector<std::string> ipv4_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can be listed without an address, so the null check comes before the family
        // is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, ip, sizeof ip);
        out.emplace_back(ip);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace zatra
