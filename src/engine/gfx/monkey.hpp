#pragma once
// Seeded random input for robustness runs: taps, drags, long presses, pinches, wheel steps
// and the back key anywhere in the window, through the same calls the window makes. About
// one event starts every ten frames: the gap to the next is drawn from 1 to MAX_GAP frames,
// and a long press, held past the long-press time, puts the next one after its release. A
// gesture ends before the next event starts. A seed gives the same events on every machine:
// the engine's own generator decides everything, with no standard distribution in between.
#include "engine/gfx/ui_root.hpp"
#include "engine/random.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace zatra::gfx {

class Monkey {
public:
    enum class Kind { TAP, DRAG, LONG_PRESS, PINCH, WHEEL, BACK };
    static constexpr int KINDS = 6;
    // Gaps of 7.5 frames on average, with long presses holding 40: 10.2 frames per event.
    static constexpr int MAX_GAP = 14;
    // Out of 100: taps are what people do most.
    static constexpr std::array<int, KINDS> WEIGHTS{40, 20, 8, 8, 14, 10};
    // Frames a long press is held: past UiRoot::LONG_PRESS_TIME at 60 frames per second.
    static constexpr int LONG_PRESS_FRAMES = 40;

    explicit Monkey(std::uint64_t seed) : rng_(seed) {}

    // One frame of input into `ui` at its current canvas size.
    void step(UiRoot& ui);
    // Lifts any touch still down (at the end of a run).
    void finish(UiRoot& ui);

    long frames() const { return frame_; }
    long events() const { return events_; }
    long count(Kind k) const { return counts_[static_cast<std::size_t>(k)]; }
    // The event in progress or last started, as a line to reproduce it by hand
    // ("frame 120: drag 500 300 -> 800 1400 over 7 frames").
    const std::string& last_event() const { return last_; }
    // The last few events, oldest first, one per line: what led up to a failed check.
    std::string recent_events() const;
    static const char* kind_name(Kind k);
    // What a run checks of any tree after each frame: every widget's rectangle is a finite
    // one. Empty when it holds, otherwise which widget breaks it.
    static std::string check_tree(const Widget& root);

private:
    Vec2 random_point(Vec2 canvas);
    void start(UiRoot& ui);
    void advance(UiRoot& ui);
    std::pair<Vec2, Vec2> pinch_points(float spread) const;

    Rng rng_;
    long frame_ = 0, next_at_ = 1, events_ = 0;
    std::array<long, KINDS> counts_{};
    std::string last_;
    static constexpr std::size_t RECENT = 8;
    std::array<std::string, RECENT> recent_{};
    std::size_t recent_next_ = 0;
    // The gesture in progress.
    bool active_ = false;
    Kind kind_ = Kind::TAP;
    int length_ = 0, at_ = 0;  // frames
    Vec2 from_{0, 0}, to_{0, 0};
    float spread_from_ = 0, spread_to_ = 0, angle_ = 0;
};

}  // namespace zatra::gfx
