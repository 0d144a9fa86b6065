/*
 * Keeps a microsecond clock and a map of one-shot timers ordered by due time, then id. A second
 * map from id to due time lets cancel and the queries rebuild a timer's key, so the two maps must
 * change together. Coroutine waits are timers too, tied to a Lifetime.
 */
#include "engine/scheduler.hpp"

#include <cmath>

namespace zatra {

Scheduler::Scheduler() : default_lifetime_(new Lifetime()) {}

// The lifetime goes first because waits destroyed with it cancel their timers through the maps.
Scheduler::~Scheduler() {
    // Tasks still waiting on this scheduler are destroyed, never resumed.
    delete default_lifetime_;
    default_lifetime_ = nullptr;
    timers_.clear();
}

void Scheduler::update(double dt) {
    std::int64_t step = 0;
    if (dt > 0 && std::isfinite(dt)) {
        const double exact = dt * 1e6 + carry_us_;
        // With steps of 0.4 microseconds, the first rounds to 0 and carries 0.4; the second makes
        // 0.8, moves the clock by 1 and carries -0.2.
        step = static_cast<std::int64_t>(std::llround(exact));
        carry_us_ = exact - static_cast<double>(step);
    }
    const std::int64_t target = now_us_ + step;
    while (!timers_.empty()) {
        auto it = timers_.begin();
        if (it->first.due > target) break;
        // Leaves both maps before it runs, so fn can add or cancel timers without upsetting this
        // loop.
        auto fn = std::move(it->second);
        // Timers made inside fn count from this due time, and still run in this update if due by
        // target.
        if (it->first.due > now_us_) now_us_ = it->first.due;
        due_by_id_.erase(it->first.id);
        timers_.erase(it);
        fn();
    }
    now_us_ = target;
    frame.emit(dt);
}

Scheduler::TimerId Scheduler::after(double seconds, std::function<void()> fn) {
    std::int64_t delay = seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * 1e6)) : 0;
    const TimerId id = next_id_++;
    const std::int64_t due = now_us_ + delay;
    timers_.emplace(Key{due, id}, std::move(fn));
    due_by_id_.emplace(id, due);
    return id;
}

bool Scheduler::cancel(TimerId id) {
    auto it = due_by_id_.find(id);
    if (it == due_by_id_.end()) return false;
    timers_.erase(Key{it->second, id});
    due_by_id_.erase(it);
    return true;
}

bool Scheduler::is_pending(TimerId id) const { return due_by_id_.count(id) != 0; }

double Scheduler::time_left(TimerId id) const {
    auto it = due_by_id_.find(id);
    if (it == due_by_id_.end()) return -1.0;
    return static_cast<double>(it->second - now_us_) / 1e6;
}

double Scheduler::next_due_in() const {
    if (timers_.empty()) return -1.0;
    const std::int64_t due = timers_.begin()->first.due;
    return due <= now_us_ ? 0.0 : static_cast<double>(due - now_us_) / 1e6;
}

WaitAwaiter Scheduler::wait(double seconds, Lifetime* owner) {
    return WaitAwaiter(*this, seconds, owner ? owner : default_lifetime_);
}

}  // namespace zatra
