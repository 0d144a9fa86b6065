/*
 * Plays queued steps of timed tracks, driven by the scheduler's frame signal. Builder calls go
 * through add(), which picks the step a track lands in and returns a Tweener that finds it by
 * index, so it still works after the vectors grow. Each frame step() feeds the elapsed time to
 * run_step() for the current step and moves on when that step is complete. The shared alive flag
 * outlives the tween and tells the running loop when a callback has destroyed it.
 */
#include "engine/gfx/tween.hpp"

#include <algorithm>

namespace zatra::gfx {

Tweener& Tweener::trans(Trans tr) {
    t_->steps_[step_].tracks[idx_].trans = tr;
    return *this;
}
Tweener& Tweener::ease(Ease e) {
    t_->steps_[step_].tracks[idx_].ease = e;
    return *this;
}
Tweener& Tweener::delay(double seconds) {
    t_->steps_[step_].tracks[idx_].delay = std::max(0.0, seconds);
    return *this;
}

Tween::Tween(Scheduler& sched) : sched_(sched), alive_(std::make_shared<bool>(true)) {
    conn_ = sched_.frame.connect([this](double dt) { step(dt); });
}

Tween::~Tween() { *alive_ = false; }

double Tween::Step::length() const {
    double l = 0;
    for (const auto& t : tracks) l = std::max(l, t.delay + t.duration);
    return l;
}

Tweener Tween::add(Track t) {
    t.trans = trans_;
    t.ease = ease_;
    // Three plain adds make three steps; with parallel() before the second they make two, the
    // first holding two tracks. join_next_ is used up by one add, while all_parallel_ lasts.
    if (steps_.empty() || !(join_next_ || all_parallel_)) steps_.emplace_back();
    join_next_ = false;
    steps_.back().tracks.push_back(std::move(t));
    return Tweener(this, steps_.size() - 1, steps_.back().tracks.size() - 1);
}

Tweener Tween::interval(double seconds) {
    Track t;
    t.duration = std::max(0.0, seconds);
    return add(std::move(t));
}

Tweener Tween::callback(std::function<void()> fn) {
    Track t;
    t.call = std::move(fn);
    return add(std::move(t));
}

Tween& Tween::parallel() {
    join_next_ = true;
    return *this;
}
Tween& Tween::set_parallel(bool on) {
    all_parallel_ = on;
    return *this;
}
Tween& Tween::chain() {
    all_parallel_ = false;
    join_next_ = false;
    steps_.emplace_back();
    join_next_ = true;  // the next tweener fills the new (empty) step
    return *this;
}
Tween& Tween::set_loops(int loops) {
    loops_ = std::max(0, loops);
    return *this;
}
Tween& Tween::set_trans(Trans t) {
    trans_ = t;
    return *this;
}
Tween& Tween::set_ease(Ease e) {
    ease_ = e;
    return *this;
}

void Tween::kill() {
    done_ = true;
    conn_.disconnect();
}

bool Tween::run_step(Step& s, double elapsed) {
    const auto alive = alive_;
    for (auto& t : s.tracks) {
        if (t.ended || elapsed < t.delay) continue;
        if (!t.started) {
            t.started = true;
            if (t.start) t.start();
        }
        // With delay 0.5 and duration 2, an elapsed time of 1.5 gives 0.5. The cap makes a late
        // frame still apply the exact end, and a zero duration counts as finished without
        // dividing.
        const double local = t.duration > 0 ? std::min(1.0, (elapsed - t.delay) / t.duration) : 1.0;
        if (t.apply) t.apply(ease(t.trans, t.ease, local));
        if (!*alive || done_) return false;
        if (local >= 1.0) {
            t.ended = true;
            if (t.call) {
                t.call();
                if (!*alive || done_) return false;
            }
        }
    }
    return elapsed >= s.length();
}

void Tween::step(double dt) {
    if (done_) return;
    const auto alive = alive_;
    elapsed_ += dt;
    while (!done_) {
        if (current_ >= steps_.size()) {
            ++loops_done_;
            loop_finished.emit();
            if (!*alive) return;
            // A tween without steps ends on its first frame.
            if ((loops_ != 0 && loops_done_ >= loops_) || steps_.empty()) {
                kill();
                finished.emit();
                return;
            }
            current_ = 0;
            double total = 0;
            for (auto& s : steps_) {
                total += s.length();
                // Clearing started makes a property tweener read its starting value again on the
                // next run.
                for (auto& t : s.tracks) t.started = t.ended = false;
            }
            // An endless loop that takes no time runs once a frame, not forever.
            if (total <= 0) {
                elapsed_ = 0;
                return;
            }
        }
        Step& s = steps_[current_];
        const bool complete = run_step(s, elapsed_);
        if (!*alive || done_) return;
        if (!complete) return;
        // The surplus carries over: a 0.5 s frame over a 0.3 s step leaves 0.2 s for the next step
        // in the same call.
        elapsed_ -= s.length();
        ++current_;
    }
}

}  // namespace zatra::gfx
