/*
 * Drives a UiRoot with random gestures, one frame per step(). A step first moves the gesture in
 * progress with advance(); once none is left and the due frame has come, start() draws the next
 * event, sends its opening touches or its whole wheel or key input, and logs it. Both share one
 * set of gesture fields, so a single gesture runs at a time. finish() belongs after the last step,
 * to lift what is still down.
 */
#include "engine/gfx/monkey.hpp"

#include <SDL_keycode.h>

#include <cmath>
#include <cstdio>

namespace zatra::gfx {

const char* Monkey::kind_name(Kind k) {
    switch (k) {
        case Kind::TAP: return "tap";
        case Kind::DRAG: return "drag";
        case Kind::LONG_PRESS: return "long-press";
        case Kind::PINCH: return "pinch";
        case Kind::WHEEL: return "wheel";
        case Kind::BACK: return "back";
    }
    return "?";
}

std::string Monkey::check_tree(const Widget& root) {
    const Rect r = root.rect();
    // Infinity fails here as well as NaN. A parent is tested before its children, so the widget
    // named is the first bad one in depth-first order.
    const bool finite = std::isfinite(r.pos.x) && std::isfinite(r.pos.y) && std::isfinite(r.size.x) &&
                        std::isfinite(r.size.y) && std::isfinite(root.scale().x) && std::isfinite(root.scale().y);
    if (!finite) return "widget '" + root.name + "' has a rectangle that is not a number";
    for (const auto& c : root.children())
        if (std::string bad = check_tree(*c); !bad.empty()) return bad;
    return {};
}

std::string Monkey::recent_events() const {
    std::string out;
    // recent_next_ only counts up, so modulo RECENT it points at the oldest slot. After 10 events
    // the walk starts at slot 2 (the third event) and ends at slot 1 (the tenth); slots not filled
    // yet are empty and skipped.
    for (std::size_t i = 0; i < RECENT; ++i)
        if (const std::string& e = recent_[(recent_next_ + i) % RECENT]; !e.empty()) out += "  " + e + "\n";
    return out;
}

Vec2 Monkey::random_point(Vec2 canvas) {
    const auto x = static_cast<float>(rng_.randf() * canvas.x);
    const auto y = static_cast<float>(rng_.randf() * canvas.y);
    return {x, y};
}

std::pair<Vec2, Vec2> Monkey::pinch_points(float spread) const {
    // The fingers sit opposite each other around from_: at angle 0 and spread 200, a centre of
    // 500,300 gives 400,300 and 600,300. Nothing clamps them to the canvas.
    const Vec2 half = Vec2(std::cos(angle_), std::sin(angle_)) * (spread / 2);
    return {from_ - half, from_ + half};
}

void Monkey::step(UiRoot& ui) {
    ++frame_;
    if (active_) advance(ui);
    // Runs after advance(), so a gesture that ends on this frame can be followed by a new one in
    // the same step.
    if (!active_ && frame_ >= next_at_) start(ui);
}

void Monkey::finish(UiRoot& ui) {
    if (!active_) return;
    // Touches lift where the gesture would have ended, not where it has got to. A second call does
    // nothing.
    active_ = false;
    if (kind_ == Kind::PINCH) {
        const auto [a, b] = pinch_points(spread_to_);
        ui.touch_up(0, a);
        ui.touch_up(1, b);
    } else {
        ui.touch_up(0, kind_ == Kind::DRAG ? to_ : from_);
    }
}

void Monkey::start(UiRoot& ui) {
    const Vec2 canvas = ui.canvas_size();
    const long gap = 1 + static_cast<long>(rng_.randi_mod(MAX_GAP));
    int roll = static_cast<int>(rng_.randi_mod(100));
    // Walks the weights, taking each off the roll: 65 passes 40 (25 left) and 20 (5 left), then
    // stops at 8, a long press. Kind and WEIGHTS must keep the same order.
    std::size_t k = 0;
    while (k + 1 < WEIGHTS.size() && roll >= WEIGHTS[k]) roll -= WEIGHTS[k++];
    kind_ = static_cast<Kind>(k);
    ++counts_[k];
    ++events_;
    next_at_ = frame_ + gap;
    // A gesture ends before the next event is due.
    const int room = static_cast<int>(std::max<long>(1, gap - 1));
    from_ = random_point(canvas);
    char line[160];
    switch (kind_) {
        case Kind::TAP:
            length_ = 1;
            ui.touch_down(0, from_);
            std::snprintf(line, sizeof line, "tap %.0f %.0f", from_.x, from_.y);
            break;
        case Kind::DRAG:
            to_ = random_point(canvas);
            length_ = std::min(room, 2 + static_cast<int>(rng_.randi_mod(19)));
            ui.touch_down(0, from_);
            std::snprintf(line, sizeof line, "drag %.0f %.0f -> %.0f %.0f over %d frames", from_.x, from_.y, to_.x,
                          to_.y, length_);
            break;
        case Kind::LONG_PRESS:
            length_ = LONG_PRESS_FRAMES;
            next_at_ = std::max(next_at_, frame_ + LONG_PRESS_FRAMES + 1);
            ui.touch_down(0, from_);
            std::snprintf(line, sizeof line, "long-press %.0f %.0f", from_.x, from_.y);
            break;
        case Kind::PINCH: {
            spread_from_ = static_cast<float>(rng_.randf_range(80, 800));
            spread_to_ = static_cast<float>(rng_.randf_range(80, 800));
            // Half a turn covers every slant; beyond it the same lines return with the fingers
            // swapped.
            angle_ = static_cast<float>(rng_.randf_range(0, 3.14159265358979));
            length_ = std::min(room, 2 + static_cast<int>(rng_.randi_mod(19)));
            const auto [a, b] = pinch_points(spread_from_);
            ui.touch_down(0, a);
            ui.touch_down(1, b);
            std::snprintf(line, sizeof line, "pinch %.0f %.0f %.0f -> %.0f over %d frames", from_.x, from_.y,
                          spread_from_, spread_to_, length_);
            break;
        }
        case Kind::WHEEL: {
            const auto steps = static_cast<float>(rng_.randi_range(-3, 3));
            length_ = 0;
            ui.wheel(from_, {0, steps == 0 ? 1.f : steps});
            std::snprintf(line, sizeof line, "wheel %.0f %.0f %.0f", from_.x, from_.y, steps == 0 ? 1.f : steps);
            break;
        }
        case Kind::BACK: {
            // Escape on a desktop, the back button on a phone: both are the back key.
            const bool phone = rng_.randi_mod(2) == 0;
            length_ = 0;
            ui.key(phone ? SDLK_AC_BACK : SDLK_ESCAPE, 0);
            std::snprintf(line, sizeof line, "back (%s)", phone ? "AC_BACK" : "Escape");
            break;
        }
    }
    last_ = "frame " + std::to_string(frame_) + ": " + line;
    recent_[recent_next_++ % RECENT] = last_;
    at_ = 0;
    active_ = length_ > 0;
}

void Monkey::advance(UiRoot& ui) {
    ++at_;
    // length_ is at least 1 here, because start() leaves active_ false for length 0. A drag of 4
    // frames moves to 0.25, 0.5, 0.75 and 1 of its way, and lifts at 1.
    const float f = std::min(1.f, static_cast<float>(at_) / static_cast<float>(length_));
    switch (kind_) {
        case Kind::DRAG: {
            const Vec2 p = from_ + (to_ - from_) * f;
            ui.touch_move(0, p);
            if (f >= 1.f) ui.touch_up(0, p);
            break;
        }
        case Kind::PINCH: {
            const auto [a, b] = pinch_points(spread_from_ + (spread_to_ - spread_from_) * f);
            ui.touch_move(0, a);
            ui.touch_move(1, b);
            if (f >= 1.f) {
                ui.touch_up(0, a);
                ui.touch_up(1, b);
            }
            break;
        }
        default:
            if (f >= 1.f) ui.touch_up(0, from_);
            break;
    }
    if (f >= 1.f) active_ = false;
}

}  // namespace zatra::gfx
