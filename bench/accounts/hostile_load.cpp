// Hostile traffic against a real zatra-accounts on loopback, with the figures it
// leaves: memory under a header flood, answer times beside 200 slow connections,
// passwords checked in a burst of wrong logins, registrations refused per address.
// Not a test: a program that prints its figures. Usage: accounts_hostile [EXE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

int connect_from(const std::string& source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// One request on a fresh connection; the status, 0 when none came.
int request(int port, const std::string& text, const std::string& source = "127.0.0.1",
            std::string* reply_out = nullptr) {
    const int fd = connect_from(source, port);
    if (fd < 0) return 0;
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    if (reply_out) *reply_out = reply;
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string post(const std::string& path, const json& body, const std::string& extra = "") {
    const std::string b = body.dump();
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + std::to_string(b.size()) + "\r\nConnection: close\r\n\r\n" + b;
}

long kib_of(pid_t pid, const char* field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

class Service {
public:
    Service(const std::string& exe, const std::filesystem::path& dir, int port) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string db = (dir / "bench.db").string(), listen = "127.0.0.1:" + std::to_string(port),
                              internal = std::to_string(port + 1), log = (dir / "service.log").string();
            std::freopen(log.c_str(), "w", stderr);
            // Enough connections per address that a burst from one reaches the login limit.
            execl(exe.c_str(), exe.c_str(), "--db", db.c_str(), "--listen", listen.c_str(), "--internal-port",
                  internal.c_str(), "--connections-per-address", "256", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (request(port, "GET /api/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~Service() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void header_flood(int port, pid_t pid) {
    // Thirty connections over three addresses, each sending short header lines as fast as it can.
    const long before = kib_of(pid, "VmRSS:");
    std::atomic<long> sent_bytes{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 30; ++i) {
        threads.emplace_back([&, i] {
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (Clock::now() < until) {
                const int fd = connect_from("127.0.10." + std::to_string(1 + i % 3), port);
                if (fd < 0) continue;
                std::string block = "GET /api/version HTTP/1.1\r\nHost: x\r\n";
                for (int k = 0; k < 1000; ++k) block += "a: b\r\n";
                while (Clock::now() < until && send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0)
                    sent_bytes += static_cast<long>(block.size());
                char buf[64];
                if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 12 && std::string(buf, 12) == "HTTP/1.1 200") ++served;
                close(fd);
            }
        });
    }
    long peak = before;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, kib_of(pid, "VmRSS:"));
    }
    for (auto& t : threads) t.join();
    std::printf("header flood: 30 connections, %ld MiB of header lines sent in 3 s; service RSS %ld KiB before, "
                "peak %ld KiB; flooded requests served: %d\n",
                sent_bytes.load() >> 20, before, peak, served.load());
}

void slow_connections(int port, const std::string& token) {
    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_from("127.0.11." + std::to_string(1 + i % 10), port);
        if (fd >= 0 && send(fd, "GET /api/version HTTP/1.1\r\nX-Slow: ", 35, MSG_NOSIGNAL) > 0) slow.push_back(fd);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::vector<double> ms;
    for (int i = 0; i < 100; ++i) {
        const auto t = Clock::now();
        request(port,
                "GET /api/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n");
        ms.push_back(ms_since(t));
    }
    trickling = false;
    trickle.join();
    for (int fd : slow) close(fd);
    std::sort(ms.begin(), ms.end());
    std::printf("slow connections: %zu open and trickling; GET /api/me p50 %.2f ms, max %.2f ms (100 requests)\n",
                slow.size(), ms[50], ms.back());
}

std::map<int, int> burst(int port, int n, const std::string& source, const std::function<std::string(int)>& make) {
    std::vector<int> statuses(static_cast<std::size_t>(n));
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = request(port, make(i), source); });
    for (auto& t : threads) t.join();
    std::map<int, int> out;
    for (int s : statuses) ++out[s];
    return out;
}

std::string counts(const std::map<int, int>& m) {
    std::string out;
    for (const auto& [status, n] : m) out += " " + std::to_string(n) + "x" + std::to_string(status);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = argc > 1 ? argv[1] : ZATRA_ACCOUNTS_EXE;
    char tmpl[] = "/tmp/zatra-hostile-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    {
        Service svc(exe, dir, port);
        std::string reply;
        request(port, post("/api/register", {{"username", "victim"}, {"password", "the real one"}}), "127.0.0.1",
                &reply);
        const auto body = json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false);
        const std::string token = body.is_object() ? body.value("token", "") : "";

        header_flood(port, svc.pid());
        slow_connections(port, token);

        auto logins = burst(port, 200, "127.0.12.1", [](int i) {
            return post("/api/login", {{"username", "victim"}, {"password", "wrong " + std::to_string(i)}});
        });
        std::printf("login burst: 200 concurrent wrong passwords for one name from one address:%s; "
                    "passwords checked = the 401s\n",
                    counts(logins).c_str());
        const auto t = Clock::now();
        const int owner =
            request(port, post("/api/login", {{"username", "victim"}, {"password", "the real one"}}), "127.0.13.1");
        std::printf("owner's login from their own address after the burst: %d in %.1f ms\n", owner, ms_since(t));

        std::vector<double> calm;
        for (int i = 0; i < 5; ++i) {
            const auto t1 = Clock::now();
            request(port, post("/api/login", {{"username", "victim"}, {"password", "the real one"}}), "127.0.13.2");
            calm.push_back(ms_since(t1));
        }
        std::sort(calm.begin(), calm.end());
        std::atomic<bool> flooding{true};
        std::map<int, int> regs;
        std::thread flood([&] {
            regs = burst(port, 48, "127.0.14.1", [](int i) {
                return post("/api/register", {{"username", "flood_" + std::to_string(i)}, {"password", "12345678"}});
            });
            flooding = false;
        });
        std::vector<double> ms;
        while (flooding) {
            const auto t2 = Clock::now();
            request(port, post("/api/login", {{"username", "victim"}, {"password", "the real one"}}), "127.0.13.2");
            ms.push_back(ms_since(t2));
        }
        flood.join();
        std::sort(ms.begin(), ms.end());
        std::printf("registration flood: 48 concurrent from one address:%s; another player's login %.1f ms "
                    "before, median %.1f ms during it (%zu logins)\n",
                    counts(regs).c_str(), calm[2], ms.empty() ? 0.0 : ms[ms.size() / 2], ms.size());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
