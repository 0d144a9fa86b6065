/*
 * Turns finger positions, magnify factors and wheel steps into one zoom step, and that step into
 * the view to change to. The second finger of a pair fixes the starting spread and midpoint;
 * move() compares later spreads with it and keeps asking for the step until zoom_done() is called.
 */
#include "scenes/match/match_zoom.hpp"

#include <algorithm>
#include <cmath>

namespace zatra {

bool PinchTracker::down(int touch, gfx::Vec2 pos) {
    // A new first finger starts a new touch sequence.
    if (touches_.empty()) used_ = false;
    touches_[touch] = pos;
    if (touches_.size() != 2) return false;
    const gfx::Vec2 a = touches_.begin()->second, b = std::next(touches_.begin())->second;
    // At least 1, so that move() never divides by zero when both fingers land on one spot.
    start_ = std::max(1.f, glm::length(a - b));
    mid_ = (a + b) * 0.5f;
    done_ = false;
    used_ = true;
    return true;
}

ZoomStep PinchTracker::move(int touch, gfx::Vec2 pos) {
    auto it = touches_.find(touch);
    if (it == touches_.end()) return ZoomStep::NONE;
    it->second = pos;
    if (touches_.size() != 2 || done_) return ZoomStep::NONE;
    const gfx::Vec2 a = touches_.begin()->second, b = std::next(touches_.begin())->second;
    const float ratio = glm::length(a - b) / start_;
    // From a start of 200, a spread above 250 asks for IN and one below 160 for OUT.
    if (ratio > ZOOM_IN_RATIO) return ZoomStep::IN;
    if (ratio < ZOOM_OUT_RATIO) return ZoomStep::OUT;
    return ZoomStep::NONE;
}

void PinchTracker::up(int touch) { touches_.erase(touch); }

ZoomStep PinchTracker::from_magnify(float factor) {
    // A NaN or infinite factor asks for nothing.
    if (!std::isfinite(factor) || std::fabs(factor - 1.f) <= MAGNIFY_DEAD) return ZoomStep::NONE;
    return factor > 1.f ? ZoomStep::IN : ZoomStep::OUT;
}

ZoomStep PinchTracker::from_wheel(float steps) {
    if (!std::isfinite(steps) || steps == 0.f) return ZoomStep::NONE;
    return steps > 0.f ? ZoomStep::IN : ZoomStep::OUT;
}

std::optional<CamMode> zoom_target(CamMode current, ZoomStep step, bool over_card_zone, bool attack_pending) {
    if (attack_pending) return std::nullopt;
    if (step == ZoomStep::IN && current != CamMode::CARDS && over_card_zone) return CamMode::CARDS;
    if (step == ZoomStep::OUT && current != CamMode::NORMAL) return CamMode::NORMAL;
    return std::nullopt;
}

}  // namespace zatra
