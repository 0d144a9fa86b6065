#pragma once
// HTTP requests over libcurl's multi interface, driven by the scheduler's frame: no thread,
// nothing blocks. A request suspends only the task that awaits it; when that task's
// Lifetime goes away, the transfer is dropped and nothing is resumed.
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

struct HttpReply {
    bool transferred = false;  // an answer came back (any status)
    int status = 0;            // HTTP status; 0 when nothing came back
    std::string body;
    std::string error;  // curl's reason when the transfer failed
};

class HttpClient {
public:
    // Answers longer than this are cut off and count as a failed transfer.
    static constexpr std::size_t MAX_BODY = 4 * 1024 * 1024;

    explicit HttpClient(Scheduler& scheduler);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request and suspends the caller until it ends. `headers` are whole header
    // lines ("Content-Type: application/json"). `timeout` in seconds covers the whole
    // transfer. `owner` is the caller's Lifetime (the scheduler's default when null).
    Task<HttpReply> request(std::string method, std::string url, std::vector<std::string> headers, std::string body,
                            double timeout, Lifetime* owner = nullptr);

    // Moves every transfer on and wakes the tasks whose transfer ended. Runs on every
    // scheduler frame; callable by hand as well.
    void poll();

    std::size_t in_flight() const { return pending_.size(); }

    // Sleeps until a transfer or `extra_fd` (another socket; -1 for none) has something to do,
    // curl's own next deadline, or timeout_ms, whichever comes first; poll() does the work.
    void wait(int extra_fd, int timeout_ms);

    // Percent-encodes a text for a URL query value.
    static std::string url_encode(const std::string& text);

    // The certificates TLS connections trust: curl's own bundle unless a file is named here
    // (tests, odd systems; name it before the first request). Read once, on a thread of its
    // own, and shared by every connection: curl alone parses the whole bundle again for
    // each new one, some 60 ms inside a frame.
    void set_ca_file(std::string path);

private:
    struct Pending;
    struct Trust;
    void finish(void* easy, int curl_code);
    void forget(Pending* p);
    static int on_ssl_ctx(void* easy, void* ssl_ctx, void* self);

    Scheduler& scheduler_;
    void* multi_ = nullptr;
    std::map<void*, Pending*> pending_;  // by easy handle
    std::unique_ptr<Trust> trust_;
    ScopedConnection frame_;
};

}  // namespace zatra
