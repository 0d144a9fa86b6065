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
void cancel_chain(PromiseBase* leaf) {
    PromiseBase* root = leaf;
    while (root->parent) root = root->parent;
    auto control = root->control;  // keep alive while we destroy
    auto h = control->handle;
    if (!h) return;
    control->handle = nullptr;
    // Destroying the outermost frame destroys the awaited child Task objects in it, and
    // through them every frame down to the suspension point.
    h.destroy();
}
}  // namespace detail

Suspension::~Suspension() { unlink(); }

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

WaitAwaiter::~WaitAwaiter() {
    if (timer_) sched_->cancel(timer_);
    unlink();
}

void WaitAwaiter::arm(std::coroutine_handle<> h) {
    timer_ = sched_->after(seconds_, [this, h] {
        timer_ = 0;
        unlink();
        h.resume();
    });
}

}  // namespace zatra
