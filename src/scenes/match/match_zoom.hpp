#pragma once
// Zooming the board: two fingers, a trackpad's magnify gesture and the mouse wheel move the
// chosen view one step at a time, in toward the played cards or out to the overview. The
// tracker follows the board's touches by index; it knows nothing of the board itself.
#include "engine/gfx/geometry.hpp"
#include "scenes/match/board3d.hpp"

#include <map>
#include <optional>

namespace zatra {

enum class ZoomStep { NONE, IN, OUT };

class PinchTracker {
public:
    // Spread over start distance beyond which a pinch zooms.
    static constexpr float ZOOM_IN_RATIO = 1.25f, ZOOM_OUT_RATIO = 0.8f;
    // A magnify gesture closer to 1 than this is a trembling hand.
    static constexpr float MAGNIFY_DEAD = 0.02f;

    // A touch went down. True when it makes a pinch (exactly two touches down now): the
    // press that came before it is then no tap and no long press.
    bool down(int touch, gfx::Vec2 pos);
    // A touch moved: the step its pinch asks for, once per pinch (see zoom_done).
    ZoomStep move(int touch, gfx::Vec2 pos);
    // A touch went up or was cancelled.
    void up(int touch);
    // The step asked by move() did something: this pinch asks no more.
    void zoom_done() { done_ = true; }

    int touches() const { return static_cast<int>(touches_.size()); }
    // Two fingers were down together since the first of them went down.
    bool pinch_used() const { return used_; }
    gfx::Vec2 midpoint() const { return mid_; }

    static ZoomStep from_magnify(float factor);
    static ZoomStep from_wheel(float steps);

private:
    std::map<int, gfx::Vec2> touches_;
    float start_ = 1.f;
    gfx::Vec2 mid_{0, 0};
    bool done_ = false, used_ = false;
};

// The view a zoom step leads to, or none when it does nothing: in goes to the cards view,
// only from a point over the played-cards zone; out goes back to the overview; neither at
// its end of the range nor while an attack waits for its confirmation.
std::optional<CamMode> zoom_target(CamMode current, ZoomStep step, bool over_card_zone, bool attack_pending);

}  // namespace zatra
