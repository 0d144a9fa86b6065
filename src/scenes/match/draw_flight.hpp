#pragma once
// A drawn card flying from its deck pile into a hand: a card (face down, turning face up in
// mid-air for the viewer's own card) with a gold glow under it, swelling along a curve and
// settling onto the place its hand gives it. The flight lives in a layer of the HUD and goes
// with it; its target is asked afresh at every step, so a hand laid out again meanwhile is
// still met.
#include "data/cards/card_base.hpp"
#include "engine/gfx/widget.hpp"

#include <functional>
#include <string>

namespace zatra {

class GameServices;

namespace draw_flight {

constexpr double DRAW_TIME = 0.62;
constexpr float GLOW_SIZE = 300.f;

// Where a flight ends: a centre in the layer's coordinates, a rotation and a scale.
struct Pose {
    gfx::Vec2 center{0, 0};
    float rotation = 0;  // radians
    float scale = 1;
};

// One card's way from the pile into a hand.
struct Flight {
    CardPtr card;  // none for the opponent's card, whose face is never shown
    bool own = false;
    std::string skin;
    gfx::Vec2 start{0, 0};          // in the layer's coordinates
    std::function<Pose()> target;   // looked up at every step
    std::function<void()> started;  // when the delay has passed (the pile's pop, the sound)
    std::function<void()> arrived;  // when the card lands; also when the flight cannot run
};

// The pose of a flight at eased progress t (0..1) from `start` to `to`: along a quadratic
// curve bent up-left (own) or down-right (opponent), swelling in the middle, turning the
// shorter way with a swing. `x_scale` is the horizontal squeeze of an own card turning over.
struct Frame {
    Pose pose;
    float x_scale = 1;
    float glow_alpha = 0;
};
Frame frame_at(double t, gfx::Vec2 start, const Pose& to, bool own);

// Starts a flight in `layer` after `delay` seconds. When the layer is not on screen by then,
// the flight is skipped and `arrived` is called at once.
void start(GameServices& services, gfx::Widget& layer, Flight flight, double delay);

}  // namespace draw_flight
}  // namespace zatra
