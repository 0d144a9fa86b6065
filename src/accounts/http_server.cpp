/*
 * Reads HTTP requests on libmicrohttpd's event threads and runs their handlers on worker threads,
 * so that a slow handler never blocks the reading. Each request has an Exchange that travels from
 * on_uri through on_access, begin and dispatch to a worker, back to on_access for answer, and ends
 * in on_completed. While a worker holds the Exchange its connection is suspended, and that
 * handover is what lets both threads use it without a lock. Each connection has a Link carrying
 * its deadline, which a watcher thread checks under links_mutex_. Routes and hooks are read
 * without a lock, so they must be in place before start(), and stop() must empty the pools before
 * it ends the daemon.
 */
#include "accounts/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zatra::accounts {

namespace {

using Steady = std::chrono::steady_clock;

// Monotonic, so a change of the wall clock neither cuts connections early nor keeps them open.
std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands: "a+b%2Fc%zz" becomes "a b/c%zz".
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A body this much over the limit is still read and dropped, so that the client gets
// its 413 rather than a reset connection; beyond it the connection is cut short.
constexpr std::size_t DRAIN_FACTOR = 16;

}  // namespace

// Pairs are split before they are decoded, so an escaped %26 or %3D stays inside its value.
// "a=1&&b&c=x=y" adds a="1", b="" and c="x=y". Entries are added to what params already holds, and
// a repeated key keeps all its values.
void parse_form(std::string_view text, std::multimap<std::string, std::string>& params) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        params.emplace(form_decode(key), form_decode(value));
    }
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
    return {};
}

// A missing key and an empty value both give ""; has_param() tells them apart.
std::string HttpRequest::param(const std::string& key) const {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------------------------------

WorkerPool::WorkerPool(int threads, std::size_t max_queued) : max_queued_(max_queued) {
    // The threads use the mutex, queue and flag at once, which is why threads_ is the last member
    // declared: the others exist by then.
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { stop(); }

// False means the job was not taken and will never run, so the caller has to answer for it. The
// limit counts waiting jobs only, not those already running.
bool WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= max_queued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

// May be called again: the second call finds no threads to join. It must not be called from a job,
// since a thread cannot join itself.
void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The test is on the queue and not on stopping_, so jobs accepted before the stop
            // still run; a thread leaves only when none are left.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so other threads can take and post jobs meanwhile. A job must not
        // let an exception out, as that would end the process.
        job();
    }
}

// ---------------------------------------------------------------------------------------

struct HttpServer::Link {
    // Stays -1 when the library gives no socket; the watcher then passes the link by.
    int fd = -1;
    std::atomic<std::int64_t> deadline_ms{0};
    std::atomic<bool> busy{false};  // a worker has its request: the deadline waits
};

// Created by on_uri and deleted by on_completed. The event thread owns it, except between a
// successful post() and the resume, when the worker does.
struct HttpServer::Exchange {
    HttpRequest req;
    HttpResponse res;
    Steady::time_point started = Steady::now();
    Link* link = nullptr;
    bool headers_seen = false;
    bool too_large = false;
    bool ready = false;       // res is the answer
    bool dispatched = false;  // given to a worker; the connection is suspended
    // Counts dropped bytes too, unlike req.body.size(), so it shows how much of an oversized body
    // has been drained.
    std::size_t received = 0;
};

struct Callbacks {
    // The only place where the target is seen undecoded; on_access is given a decoded URL and
    // ignores it. The returned pointer comes back as *con_cls in the later callbacks.
    static void* on_uri(void* cls, const char* uri, MHD_Connection* c) {
        auto* ex = new HttpServer::Exchange;
        ex->req.target = uri ? uri : "";
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        ex->link = info ? static_cast<HttpServer::Link*>(info->socket_context) : nullptr;
        (void)cls;
        return ex;
    }

