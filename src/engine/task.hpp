#pragma once
// Task<T>: C++20 coroutines resumed by the Scheduler, on one thread.
//
// A task starts at once and runs until its first suspension. Dropping the Task object
// detaches a suspended task (it goes on and frees itself when done); a Task that is being
// co_awaited belongs to its awaiting parent. Every suspension point registers with a
// Lifetime: when that Lifetime is destroyed (its owner went away), the whole chain of
// tasks waiting there is destroyed, never resumed into freed memory. An exception that
// escapes a task is rethrown into its awaiting parent, or reported through
// report_task_exception() when nobody awaits it.
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace zatra {

class Scheduler;
class Lifetime;

// Called with every exception that leaves a task nobody awaits. Default: a line on stderr.
using TaskExceptionHandler = std::function<void(std::exception_ptr)>;
void set_task_exception_handler(TaskExceptionHandler h);
void report_task_exception(std::exception_ptr e);

namespace detail {

// Coroutine frames and task control blocks come from per-thread free lists by size: a
// match starts and ends several short tasks every turn, and plain heap calls for each of
// them showed up in whole-match simulations. Blocks too large for the lists go to the heap.
void* pool_alloc(std::size_t n);
void pool_free(void* p, std::size_t n) noexcept;

// The frame a Task object refers to. The promise points back at it (and the Task object tells
// its promise when it moves), so that a frame destroyed by a cancelled Lifetime clears it.
struct TaskLink {
    std::coroutine_handle<> handle;  // null once the frame is gone
};

struct PromiseBase {
    PromiseBase* parent = nullptr;         // promise of the task awaiting this one
    std::coroutine_handle<> continuation;  // where to go when done
    std::coroutine_handle<> self;          // this frame
    TaskLink* owner = nullptr;             // the Task object that refers to it, if any
    std::exception_ptr exception;
    bool exception_seen = false;

    static void* operator new(std::size_t n) { return pool_alloc(n); }
    static void operator delete(void* p, std::size_t n) noexcept { pool_free(p, n); }

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.continuation) return p.continuation;
            if (!p.owner) {
                // Detached: nobody will look at the result.
                auto e = p.exception;
                h.destroy();
                if (e) report_task_exception(e);
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

// Destroys the chain of tasks that `leaf` belongs to, from its outermost task down.
void cancel_chain(PromiseBase* leaf);

}  // namespace detail

// A place where a task is suspended, registered with a Lifetime so that it can be cancelled.
class Suspension {
public:
    virtual ~Suspension() {
        if (lifetime_) unlink();
    }
    detail::PromiseBase* waiter() const { return waiter_; }

protected:
    void link(Lifetime* lifetime, detail::PromiseBase* waiter);
    void unlink();

private:
    friend class Lifetime;
    Lifetime* lifetime_ = nullptr;
    detail::PromiseBase* waiter_ = nullptr;
};

// Owned by anything that starts tasks; declare it as the owner's last member so that it goes
// first. Destroying it destroys every task chain suspended on it.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { cancel_all(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    void cancel_all();
    std::size_t suspended() const { return waits_.size(); }

private:
    friend class Suspension;
    std::set<Suspension*> waits_;
};

template <class T = void>
class Task;

namespace detail {
template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};
template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};
}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : valid_(true) {
        link_.handle = h;
        h.promise().owner = &link_;
    }
    Task(Task&& o) noexcept { take(o); }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { release(); }

    bool valid() const { return valid_; }
    // True when the task ran to its end (also with an exception).
    bool done() const { return link_.handle && link_.handle.done(); }
    // True when its frame was destroyed by a cancelled Lifetime before it finished.
    bool cancelled() const { return valid_ && !link_.handle; }

    // The result of a finished task; rethrows its exception.
    decltype(auto) result() {
        auto& p = promise();
        p.exception_seen = true;
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return (*p.value);
    }

    // co_await on a task suspends the caller until the task ends.
    auto operator co_await() && noexcept { return Awaiter{this}; }
    auto operator co_await() & noexcept { return Awaiter{this}; }

private:
    struct Awaiter {
        Task* task;
        bool await_ready() const noexcept { return !task->link_.handle || task->done(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> caller) noexcept {
            auto& p = task->promise();
            p.continuation = caller;
            p.parent = &caller.promise();
        }
        decltype(auto) await_resume() {
            if (!task->link_.handle) throw std::runtime_error("awaited task was cancelled");
            return task->result();
        }
    };

    promise_type& promise() const { return Handle::from_address(link_.handle.address()).promise(); }

    void take(Task& o) noexcept {
        valid_ = std::exchange(o.valid_, false);
        link_.handle = std::exchange(o.link_.handle, nullptr);
        if (link_.handle) promise().owner = &link_;
    }

    void release() {
        valid_ = false;
        if (!link_.handle) return;
        auto h = Handle::from_address(std::exchange(link_.handle, nullptr).address());
        auto& p = h.promise();
        p.owner = nullptr;
        if (h.done()) {
            auto e = p.exception;
            bool seen = p.exception_seen;
            h.destroy();
            if (e && !seen) report_task_exception(e);
        } else if (p.continuation) {
            // Our awaiting parent is being destroyed: the child goes with it.
            h.destroy();
        }
        // Otherwise it stays suspended, detached, and frees itself at its end.
    }

    detail::TaskLink link_;
    bool valid_ = false;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    const auto h = std::coroutine_handle<Promise<T>>::from_promise(*this);
    self = h;
    return Task<T>(h);
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    const auto h = std::coroutine_handle<Promise<void>>::from_promise(*this);
    self = h;
    return Task<void>(h);
}
}  // namespace detail

// co_await scheduler.wait(seconds, &lifetime)
class WaitAwaiter : public Suspension {
public:
    WaitAwaiter(Scheduler& s, double seconds, Lifetime* lifetime)
        : sched_(&s), seconds_(seconds), lifetime_(lifetime) {}
    WaitAwaiter(WaitAwaiter&& o) noexcept
        : Suspension(), sched_(o.sched_), seconds_(o.seconds_), lifetime_(o.lifetime_) {}
    ~WaitAwaiter() override {
        if (timer_) cancel_timer();
    }

    bool await_ready() const noexcept { return seconds_ <= 0; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        link(lifetime_, &h.promise());
        arm(h);
    }
    void await_resume() noexcept {}

private:
    void arm(std::coroutine_handle<> h);
    void cancel_timer();
    Scheduler* sched_;
    double seconds_;
    Lifetime* lifetime_;
    unsigned long long timer_ = 0;
};

// A one-shot event that tasks can wait for (for example an HTTP reply or a network message).
// resume() wakes the waiting task with a value; if the Lifetime dies first, it is destroyed.
template <class T>
class Resumable : public Suspension {
public:
    explicit Resumable(Lifetime* lifetime) : lifetime_(lifetime) {}
    ~Resumable() override { unlink(); }
    Resumable(const Resumable&) = delete;
    Resumable& operator=(const Resumable&) = delete;

    bool await_ready() const noexcept { return value_.has_value(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        link(lifetime_, &h.promise());
        handle_ = h;
    }
    T await_resume() {
        unlink();
        return std::move(*value_);
    }

    // Delivers the value; resumes the waiting task if one is suspended here.
    void resume(T v) {
        value_.emplace(std::move(v));
        if (auto h = std::exchange(handle_, nullptr)) h.resume();
    }
    bool waiting() const { return handle_ != nullptr; }

private:
    Lifetime* lifetime_;
    std::optional<T> value_;
    std::coroutine_handle<> handle_;
};

}  // namespace zatra
