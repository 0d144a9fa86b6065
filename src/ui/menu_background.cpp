/*
 * Stacks a gradient, a moving tile pattern and a vignette, and keeps the pattern's time and
 * picture current. Each scheduler frame adds to elapsed_, from which draw_pattern() has the tile
 * positions computed afresh, so no tile is stored. A profile change reloads the picture if the
 * equipped card skin is another one.
 */
#include "ui/menu_background.hpp"

#include "data/skins.hpp"
#include "progression/player_profile.hpp"
#include "ui/ui_theme.hpp"

#include <cmath>

namespace zatra {

using namespace gfx;

namespace {

double fposmod(double x, double m) {
    if (m <= 0) return 0;
    // std::fmod keeps the sign of x, so -1 with m = 5 gives -1, which is lifted to 4.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

}  // namespace

MenuBackground::MenuBackground(UITheme& theme, PlayerProfile& profile) : theme_(theme), profile_(profile) {
    name = "menu_background";
    set_mouse_filter(MouseFilter::IGNORE);
    fill_parent();
    auto* grad = add<GradientRect>(TOP, BOTTOM, true);
    grad->fill_parent();
    auto* pat = add<CustomDraw>([this](Renderer& r, const Widget&) { draw_pattern(r); });
    pat->name = "pattern";
    pat->fill_parent();
    auto* vignette =
        add<TextureRect>(UITheme::radial_texture(Color(0, 0, 0, 0), Color(0, 0, 0, 0.55f)), Stretch::SCALE);
    vignette->name = "vignette";
    vignette->fill_parent();
    load_back();
    frame_ = theme.scheduler().frame.connect([this](double dt) { elapsed_ += dt; });
    changed_ = profile_.profile_changed.connect([this] {
        if (profile_.equipped(Skins::TYPE_CARD) != skin_) load_back();
    });
}

MenuBackground::~MenuBackground() = default;

void MenuBackground::load_back() {
    skin_ = profile_.equipped(Skins::TYPE_CARD);
    // Through the picture cache: every background of the shell and its panels shares one copy.
    back_ = theme_.pictures.get(Skins::card_back_path(skin_));
}

Vec2 MenuBackground::shift(double t) {
    const Vec2 s = step();
    return {static_cast<float>(fposmod(t * DRIFT.x, 2.0 * s.x)), static_cast<float>(fposmod(t * DRIFT.y, s.y))};
}

std::vector<Rect> MenuBackground::pattern(Vec2 size, double t) {
    const Vec2 tile = tile_size(), st = step();
    // Half the diagonal is the distance from centre to corner, so it suffices at any angle. The
    // added step and the spare columns make up for the shift, which can approach two columns.
    const float reach = glm::length(size) * 0.5f + glm::length(st);
    const Vec2 sh = shift(t);
    const int rows = static_cast<int>(reach / st.y) + 1;
    const int cols = static_cast<int>(reach / st.x) + 2;
    std::vector<Rect> out;
    out.reserve(static_cast<std::size_t>((2 * rows + 1) * (2 * cols + 1)));
    for (int r = -rows; r <= rows; ++r) {
        // Odd rows move half a step sideways. The test is against 0 because -1 % 2 is -1 in C++,
        // not 1.
        const float row_off = r % 2 != 0 ? st.x * 0.5f : 0.f;
        for (int k = -cols; k <= cols; ++k)
            out.push_back({Vec2(k * st.x + row_off, r * st.y) + sh - tile * 0.5f, tile});
    }
    return out;
}

void MenuBackground::draw_pattern(Renderer& r) const {
    if (!back_) return;
    const Vec2 c = size() * 0.5f;
    // Puts the origin at the widget's centre before rotating, as pattern() expects; the pop below
    // must match it.
    r.push_transform(Affine::translation(c) * Affine::rotation(ANGLE));
    for (const Rect& rect : pattern(size(), elapsed_)) r.draw_texture(back_, rect, CARD_REGION, Color(1, 1, 1, ALPHA));
    r.pop_transform();
}

}  // namespace zatra
