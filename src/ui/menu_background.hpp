#pragma once
// The animated backdrop of the menus: a dark blue vertical gradient, a faint rotated
// pattern of the equipped card back drifting slowly over it, and a dark vignette on top.
// It fills its parent and lets every touch pass through.
#include "engine/gfx/widgets.hpp"

#include <string>
#include <vector>

namespace zatra {

class PlayerProfile;
class UITheme;

class MenuBackground : public gfx::Widget {
public:
    static constexpr gfx::Color TOP = gfx::Color::hex(0x1d447f);
    static constexpr gfx::Color BOTTOM = gfx::Color::hex(0x0b1a38);
    static constexpr float TILE_W = 150.f;
    static constexpr float GAP = 46.f;
    static constexpr float ANGLE = -0.24f;
    static constexpr float ALPHA = 0.13f;
    static constexpr gfx::Vec2 DRIFT{9.f, 6.f};
    // The part of the card-back picture that is drawn (its margins are cut off).
    static constexpr gfx::Rect CARD_REGION{{16.f, 26.f}, {323.f, 470.f}};

    MenuBackground(UITheme& theme, PlayerProfile& profile);
    ~MenuBackground() override;

    // The card skin whose back is drawn, and its picture (null when none could be read).
    const std::string& card_skin() const { return skin_; }
    const gfx::TextureRef& card_back() const { return back_; }
    double elapsed() const { return elapsed_; }

    // The pattern at a widget size and time: tile rectangles in the frame rotated by ANGLE
    // about the widget's centre (origin at the centre).
    static std::vector<gfx::Rect> pattern(gfx::Vec2 size, double t);
    static gfx::Vec2 tile_size() { return {TILE_W, TILE_W * CARD_REGION.size.y / CARD_REGION.size.x}; }
    static gfx::Vec2 step() { return tile_size() + gfx::Vec2(GAP, GAP); }
    // ((t * 9) mod (2 * step.x), (t * 6) mod step.y), never negative.
    static gfx::Vec2 shift(double t);

private:
    void load_back();
    void draw_pattern(gfx::Renderer& r) const;

    UITheme& theme_;
    PlayerProfile& profile_;
    std::string skin_;
    gfx::TextureRef back_;
    double elapsed_ = 0;
    ScopedConnection frame_, changed_;
};

}  // namespace zatra
