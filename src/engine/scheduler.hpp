#pragma once
// One-thread scheduler: a millisecond clock, one-shot timers and the per-frame update.
// The game loop calls update(dt) with the real frame time; tests call advance() on the
// same object, so every wait, timer and time-out runs instantly and deterministically.
#include <cstdint>
#include <functional>
#include <map>
#include <sigc++/signal.h>
#include <utility>

namespace zatra {

class Lifetime;
class WaitAwaiter;

class Scheduler {
public:
    using TimerId = std::uint64_t;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Advances the clock by dt seconds, running every timer that falls due on the way in
    // time order (equal times in the order they were made), then emits `frame`. The clock
    // counts whole microseconds; what a step has beyond them is carried to the next step, so
    // many tiny steps (a loop that spins) still add up to the time that really passed.
    void update(double dt);
    // Same as update(): the name tests use for the manual clock.
    void advance(double seconds) { update(seconds); }

    double now() const { return static_cast<double>(now_us_) / 1e6; }
    std::int64_t msec() const { return now_us_ / 1000; }

    // Runs fn once after `seconds` (at the next update for 0 or less). Returns an id for cancel().
    TimerId after(double seconds, std::function<void()> fn);
    bool cancel(TimerId id);
    bool is_pending(TimerId id) const;
    std::size_t pending_timers() const { return timers_.size(); }
    // Seconds until the timer fires, or -1 when it is not pending.
    double time_left(TimerId id) const;
    // Seconds until the earliest pending timer (0 when one is already due), -1 when none is.
    double next_due_in() const;

    // co_await sched.wait(s, &owner): resumes the task after s seconds; at once for s <= 0.
    // When `owner` (or, without one, this scheduler) goes away first, the waiting task is
    // destroyed instead of resumed.
    WaitAwaiter wait(double seconds, Lifetime* owner = nullptr);

    // Per-frame hook, after the timers of the frame; the argument is the frame time.
    sigc::signal<void(double)> frame;

    Lifetime& default_lifetime() { return *default_lifetime_; }

private:
    struct Key {
        std::int64_t due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    std::int64_t now_us_ = 0;
    double carry_us_ = 0.0;  // part of a microsecond not yet on the clock, from -0.5 to 0.5
    TimerId next_id_ = 1;
    std::map<Key, std::function<void()>> timers_;
    std::map<TimerId, std::int64_t> due_by_id_;
    Lifetime* default_lifetime_;
};

// A timer that is cancelled when this handle goes away or is reassigned.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(Scheduler& s, double seconds, std::function<void()> fn) { start(s, seconds, std::move(fn)); }
    ~ScopedTimer() { stop(); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
    ScopedTimer(ScopedTimer&& o) noexcept : sched_(o.sched_), id_(o.id_) {
        o.sched_ = nullptr;
        o.id_ = 0;
    }
    ScopedTimer& operator=(ScopedTimer&& o) noexcept {
        if (this != &o) {
            stop();
            sched_ = o.sched_;
            id_ = o.id_;
            o.sched_ = nullptr;
            o.id_ = 0;
        }
        return *this;
    }
    void start(Scheduler& s, double seconds, std::function<void()> fn) {
        stop();
        sched_ = &s;
        id_ = s.after(seconds, std::move(fn));
    }
    void stop() {
        if (sched_ && id_) sched_->cancel(id_);
        sched_ = nullptr;
        id_ = 0;
    }
    bool active() const { return sched_ && id_ && sched_->is_pending(id_); }
    double time_left() const { return sched_ && id_ ? sched_->time_left(id_) : -1.0; }

private:
    Scheduler* sched_ = nullptr;
    Scheduler::TimerId id_ = 0;
};

}  // namespace zatra

#include "engine/task.hpp"
