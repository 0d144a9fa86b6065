#pragma once
// A small HTTP/1.1 server on libmicrohttpd. An epoll event loop reads requests, so an
// idle or slow connection holds only its buffer and never a worker; complete requests
// go to fixed worker pools. What one client can cost is bounded: header bytes and
// count, body size, one deadline for a whole request, connections per address.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace zatra::accounts {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query, nothing decoded
    std::string path;    // the target's path part, still as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::multimap<std::string, std::string> params;  // the query's, and a form-encoded body's
    std::string body;
    std::string remote_addr;
    std::string route;  // the matched route's path; empty when none matched

    // The first header of that name in any case; empty when there is none.
    std::string header(std::string_view name) const;
    bool has_param(const std::string& key) const { return params.count(key) > 0; }
    std::string param(const std::string& key) const;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;

    void set_content(std::string text, std::string type) {
        body = std::move(text);
        content_type = std::move(type);
    }
    void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void set_redirect(const std::string& url, int code = 302) {
        status = code;
        set_header("Location", url);
    }
};

struct HttpLimits {
    std::size_t max_body = 1 << 20;
    std::size_t max_header_bytes = 16 * 1024;  // request line and headers together
    int max_headers = 64;
    int request_seconds = 10;  // from a connection's start or its last answer to the next answer
    int idle_seconds = 5;      // a keep-alive connection with nothing to say
    int per_address = 32;      // open connections from one address; 0 for no limit
    int max_connections = 2048;
    int io_threads = 2;
    int workers = 8;         // quick requests
    int slow_workers = 4;    // requests that hash a password; 0: they share the quick pool
    int signup_workers = 2;  // new accounts and calls out to providers; 0: they share the slow pool
    std::size_t max_queued = 1024;
};

// Fixed threads running posted jobs in order; a full queue refuses rather than grows.
class WorkerPool {
public:
    WorkerPool(int threads, std::size_t max_queued);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool post(std::function<void()> job);
    // Runs what is queued, then joins the threads.
    void stop();

private:
    void run();

    const std::size_t max_queued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Which workers run a route: a flood on one lane never holds up another.
enum class Lane { QUICK, SLOW, SIGNUP };

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // True when it answered the request itself.
    using PreRouting = std::function<bool(const HttpRequest&, HttpResponse&)>;
    using ErrorBody = std::function<void(HttpResponse&)>;
    using ExceptionHandler = std::function<void(std::exception_ptr, HttpResponse&)>;
    using Logger = std::function<void(const HttpRequest&, const HttpResponse&, double ms)>;

    explicit HttpServer(HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Set up before start().
    void route(const std::string& method, const std::string& path, Handler handler, Lane lane = Lane::QUICK);
    void set_pre_routing(PreRouting f) { pre_routing_ = std::move(f); }
    // Fills the body of an error answer that has none (routing misses, refusals by limits).
    void set_error_body(ErrorBody f) { error_body_ = std::move(f); }
    void set_exception_handler(ExceptionHandler f) { exception_handler_ = std::move(f); }
    void set_logger(Logger f) { logger_ = std::move(f); }
    void set_default_header(std::string name, std::string value) {
        default_headers_.emplace_back(std::move(name), std::move(value));
    }

    // Port 0 picks a free one. PEM texts: both empty for plain HTTP.
    bool start(const std::string& host, int port, const std::string& cert_pem, const std::string& key_pem,
               std::string& error);
    int port() const { return port_; }
    // Stops taking connections, lets requests in flight finish for up to grace, closes the rest.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

    int open_connections() const { return open_connections_.load(); }
    int in_flight() const { return suspended_.load(); }

    struct Exchange;
    struct Link;

private:
    struct Route {
        Handler handler;
        Lane lane;
    };
    friend struct Callbacks;

    bool begin(Exchange& ex, MHD_Connection* c);
    void dispatch(Exchange& ex, MHD_Connection* c);
    int answer(Exchange& ex, MHD_Connection* c);
    void finish(Exchange& ex);
    void watch();

    HttpLimits limits_;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    PreRouting pre_routing_;
    ErrorBody error_body_;
    ExceptionHandler exception_handler_;
    Logger logger_;
    std::vector<std::pair<std::string, std::string>> default_headers_;

    std::unique_ptr<WorkerPool> quick_;
    std::unique_ptr<WorkerPool> slow_;
    std::unique_ptr<WorkerPool> signup_;
    MHD_Daemon* daemon_ = nullptr;
    int listen_fd_ = -1;
    int port_ = 0;
    std::string cert_pem_, key_pem_;  // libmicrohttpd keeps pointers to them

    std::atomic<int> open_connections_{0};
    std::atomic<int> suspended_{0};  // requests with a worker, or answered and not yet resumed

    // Every open connection, for the whole-request deadline.
    std::mutex links_mutex_;
    std::set<Link*> links_;
    std::thread watcher_;
    std::mutex watch_mutex_;
    std::condition_variable watch_wake_;
    bool watching_ = false;
};

// Percent-decodes a query or form text ('+' is a space) into params.
void parse_form(std::string_view text, std::multimap<std::string, std::string>& params);

}  // namespace zatra::accounts
