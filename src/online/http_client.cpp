/*
 * Runs HTTP requests as coroutines on one curl multi handle, driven by the scheduler's frame
 * signal. request() sets up a transfer in its own frame, enters it in pending_ and suspends;
 * poll() lets curl work and collects what ended, and finish() resumes the waiting task with the
 * reply. While the client lives, a transfer leaves the multi handle through forget(), whether it
 * finished or its task was destroyed first. Certificates are read on another thread and, when that
 * succeeds, shared by the TLS connections.
 */
#include "online/http_client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cmath>
#include <future>
#include <mutex>
#include <utility>

namespace zatra {

namespace {
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

// The trusted certificates, loaded once off the frame loop. Null when nothing could be
// read: connections then go back to curl's own loading.
struct HttpClient::Trust {
    std::shared_future<X509_STORE*> store;

    explicit Trust(std::string file, std::string dir) {
        // The paths are moved into the lambda because the thread runs on after the constructor's
        // parameters are gone.
        store = std::async(std::launch::async, [file = std::move(file), dir = std::move(dir)]() -> X509_STORE* {
                    X509_STORE* s = X509_STORE_new();
                    if (!s) return nullptr;
                    bool any = false;
                    // One usable source is enough: any stays true when the file loads and the
                    // directory does not.
                    if (!file.empty()) any = X509_STORE_load_file(s, file.c_str()) == 1 || any;
                    if (!dir.empty()) any = X509_STORE_load_path(s, dir.c_str()) == 1 || any;
                    if (!any) {
                        X509_STORE_free(s);
                        return nullptr;
                    }
                    return s;
                }).share();
    }
    ~Trust() {
        // get() waits for a load still running, so destroying a Trust can block until its thread
        // is done.
        if (X509_STORE* s = store.get()) X509_STORE_free(s);
    }
    bool ready() const { return store.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

namespace {
// curl's built-in places for trusted certificates.
std::pair<std::string, std::string> curl_ca_defaults() {
    std::pair<std::string, std::string> out;
    CURL* e = curl_easy_init();
    if (!e) return out;
    char* v = nullptr;
    // Copied into a std::string before the handle that was asked is cleaned up.
    if (curl_easy_getinfo(e, CURLINFO_CAINFO, &v) == CURLE_OK && v) out.first = v;
    v = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CAPATH, &v) == CURLE_OK && v) out.second = v;
    curl_easy_cleanup(e);
    return out;
}
}  // namespace

// One transfer. It lives in the frame of the request() task, so whatever ends that task
// (the reply, or a cancelled Lifetime) also takes the transfer out of the multi handle.
struct HttpClient::Pending {
    HttpClient* client = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string request_body;
    std::string response_body;
    bool too_big = false;
    Resumable<HttpReply>* waiter = nullptr;

