#include "engine/task.hpp"

#include "engine/scheduler.hpp"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace zatra {

namespace {
TaskExceptionHandler& handler() {
    static TaskExceptionHandler h;
    return h;
}
}  // namespace

void set_task_exception_handler(TaskExceptionHandler h) { handler() = std::move(h); }

void report_task_exception(std::exception_ptr e) {
    if (handler()) {
        handler()(e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "zatra: error in a background task: %s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "zatra: unknown error in a background task\n");
    }
}

namespace detail {

namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 32;  // blocks up to 2 KiB are kept
constexpr std::size_t kKeepPerClass = 256;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that it stays usable while the thread's other objects are destroyed.
struct FreeLists {
    FreeBlock* head[kClasses];
    std::size_t count[kClasses];
    bool closed;  // the thread is ending: blocks go straight back to the heap
};
thread_local FreeLists t_lists{};

// Returns the kept blocks to the heap when the thread ends.
struct FreeListsCleaner {
    bool armed = false;
    ~FreeListsCleaner() {
        for (std::size_t c = 0; c < kClasses; ++c)
            while (FreeBlock* b = t_lists.head[c]) {
                t_lists.head[c] = b->next;
                ::operator delete(b);
            }
        t_lists.closed = true;
    }
};
thread_local FreeListsCleaner t_cleaner;

// Class of a block of n bytes, or kClasses when it is not kept. Under AddressSanitizer
// nothing is kept, so that a frame used after its end is still caught.
std::size_t size_class(std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    (void)n;
    return kClasses;
#else
    if (n == 0 || n > kGrain * kClasses) return kClasses;
    return (n - 1) / kGrain;
#endif
}

}  // namespace

void* pool_alloc(std::size_t n) {
    const std::size_t c = size_class(n);
    if (c == kClasses || t_lists.closed) return ::operator new(n);
    if (FreeBlock* b = t_lists.head[c]) {
        t_lists.head[c] = b->next;
        --t_lists.count[c];
        return b;
    }
    return ::operator new((c + 1) * kGrain);
}

void pool_free(void* p, std::size_t n) noexcept {
    if (!p) return;
    const std::size_t c = size_class(n);
    if (c == kClasses || t_lists.closed || t_lists.count[c] >= kKeepPerClass) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t_lists.head[c];
    t_lists.head[c] = b;
    if (t_lists.count[c]++ == 0) t_cleaner.armed = true;  // a block freed here, made elsewhere
}

void cancel_chain(PromiseBase* leaf) {
    PromiseBase* root = leaf;
    while (root->parent) root = root->parent;
    const auto h = root->self;
    if (!h) return;
    // The Task object that still refers to the outermost frame sees it cancelled.
    if (root->owner) root->owner->handle = nullptr;
    root->owner = nullptr;
    // Destroying the outermost frame destroys the awaited child Task objects in it, and
    // through them every frame down to the suspension point.
    h.destroy();
}
}  // namespace detail

void Suspension::link(Lifetime* lifetime, detail::PromiseBase* waiter) {
    unlink();
    lifetime_ = lifetime;
    waiter_ = waiter;
    if (lifetime_) lifetime_->waits_.insert(this);
}

void Suspension::unlink() {
    if (lifetime_) lifetime_->waits_.erase(this);
    lifetime_ = nullptr;
    waiter_ = nullptr;
}

void Lifetime::cancel_all() {
    while (!waits_.empty()) {
        Suspension* s = *waits_.begin();
        detail::PromiseBase* w = s->waiter_;
        if (!w) {
            waits_.erase(waits_.begin());
            continue;
        }
        const auto before = waits_.size();
        detail::cancel_chain(w);
        // The chain's suspension unlinks itself when its frame goes; if it could not
        // (the frame was not ours to destroy), drop it so we never loop.
        if (waits_.size() == before && waits_.count(s)) {
            s->lifetime_ = nullptr;
            s->waiter_ = nullptr;
            waits_.erase(s);
        }
    }
}

void WaitAwaiter::cancel_timer() {
    sched_->cancel(timer_);
    timer_ = 0;
}

void WaitAwaiter::arm(std::coroutine_handle<> h) {
    timer_ = sched_->after(seconds_, [this, h] {
        timer_ = 0;
        unlink();
        h.resume();
    });
}

}  // namespace zatra
