// How long a frame can take while the account client talks to its service: the longest
// scheduler frame (the client's poll included) during requests over new TLS connections to
// a zatra-accounts on loopback, and during requests to a loopback port that never answers.
// Prints its figures; not a test.
//
//   online_http_frames [ROUNDS]
#include "accounts/account_service.hpp"
#include "accounts/sqlite_account_store.hpp"
#include "engine/scheduler.hpp"
#include "online/http_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace zatra;
namespace fs = std::filesystem;

namespace {

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

Task<> fetch(HttpClient& http, std::string url, double timeout, bool* done) {
    HttpReply r = co_await http.request("GET", std::move(url), {}, "", timeout);
    (void)r;
    *done = true;
}

// The longest frame from the request's start until it ends (the start counts as one).
double longest_frame(Scheduler& sched, HttpClient& http, const std::string& url, double timeout) {
    bool done = false;
    auto t = std::chrono::steady_clock::now();
    Task<> task = fetch(http, url, timeout, &done);
    double longest = ms_since(t);
    while (!done) {
        t = std::chrono::steady_clock::now();
        sched.update(0.0);
        longest = std::max(longest, ms_since(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s: %zu requests, longest frame p50 %.2f ms, max %.2f ms\n", what, v.size(), v[v.size() / 2],
                v.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path dir = fs::temp_directory_path() / ("zatra_http_frames_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout '" +
                             key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "online_http_frames: the openssl command could not make a certificate\n");
        return 2;
    }
    accounts::Config c;
    c.db_path = (dir / "accounts.db").string();
    c.listen_port = 0;
    c.internal_port = 0;
    c.tls_cert = cert;
    c.tls_key = key;
    accounts::AccountService service(c, std::make_shared<accounts::SqliteAccountStore>(c.db_path));
    service.set_log_sink([](std::string_view) {});
    std::string error;
    if (!service.start(error)) {
        std::fprintf(stderr, "online_http_frames: %s\n", error.c_str());
        return 2;
    }
    const std::string tls_url = "https://127.0.0.1:" + std::to_string(service.public_port()) + "/api/version";

    Scheduler sched;
    std::vector<double> tls;
    for (int i = 0; i < rounds; ++i) {
        HttpClient http(sched);  // a client of its own: a new connection each time
        http.set_ca_file(cert);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its certificates read meanwhile
        tls.push_back(longest_frame(sched, http, tls_url, 5.0));
    }
    report("new TLS connection", tls);

    // A port that takes connections and never answers; each request ends by its time-out.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 64);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string silent_url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api/login";
    HttpClient http(sched);
    std::vector<double> silent;
    for (int i = 0; i < std::min(rounds, 3); ++i) silent.push_back(longest_frame(sched, http, silent_url, 1.0));
    report("request that never gets an answer (1 s time-out)", silent);
    close(fd);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
