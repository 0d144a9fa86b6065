#pragma once
// Tweens: animate values over time on the scheduler with the transitions and easings of
// the engine. A tween is a list of steps run one after another; the tweeners of one step
// run in parallel. It can loop (0 = endlessly). A tween created by a widget belongs to it
// and dies with it, so it never touches a freed widget.
#include "engine/easing.hpp"
#include "engine/gfx/geometry.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace zatra::gfx {

class Tween;

// Adjusts the tweener just added.
class Tweener {
public:
    Tweener(Tween* t, std::size_t step, std::size_t idx) : t_(t), step_(step), idx_(idx) {}
    Tweener& trans(Trans tr);
    Tweener& ease(Ease e);
    Tweener& delay(double seconds);

private:
    Tween* t_;
    std::size_t step_, idx_;
};

class Tween {
public:
    explicit Tween(Scheduler& sched);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Animates from the value `get` returns when the tweener starts to `to`.
    template <class T>
    Tweener property(std::function<T()> get, std::function<void(T)> set, T to, double duration);
    // Animates a value through a callback from `from` to `to`.
    template <class T>
    Tweener method(std::function<void(T)> set, T from, T to, double duration);
    Tweener interval(double seconds);
    Tweener callback(std::function<void()> fn);

    // The next tweener joins the step of the previous one.
    Tween& parallel();
    // Every following tweener joins the current step until chain() is called.
    Tween& set_parallel(bool on = true);
    Tween& chain();
    // Number of runs; 0 repeats until killed.
    Tween& set_loops(int loops);
    // Defaults for the tweeners that follow.
    Tween& set_trans(Trans t);
    Tween& set_ease(Ease e);

    void kill();
    bool running() const { return !done_; }
    // Runs one step of `dt` seconds; the scheduler's frame calls it.
    void step(double dt);

    Signal<> finished;
    Signal<> loop_finished;

private:
    friend class Tweener;
    struct Track {
        double duration = 0, delay = 0;
        Trans trans = Trans::LINEAR;
        Ease ease = Ease::IN_OUT;
        std::function<void()> start;        // captures the starting value
        std::function<void(double)> apply;  // eased progress 0..1
        std::function<void()> call;         // callbacks
        bool started = false, ended = false;
    };
    struct Step {
        std::vector<Track> tracks;
        double length() const;
    };
    Tweener add(Track t);
    bool run_step(Step& s, double elapsed);  // true when the step is complete

    Scheduler& sched_;
    ScopedConnection conn_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    double elapsed_ = 0;
    int loops_ = 1, loops_done_ = 0;
    bool join_next_ = false, all_parallel_ = false, done_ = false;
    Trans trans_ = Trans::LINEAR;
    Ease ease_ = Ease::IN_OUT;
    std::shared_ptr<bool> alive_;
};

namespace detail {
inline float lerp_value(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }
inline double lerp_value(double a, double b, double t) { return a + (b - a) * t; }
// Whole numbers step through the nearest whole values.
inline int lerp_value(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }
inline Vec2 lerp_value(Vec2 a, Vec2 b, double t) { return a + (b - a) * static_cast<float>(t); }
inline Color lerp_value(Color a, Color b, double t) { return Color::lerp(a, b, static_cast<float>(t)); }
}  // namespace detail

template <class T>
Tweener Tween::property(std::function<T()> get, std::function<void(T)> set, T to, double duration) {
    auto from = std::make_shared<T>();
    Track tr;
    tr.duration = duration;
    tr.start = [get, from] { *from = get(); };
    tr.apply = [set, from, to](double t) { set(detail::lerp_value(*from, to, t)); };
    return add(std::move(tr));
}

template <class T>
Tweener Tween::method(std::function<void(T)> set, T from, T to, double duration) {
    Track tr;
    tr.duration = duration;
    tr.start = [] {};
    tr.apply = [set, from, to](double t) { set(detail::lerp_value(from, to, t)); };
    return add(std::move(tr));
}

}  // namespace zatra::gfx