    ~Pending() {
        // The order matters: curl wants an easy handle out of the multi handle before its cleanup,
        // and the header list has to last as long as the handle that points to it.
        if (client) client->forget(this);
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    static size_t on_data(char* data, size_t size, size_t n, void* self) {
        auto* p = static_cast<Pending*>(self);
        const size_t len = size * n;
        // Tested before appending, so the body never passes MAX_BODY: exactly that many bytes are
        // kept, one more ends the transfer.
        if (p->response_body.size() + len > MAX_BODY) {
            p->too_big = true;
            return 0;  // makes curl end the transfer with a write error
        }
        p->response_body.append(data, len);
        return len;
    }
};

HttpClient::HttpClient(Scheduler& scheduler) : scheduler_(scheduler) {
    global_init();
    multi_ = curl_multi_init();
    auto [file, dir] = curl_ca_defaults();
    trust_ = std::make_unique<Trust>(std::move(file), std::move(dir));
    frame_ = scheduler_.frame.connect([this](double) { poll(); });
}

void HttpClient::set_ca_file(std::string path) { trust_ = std::make_unique<Trust>(std::move(path), std::string()); }

int HttpClient::on_ssl_ctx(void* /*easy*/, void* ssl_ctx, void* self) {
    // Only when the load was still running as the request started: this waits for it.
    X509_STORE* s = static_cast<Trust*>(self)->store.get();
    // A request begun during the load has already switched off curl's own bundle, so it fails with
    // this code when nothing could be loaded.
    if (!s) return CURLE_SSL_CACERT_BADFILE;
    // The set1 form takes a reference of its own, so the context and the Trust each release
    // theirs.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), s);
    return CURLE_OK;
}

HttpClient::~HttpClient() {
    frame_.disconnect();
    // Tasks still waiting stay suspended until their own Lifetime ends; they no longer
    // refer to this client.
    for (auto& [easy, p] : pending_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
        p->client = nullptr;
    }
    pending_.clear();
    // Comes after the removals above; each easy handle is still cleaned up by its own Pending.
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Reached from finish() and from Pending's destructor. It clears client, so a transfer that
// finish() has taken out is not looked up again when its Pending dies.
void HttpClient::forget(Pending* p) {
    auto it = pending_.find(p->easy);
    if (it == pending_.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), p->easy);
    pending_.erase(it);
    p->client = nullptr;
}

// The arguments are taken by value so that they live in the coroutine's frame: a caller's strings
// could be gone by the time the task resumes.
Task<HttpReply> HttpClient::request(std::string method, std::string url, std::vector<std::string> headers,
                                    std::string body, double timeout, Lifetime* owner) {
    Resumable<HttpReply> done(owner ? owner : &scheduler_.default_lifetime());
    // Its address stays fixed while the task is suspended, which curl and pending_ rely on.
    // Declared after done, it is destroyed before it, so waiter does not outlast its target.
    Pending p;
    p.easy = curl_easy_init();
    if (!p.easy) co_return HttpReply{false, 0, {}, "curl_easy_init failed"};
    CURL* e = p.easy;
    p.request_body = std::move(body);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only the web protocols: a setting can never turn a request into file or other access.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 3xx answer comes back as the reply itself.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A timeout of 2.5 gives 2500 ms for the whole transfer, connecting included; zero, negative
    // or non-finite values become 15 seconds.
    const double ms = std::isfinite(timeout) && timeout > 0 ? timeout * 1000.0 : 15000.0;
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
    // ready() is asked first so that get() cannot hold up the frame. During the load the store is
    // expected to come; once loaded, a null store leaves curl's own settings in place.
    if (trust_ && (!trust_->ready() || trust_->store.get())) {
        // Our one store instead of curl reading the bundle for this connection.
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &HttpClient::on_ssl_ctx);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, trust_.get());
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Pending::on_data);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &p);
    for (const auto& h : headers) p.headers = curl_slist_append(p.headers, h.c_str());
    // curl keeps only the pointer, so the list stays in p until the easy handle is gone.
    if (p.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, p.headers);
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces just the verb: a PUT with a body is sent like a POST under another name, a
        // DELETE without one sends no body.
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !p.request_body.empty()) {
            // curl does not copy the body but reads it from p. The explicit size lets it contain
            // zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, p.request_body.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.request_body.size()));
        }
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK)
        co_return HttpReply{false, 0, {}, "curl_multi_add_handle failed"};
    // Set only after the add succeeded, so after a failed one the destructor has nothing to take
    // out.
    p.client = this;
    p.waiter = &done;
    pending_[e] = &p;
    HttpReply reply = co_await done;
    co_return reply;
}

void HttpClient::poll() {
    if (pending_.empty()) return;
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    std::vector<std::pair<void*, int>> ended;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        // The values are copied out, since a message does not survive the removal of its handle,
        // which finish() does.
        if (m->msg == CURLMSG_DONE) ended.emplace_back(m->easy_handle, static_cast<int>(m->data.result));
    }
    // Waking one task may start or cancel other transfers, so each is looked up again.
    for (auto& [easy, code] : ended) finish(easy, code);
}

void HttpClient::finish(void* easy, int curl_code) {
    auto it = pending_.find(easy);
    if (it == pending_.end()) return;
    Pending* p = it->second;
    // Taken out before the task wakes; the easy handle itself stays alive in p, so its response
    // code can still be read.
    forget(p);
    HttpReply r;
    // Any HTTP status counts as transferred, 404 and 500 included; error is filled only when the
    // exchange itself broke off.
    if (curl_code == CURLE_OK && !p->too_big) {
        long status = 0;
        curl_easy_getinfo(p->easy, CURLINFO_RESPONSE_CODE, &status);
        r.transferred = true;
        r.status = static_cast<int>(status);
        r.body = std::move(p->response_body);
    } else {
        // too_big goes first because curl reports that case as a plain write error.
        r.error = p->too_big ? "answer too large" : curl_easy_strerror(static_cast<CURLcode>(curl_code));
    }
    if (p->waiter) p->waiter->resume(std::move(r));  // may destroy *p
}

// Sleeps until curl has something to do, extra_fd turns readable or the time is up. Replies are
// handled only by the next poll().
void HttpClient::wait(int extra_fd, int timeout_ms) {
    curl_waitfd extra{};
    extra.fd = extra_fd;
    extra.events = CURL_WAIT_POLLIN;
    int ready = 0;
    curl_multi_wait(static_cast<CURLM*>(multi_), extra_fd >= 0 ? &extra : nullptr, extra_fd >= 0 ? 1 : 0,
                    timeout_ms > 0 ? timeout_ms : 0, &ready);
}

std::string HttpClient::url_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Bytes are encoded one by one, so a space becomes %20 and the UTF-8 pair C3 A9 becomes
    // %C3%A9. Being unsigned keeps c >> 4 between 0 and 15.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace zatra