    // Called several times for one request: once with the headers, once for each piece of body,
    // once with no data at the body's end, and again after a worker has resumed the connection.
    // The flags in the Exchange tell these calls apart.
    static MHD_Result on_access(void* cls, MHD_Connection* c, const char*, const char* method, const char*,
                                const char* upload, std::size_t* upload_size, void** con_cls) {
        auto* self = static_cast<HttpServer*>(cls);
        auto* ex = static_cast<HttpServer::Exchange*>(*con_cls);
        if (!ex) return MHD_NO;
        if (!ex->headers_seen) {
            ex->headers_seen = true;
            ex->req.method = method ? method : "";
            // Returning MHD_YES with no response queued asks the library to go on to the body.
            if (self->begin(*ex, c)) return MHD_YES;
            return self->answer(*ex, c) ? MHD_YES : MHD_NO;
        }
        if (*upload_size) {
            ex->received += *upload_size;
            // Tested before appending, so the stored body never exceeds max_body; a body of
            // exactly that size fits. Once too_large is set, later pieces are dropped even if they
            // would fit the emptied buffer.
            if (!ex->too_large && ex->req.body.size() + *upload_size <= self->limits_.max_body) {
                ex->req.body.append(upload, *upload_size);
            } else {
                ex->too_large = true;
                ex->req.body.clear();
            }
            *upload_size = 0;
            // With the default limit of 1 MiB this is reached after 16 MiB.
            if (ex->too_large && ex->received > self->limits_.max_body * DRAIN_FACTOR && !ex->ready) {
                ex->res = HttpResponse{};
                ex->res.status = 413;
                ex->ready = true;
                return self->answer(*ex, c) ? MHD_YES : MHD_NO;
            }
            return MHD_YES;
        }
        if (ex->ready) {
            // The count is given back here and the flag cleared, so that finish() does not
            // subtract the same request again.
            if (ex->dispatched) {
                ex->dispatched = false;
                --self->suspended_;
            }
            return self->answer(*ex, c) ? MHD_YES : MHD_NO;
        }
        if (ex->too_large) {
            ex->res.status = 413;
            ex->ready = true;
            return self->answer(*ex, c) ? MHD_YES : MHD_NO;
        }
        self->dispatch(*ex, c);
        // dispatched is tested first on purpose: once a worker has the request, ready belongs to
        // it and must not be read here.
        if (!ex->dispatched && ex->ready) return self->answer(*ex, c) ? MHD_YES : MHD_NO;
        return MHD_YES;
    }

    static void on_completed(void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
        auto* self = static_cast<HttpServer*>(cls);
        auto* ex = static_cast<HttpServer::Exchange*>(*con_cls);
        *con_cls = nullptr;
        if (!ex) return;
        self->finish(*ex);
        delete ex;
    }

    static void on_connection(void* cls, MHD_Connection* c, void** socket_context,
                              MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<HttpServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* link = new HttpServer::Link;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            link->fd = info ? info->connect_fd : -1;
            // Runs from the accept, so a client that connects and sends nothing is under the
            // deadline too.
            link->deadline_ms = steady_ms() + self->limits_.request_seconds * 1000LL;
            *socket_context = link;
            std::lock_guard lock(self->links_mutex_);
            self->links_.insert(link);
            ++self->open_connections_;
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* link = static_cast<HttpServer::Link*>(*socket_context);
            *socket_context = nullptr;
            if (!link) return;
            {
                // The socket is closed only after this returns, so the watcher never
                // touches a number that has been reused.
                std::lock_guard lock(self->links_mutex_);
                self->links_.erase(link);
                --self->open_connections_;
            }
            // By now the link is out of links_, and the watcher uses links only while holding
            // links_mutex_, so it cannot still have this one.
            delete link;
        }
    }

    static MHD_Result on_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto* req = static_cast<HttpRequest*>(cls);
        req->headers.emplace_back(key ? key : "", value ? value : "");
        return MHD_YES;
    }

    static void on_panic(void*, const char* file, unsigned int line, const char* reason) {
        std::fprintf(stderr, "libmicrohttpd: fatal: %s (%s:%u)\n", reason ? reason : "?", file ? file : "?", line);
        std::abort();
    }
};

