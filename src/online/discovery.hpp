#pragma once
// Room discovery over plain UDP: an announcer that sends one datagram to a broadcast (or any
// IPv4) address, and a listener that reads every waiting datagram without blocking. The
// target address is always the caller's choice, so tests announce to loopback only.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

struct Datagram {
    std::string sender_ip;
    std::string text;
};

class UdpAnnouncer {
public:
    UdpAnnouncer() = default;
    ~UdpAnnouncer() { close(); }
    UdpAnnouncer(const UdpAnnouncer&) = delete;
    UdpAnnouncer& operator=(const UdpAnnouncer&) = delete;

    // Opens a socket allowed to broadcast, aimed at address:port.
    bool open(const std::string& address, int port);
    void close();
    bool is_open() const { return fd_ >= 0; }
    bool send(const std::string& text);

private:
    int fd_ = -1;
    std::string address_;
    int port_ = 0;
};

class UdpListener {
public:
    // Datagrams longer than this are dropped unread.
    static constexpr std::size_t MAX_DATAGRAM = 2048;

    UdpListener() = default;
    ~UdpListener() { close(); }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Binds bind_ip:port (port 0 takes a free one); SO_REUSEADDR so that several listeners
    // on one machine each hear broadcasts.
    bool open(const std::string& bind_ip, int port);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int local_port() const;
    // Every datagram waiting now, in arrival order.
    std::vector<Datagram> read_all();

private:
    int fd_ = -1;
};

// The device's IPv4 addresses as texts, in the order the system lists them.
std::vector<std::string> ipv4_addresses();

}  // namespace zatra