HttpServer::HttpServer(HttpLimits limits) : limits_(limits) {}

// No grace is given, but jobs already queued still run to their end before this returns.
HttpServer::~HttpServer() { stop(std::chrono::milliseconds(0)); }

void HttpServer::route(const std::string& method, const std::string& path, Handler handler, Lane lane) {
    // Matching is exact, on the method and the undecoded path. A second call with the same pair
    // replaces the first.
    routes_[{method, path}] = Route{std::move(handler), lane};
}

// True when the request should go on (its body, then a worker); false when ex.res is
// ready to be sent at once.
bool HttpServer::begin(Exchange& ex, MHD_Connection* c) {
    HttpRequest& req = ex.req;
    req.path = req.target.substr(0, req.target.find_first_of("?#"));
    const int count = MHD_get_connection_values(c, MHD_HEADER_KIND, &Callbacks::on_header, &req);
    std::size_t bytes = req.target.size() + req.method.size();
    // The 4 stands for ": " and the line end: "Host: a" counts as 4 + 1 + 4 = 9 bytes.
    for (const auto& [k, v] : req.headers) bytes += k.size() + v.size() + 4;
    if (count > limits_.max_headers || bytes > limits_.max_header_bytes) {
        ex.res.status = 431;
        ex.ready = true;
        return false;
    }
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        char text[INET6_ADDRSTRLEN] = "";
        const sockaddr* sa = info->client_addr;
        if (sa && sa->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
        else if (sa && sa->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
        req.remote_addr = text;
    }
    const std::string length = req.header("Content-Length");
    if (!length.empty()) {
        // A number too big for the type becomes its maximum and so is refused. With the default
        // limits, 2 MiB sets too_large and is drained before the 413, while 17 MiB is refused at
        // once. A body sent without this header is measured as it arrives in on_access.
        const unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
        if (n > limits_.max_body) {
            ex.too_large = true;
            if (n > limits_.max_body * DRAIN_FACTOR) {
                ex.res.status = 413;
                ex.ready = true;
                return false;
            }
        }
    }
    return true;
}

// Runs on the event thread once the body is complete. It leaves either ready set with an answer in
// res, or the connection suspended and dispatched set.
void HttpServer::dispatch(Exchange& ex, MHD_Connection* c) {
    HttpRequest& req = ex.req;
    // Whichever mark comes first decides: in "/a#b?c=1" the '?' is part of the fragment and there
    // is no query. For "/a?x=1#y", q is 2 and hash is 6, so 3 characters are taken from position
    // 3: "x=1".
    const auto q = req.target.find_first_of("?#");
    if (q != std::string::npos && req.target[q] == '?') {
        const auto hash = req.target.find('#', q);
        parse_form(std::string_view(req.target).substr(q + 1, hash == std::string::npos ? hash : hash - q - 1),
                   req.params);
    }
    // Only the start is compared, so a charset may follow. Body fields join the query's in the
    // same map.
    if (req.method == "POST" && req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        parse_form(req.body, req.params);

    // Set in advance for the early returns below, where res is already the answer; cleared again
    // before a worker gets the request.
    ex.ready = true;
    if (pre_routing_ && pre_routing_(req, ex.res)) return;
    const auto it = routes_.find({req.method, req.path});
    // A known path with another method also ends here, as the method is part of the key.
    if (it == routes_.end()) {
        ex.res.status = 404;
        return;
    }
    req.route = it->first.second;
    // A lane whose pool was not created falls back to the next: SIGNUP to the slow pool, then to
    // the quick one.
    WorkerPool* pool = quick_.get();
    if (it->second.lane == Lane::SIGNUP && signup_)
        pool = signup_.get();
    else if (it->second.lane != Lane::QUICK && slow_)
        pool = slow_.get();
    // The worker uses this pointer later. It stays good because map entries do not move and routes
    // are not changed after start().
    const Handler* handler = &it->second.handler;
    // All of this has to come before post(), because the worker may finish before post() even
    // returns. In particular the connection must be suspended before anyone can resume it, and
    // busy keeps the watcher from cutting it while the handler runs.
    ex.ready = false;
    ex.dispatched = true;
    if (ex.link) ex.link->busy = true;
    ++suspended_;
    MHD_suspend_connection(c);
    Exchange* p = &ex;
    const bool queued = pool->post([this, p, c, handler] {
        try {
            (*handler)(p->req, p->res);
        } catch (...) {
            // Drops whatever the handler had filled in before it threw, so no half-made answer is
            // sent.
            p->res = HttpResponse{};
            if (exception_handler_) exception_handler_(std::current_exception(), p->res);
            if (p->res.status == 0) p->res.status = 500;
        }
        // Must precede the resume: on_access would otherwise find the request not ready and
        // dispatch it a second time.
        p->ready = true;
        // The last step, since the event thread may answer and delete the Exchange as soon as this
        // is called; p must not be touched after it.
        MHD_resume_connection(c);
    });
    // The connection is already suspended, so the 503 takes the same way back as a worker's
    // answer: resume, then on_access sends it and lowers suspended_.
    if (!queued) {
        ex.res.status = 503;
        ex.ready = true;
        MHD_resume_connection(c);
    }
}

int HttpServer::answer(Exchange& ex, MHD_Connection* c) {
    HttpResponse& res = ex.res;
    // A handler has to set a status: one left at 0 goes out as 500, even with a body.
    if (res.status < 100 || res.status > 599) res.status = 500;
    if (res.status >= 400 && res.body.empty() && error_body_) error_body_(res);
    MHD_Response* r =
        MHD_create_response_from_buffer(res.body.size(), const_cast<char*>(res.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return 0;
    for (const auto& [k, v] : default_headers_) MHD_add_response_header(r, k.c_str(), v.c_str());
    if (!res.content_type.empty()) MHD_add_response_header(r, "Content-Type", res.content_type.c_str());
    for (const auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned int>(res.status), r);
    // Gives up only this function's reference; the queued response keeps its own until it is sent.
    MHD_destroy_response(r);
    if (ex.link) {
        // Writing the answer gets a deadline of its own.
        ex.link->deadline_ms = steady_ms() + limits_.request_seconds * 1000LL;
        // Cleared after the new deadline is stored. The other way round, the watcher could see a
        // link that is not busy with a deadline that ran out during the handler.
        ex.link->busy = false;
    }
    return ok == MHD_YES;
}

// Runs once for a request, answered or not. On a kept-alive connection the deadline set here is
// the one for the next request.
void HttpServer::finish(Exchange& ex) {
    if (ex.link) {
        ex.link->deadline_ms = steady_ms() + limits_.request_seconds * 1000LL;
        ex.link->busy = false;
    }
    if (ex.dispatched) --suspended_;  // closed before its answer was sent
    // A request that ended before it had an answer, such as an upload broken off, is not logged.
    if (ex.res.status == 0 || !ex.ready || !logger_) return;
    // Covers the whole exchange: reading the body, waiting in the queue, the handler and sending
    // the answer.
    const double ms = std::chrono::duration<double, std::milli>(Steady::now() - ex.started).count();
    logger_(ex.req, ex.res, ms);
}

void HttpServer::watch() {
    std::unique_lock lock(watch_mutex_);
    while (watching_) {
        // The wait releases watch_mutex_, so stop() can clear watching_. With a round every 200
        // ms, a connection may outlive its deadline by about that much.
        watch_wake_.wait_for(lock, std::chrono::milliseconds(200));
        const std::int64_t now = steady_ms();
        std::lock_guard links(links_mutex_);
        for (Link* l : links_) {
            if (l->busy || l->deadline_ms > now || l->fd < 0) continue;
            // The event loop sees the end of the stream and closes the connection itself.
            shutdown(l->fd, SHUT_RDWR);
            // Keeps later rounds from shutting the same socket down again while the event loop
            // gets round to closing it.
            l->deadline_ms = INT64_MAX;
        }
    }
}

// On failure error is set, no daemon or pool is left, and stop() does nothing. Only the first
// address found for host is used.
bool HttpServer::start(const std::string& host, int port, const std::string& cert_pem, const std::string& key_pem,
                       std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "cannot resolve " + host;
        return false;
    }
    const int family = found->ai_family;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    const int one = 1;
    bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 1024) == 0;
    freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0) close(fd);
        error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    // Asks the socket for its port, because with port 0 the system has just chosen one.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    // The pools must exist before the daemon, which can deliver a request as soon as it starts.
    quick_ = std::make_unique<WorkerPool>(limits_.workers, limits_.max_queued);
    if (limits_.slow_workers > 0) slow_ = std::make_unique<WorkerPool>(limits_.slow_workers, limits_.max_queued);
    if (limits_.signup_workers > 0) signup_ = std::make_unique<WorkerPool>(limits_.signup_workers, limits_.max_queued);
    cert_pem_ = cert_pem;
    key_pem_ = key_pem;
    MHD_set_panic_func(&Callbacks::on_panic, nullptr);

    unsigned int flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    if (family == AF_INET6) flags |= MHD_USE_IPv6;
    if (!cert_pem_.empty()) flags |= MHD_USE_TLS;
    // For the callbacks, the second field is the function and the third the argument it gets as
    // cls. With the default limits the memory for a connection is 16 + 16 = 32 KiB, which leaves
    // room beyond the headers themselves.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, limits_.io_threads, nullptr},
        // Request line and headers live in this pool; past it the client is answered 431.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits_.max_header_bytes + 16 * 1024), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, limits_.idle_seconds, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, limits_.max_connections, nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Callbacks::on_uri), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::on_completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::on_connection), this},
    };
    if (limits_.per_address > 0) options.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.per_address, nullptr});
    if (!cert_pem_.empty()) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(cert_pem_.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(key_pem_.c_str())});
    }
    // The array carries no length, so the library reads on until it meets this entry.
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // The port argument is 0 because the socket passed in the options is already bound and
    // listening.
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::on_access, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (!daemon_) {
        close(fd);
        quick_.reset();
        slow_.reset();
        signup_.reset();
        error = cert_pem_.empty() ? "the HTTP server cannot start" : "cannot load the TLS certificate or key";
        return false;
    }
    listen_fd_ = fd;
    watching_ = true;
    watcher_ = std::thread([this] { watch(); });
    return true;
}

// The order matters: no new connections, then the grace period, then the pools, then the watcher,
// and the daemon last, because workers resume connections that belong to it.
void HttpServer::stop(std::chrono::milliseconds grace) {
    if (!daemon_) return;
    // Hands the listening socket back, so closing it falls to us.
    const int fd = MHD_quiesce_daemon(daemon_);
    if (fd >= 0) close(fd);
    listen_fd_ = -1;
    const auto until = Steady::now() + grace;
    while (suspended_ > 0 && Steady::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Whatever is still queued runs to its end; its connections are resumed before the
    // daemon goes, as libmicrohttpd requires.
    quick_->stop();
    if (slow_) slow_->stop();
    if (signup_) signup_->stop();
    // The workers are gone, but suspended_ falls only when the event threads pick up the resumed
    // connections. This gives them about two seconds.
    for (int i = 0; i < 2000 && suspended_ > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard lock(watch_mutex_);
        watching_ = false;
    }
    watch_wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    MHD_stop_daemon(daemon_);
    // Makes a later call, such as the destructor's, return at once.
    daemon_ = nullptr;
}

}  // namespace zatra::accounts
