/*
 * Turns an icon kind, a currency key or a league number into a list of shapes ordered from back to
 * front, so each step that paints over another must stay after it. icon() and rank_badge() place
 * their points as fractions of one centred square, which keeps proportions the same at any size,
 * while currency() works from a centre and a radius. icon() also derives one base stroke width
 * from the square and passes it to the helper for the kind. Nothing is kept between calls except
 * the fixed list of kinds, so a new size just means building the list again.
 */
#include "ui/icons.hpp"

#include "data/ranks.hpp"
#include "ui/ui_colors.hpp"
#include "ui/ui_theme.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Translucent, so an outline darkens the colour beneath it instead of hiding it.
const Color DARK{0, 0, 0, 0.55f};

// Fractions of the centred square of side s.
struct Square {
    Vec2 origin;
    float s;
    // The shorter side wins and the rest is split evenly: a size of 100 by 60 gives s = 60 and
    // origin (20, 0), so at(0.5, 0.5) is (50, 30), the middle of the full area.
    explicit Square(Vec2 size) : s(std::min(size.x, size.y)) { origin = (size - Vec2(s)) * 0.5f; }
    Vec2 at(float fx, float fy) const { return origin + Vec2(fx, fy) * s; }
    // Takes two opposite corners, but Rect stores a corner and a size, hence the differences.
    Rect rect(float x0, float y0, float x1, float y1) const { return {at(x0, y0), Vec2(x1 - x0, y1 - y0) * s}; }
    std::vector<Vec2> poly(std::initializer_list<std::pair<float, float>> pts) const {
        std::vector<Vec2> out;
        for (auto [x, y] : pts) out.push_back(at(x, y));
        return out;
    }
};

void framed_rect(Drawing& d, const Square& q, Rect r, Color fill_color, Color frame, float width) {
    d.push_back(fill(rect_points(r), fill_color));
    d.push_back(stroke(rect_points(r), width, frame));
    (void)q;
}

Drawing shop(const Square& q, float w, Color color) {
    Drawing d;
    // With y pointing down, PI to 2 * PI runs from the left over the top to the right. Both ends
    // sit at 0.38, the bag's top edge, and the bag is painted later so that it overlaps them. Only
    // the handle takes the caller's colour.
    d.push_back(stroke(arc_points(q.at(0.5f, 0.38f), 0.17f * q.s, PI, 2 * PI), w, color, false, "handle"));
    const auto bag = q.poly({{0.2f, 0.38f}, {0.8f, 0.38f}, {0.88f, 0.92f}, {0.12f, 0.92f}});
    d.push_back(fill(bag, T::GOLD_BORDER, "bag"));
    d.push_back(stroke(bag, w, DARK));
    d.push_back(disc(q.at(0.5f, 0.65f), 0.14f * q.s, T::MANA, "coin"));
    // The floor of 1.5 takes over while w is below 2.5: at the smallest w of 2, the scaled width
    // would be just 1.2.
    d.push_back(stroke(circle_points(q.at(0.5f, 0.65f), 0.14f * q.s), std::max(1.5f, w * 0.6f), DARK));
    return d;
}

Drawing cards(const Square& q, float w) {
    Drawing d;
    framed_rect(d, q, q.rect(0.12f, 0.1f, 0.6f, 0.76f), T::TACTICIAN_CARD_BORDER.lightened(0.2f), T::GOLD_BORDER, w);
    framed_rect(d, q, q.rect(0.4f, 0.24f, 0.88f, 0.9f), T::TACTICIAN_CARD_BORDER.lightened(0.35f), T::GOLD_BORDER, w);
    return d;
}

Drawing battle(const Square& q, float w) {
    Drawing d;
    for (int side = 0; side < 2; ++side) {
        const float m = side == 0 ? 1.f : -1.f;
        // Mirrors x for the second sword, so 0.26 becomes 0.74 and both are built from one set of
        // numbers, crossing at (0.5, 0.5).
        auto fx = [&](float x) { return side == 0 ? x : 1.f - x; };
        (void)m;
        d.push_back(
            stroke({q.at(fx(0.26f), 0.74f), q.at(fx(0.84f), 0.16f)}, 1.8f * w, T::TEXT_PRIMARY, false, "blade"));
        // The guard's midpoint (0.32, 0.68) lies on the blade's line, where x + y = 1, and it runs
        // at right angles to it. Moving one means moving the other.
        d.push_back(stroke({q.at(fx(0.24f), 0.6f), q.at(fx(0.4f), 0.76f)}, 1.4f * w, T::GOLD_BORDER, false, "guard"));
        d.push_back(
            stroke({q.at(fx(0.26f), 0.74f), q.at(fx(0.18f), 0.82f)}, 1.4f * w, T::GOLD_BORDER.darkened(0.2f), false));
        d.push_back(disc(q.at(fx(0.16f), 0.84f), 0.055f * q.s, T::GOLD_BORDER, "pommel"));
    }
    return d;
}

Drawing deck(const Square& q, float w) {
    Drawing d;
    const float lighten[3] = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        // Tops fall at 0.08, 0.18 and 0.28, and the last card ends at 0.88. Later cards are
        // lighter and cover the earlier ones except for a strip at the top.
        const float y = 0.08f + 0.1f * static_cast<float>(i);
        framed_rect(d, q, q.rect(0.22f, y, 0.78f, y + 0.6f), T::SURFACE_LIGHT.lightened(lighten[i]), T::GOLD_BORDER, w);
    }
    return d;
}

Drawing pass(const Square& q, float w) {
    Drawing d;
    const auto crown = q.poly(
        {{0.12f, 0.8f}, {0.12f, 0.32f}, {0.32f, 0.52f}, {0.5f, 0.2f}, {0.68f, 0.52f}, {0.88f, 0.32f}, {0.88f, 0.8f}});
    d.push_back(fill(crown, Icons::GEM, "crown"));
    d.push_back(stroke(crown, w, DARK));
    d.push_back(disc(q.at(0.5f, 0.62f), 0.09f * q.s, T::MANA, "jewel"));
    return d;
}

Drawing gear(const Square& q, float w, Color color) {
    Drawing d;
    const Vec2 c = q.at(0.5f, 0.5f);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * PI / 4.f;
        const Vec2 dir(std::cos(a), std::sin(a));
        // Teeth start at 0.28, just inside the wheel's radius of 0.3, so no gap shows between them
        // and the wheel painted next.
        d.push_back(stroke({c + dir * (0.28f * q.s), c + dir * (0.44f * q.s)}, 2.2f * w, color, false, "tooth"));
    }
    d.push_back(disc(c, 0.3f * q.s, color, "wheel"));
    // This is a disc in the surface colour rather than an opening, so it has to follow the wheel,
    // and whatever lies behind the icon does not show through it.
    d.push_back(disc(c, 0.13f * q.s, T::SURFACE, "hole"));
    return d;
}

Drawing trophy(const Square& q, float w) {
    Drawing d;
    // From 0.5 * PI to 1.5 * PI the arc goes from the bottom through the left to the top; the
    // other handle goes from the top through the right to the bottom, so both bulge outwards.
    d.push_back(stroke(arc_points(q.at(0.28f, 0.32f), 0.12f * q.s, 0.5f * PI, 1.5f * PI), w, T::MANA, false, "handle"));
    d.push_back(
        stroke(arc_points(q.at(0.72f, 0.32f), 0.12f * q.s, -0.5f * PI, 0.5f * PI), w, T::MANA, false, "handle"));
    auto cup = q.poly({{0.26f, 0.16f}, {0.74f, 0.16f}, {0.7f, 0.42f}, {0.6f, 0.55f}, {0.4f, 0.55f}, {0.3f, 0.42f}});
    d.push_back(fill(cup, T::MANA, "cup"));
    // Starts at 0.54, slightly above the cup's lower edge at 0.55, so the two overlap without a
    // seam.
    d.push_back(fill(rect_points(q.rect(0.45f, 0.54f, 0.55f, 0.72f)), T::MANA.darkened(0.1f), "stem"));
    d.push_back(fill(rect_points(q.rect(0.28f, 0.72f, 0.72f, 0.86f)), T::GOLD_BORDER, "base"));
    d.push_back(stroke(rect_points(q.rect(0.28f, 0.72f, 0.72f, 0.86f)), std::max(1.5f, w * 0.5f), DARK));
    return d;
}

Drawing gift(const Square& q, float w) {
    Drawing d;
    d.push_back(stroke(circle_points(q.at(0.38f, 0.22f), 0.1f * q.s), w, T::MANA, true, "bow"));
    d.push_back(stroke(circle_points(q.at(0.62f, 0.22f), 0.1f * q.s), w, T::MANA, true, "bow"));
    d.push_back(fill(rect_points(q.rect(0.18f, 0.42f, 0.82f, 0.88f)), T::PLAYER2, "box"));
    d.push_back(fill(rect_points(q.rect(0.14f, 0.3f, 0.86f, 0.44f)), T::PLAYER2.lightened(0.25f), "lid"));
    // Painted last and from the lid's top to the box's bottom, so one strip crosses both.
    d.push_back(fill(rect_points(q.rect(0.45f, 0.3f, 0.55f, 0.88f)), T::MANA, "ribbon"));
    return d;
}

Drawing plus(const Square& q, float w, Color color) {
    return {stroke({q.at(0.2f, 0.5f), q.at(0.8f, 0.5f)}, 2 * w, color, false, "bar"),
            stroke({q.at(0.5f, 0.2f), q.at(0.5f, 0.8f)}, 2 * w, color, false, "bar")};
}

Drawing check(const Square& q, float w) {
    // The tick must stay an open line; closed, its third point would join the first and make a
    // triangle.
    return {disc(q.at(0.5f, 0.5f), 0.46f * q.s, T::POSITIVE.darkened(0.15f), "disc"),
            stroke({q.at(0.27f, 0.52f), q.at(0.43f, 0.68f), q.at(0.74f, 0.35f)}, 1.6f * w, Color(1, 1, 1, 1), false,
                   "tick")};
}

Drawing lock(const Square& q, float w) {
    Drawing d;
    auto shackle = arc_points(q.at(0.5f, 0.4f), 0.18f * q.s, PI, 2 * PI);
    // Adds a straight leg at each end of the arc while keeping a single line, so the point order
    // matters: left leg, arc, right leg. The legs reach 0.48 and the body painted afterwards
    // starts at 0.44, which hides their ends.
    shackle.insert(shackle.begin(), q.at(0.32f, 0.48f));
    shackle.push_back(q.at(0.68f, 0.48f));
    d.push_back(stroke(shackle, 1.6f * w, T::GOLD_BORDER.darkened(0.15f), false, "shackle"));
    d.push_back(fill(rect_points(q.rect(0.2f, 0.44f, 0.8f, 0.9f)), T::GOLD_BORDER, "body"));
    d.push_back(disc(q.at(0.5f, 0.61f), 0.065f * q.s, T::BOARD_FRAME, "keyhole"));
    d.push_back(fill(rect_points(q.rect(0.47f, 0.62f, 0.53f, 0.78f)), T::BOARD_FRAME, "keyhole"));
    return d;
}

}  // namespace

// A kind added here also needs a branch in icon(), which otherwise returns an empty drawing for
// it.
const std::vector<std::string>& Icons::KINDS() {
    static const std::vector<std::string> kinds = {"shop",   "cards", "battle", "deck",  "pass", "gear",
                                                   "trophy", "gift",  "plus",   "check", "lock"};
    return kinds;
}

Drawing Icons::currency(const std::string& key, Vec2 size) {
    // Leaves one unit free at the edge: 64 by 64 gives a radius of 31 around (32, 32).
    const float r = std::min(size.x, size.y) * 0.5f - 1.f;
    const Vec2 c = size * 0.5f;
    if (key == "gems") {
        // Points go top, right, bottom, left. The facet below picks points 0, 1 and 3 by index, so
        // reordering them would break it.
        const std::vector<Vec2> stone = {c + Vec2(0, -r), c + Vec2(0.85f * r, -0.25f * r), c + Vec2(0, r),
                                         c + Vec2(-0.85f * r, -0.25f * r)};
        const std::vector<Vec2> facet = {stone[0], stone[1], c + Vec2(0, -0.05f * r), stone[3]};
        return {fill(stone, GEM, "gem"), fill(facet, GEM_FACET, "facet"), stroke(stone, 2, GEM_OUTLINE)};
    }
    if (key == "xp") return {disc(c, r, XP, "xp")};
    return {disc(c, r, T::GOLD_BORDER.darkened(0.25f), "coin"), disc(c, 0.8f * r, T::MANA),
            stroke(circle_points(c, 0.58f * r), 2, T::GOLD_BORDER.darkened(0.15f))};
}

Drawing Icons::icon(const std::string& kind, Vec2 size, Color color) {
    const Square q(size);
    // Six percent of the side, but at least 2: a side of 64 gives 3.84, and any side under about
    // 33 gives 2.
    const float w = std::max(2.f, 0.06f * q.s);
    if (kind == "shop") return shop(q, w, color);
    if (kind == "cards") return cards(q, w);
    if (kind == "battle") return battle(q, w);
    if (kind == "deck") return deck(q, w);
    if (kind == "pass") return pass(q, w);
    if (kind == "gear") return gear(q, w, color);
    if (kind == "trophy") return trophy(q, w);
    if (kind == "gift") return gift(q, w);
    if (kind == "plus") return plus(q, w, color);
    if (kind == "check") return check(q, w);
    if (kind == "lock") return lock(q, w);
    return {};
}

Drawing Icons::rank_badge(int league, Vec2 size) {
    // Keeps the index inside the list of ranks: -1 becomes 0, and anything past the last league
    // becomes the last.
    const int index = std::clamp(league, 0, Ranks::LEGENDARY);
    const Color col = to_color(Ranks::LIST()[static_cast<std::size_t>(index)].color);
    const Square q(size);
    const auto outer =
        q.poly({{0.5f, 0.04f}, {0.92f, 0.18f}, {0.86f, 0.62f}, {0.5f, 0.97f}, {0.14f, 0.62f}, {0.08f, 0.18f}});
    const Vec2 center = q.at(0.5f, 0.5f);
    std::vector<Vec2> inner;
    // Shrinks the shield towards its centre, keeping the point order: the top at 0.04 moves to 0.5
    // - 0.46 * 0.78, about 0.14.
    for (Vec2 p : outer) inner.push_back(center + (p - center) * 0.78f);
    Drawing d;
    d.push_back(fill(outer, col.darkened(0.45f), "outer"));
    d.push_back(fill(inner, col, "inner"));
    d.push_back(stroke(outer, std::max(2.f, 0.03f * q.s), DARK, true, "outline"));
    // A faint white triangle between the top, the upper right corner and the point halfway from
    // the centre to that corner. It relies on those being the first two points of the outline.
    d.push_back(fill({inner[0], inner[1], center + (inner[1] - center) * 0.5f}, Color(1, 1, 1, 0.28f), "highlight"));
    if (index >= Ranks::LEGENDARY) {
        d.push_back(fill(q.poly({{0.28f, 0.62f},
                                 {0.28f, 0.36f},
                                 {0.39f, 0.48f},
                                 {0.5f, 0.3f},
                                 {0.61f, 0.48f},
                                 {0.72f, 0.36f},
                                 {0.72f, 0.62f}}),
                         Color(1, 1, 1, 1), "crown"));
        d.push_back(disc(q.at(0.5f, 0.27f), 0.04f * q.s, Color(1, 1, 1, 1), "crown_dot"));
        // The last league ends here, without gem or stars.
        return d;
    }
    const auto gem = q.poly({{0.5f, 0.3f}, {0.66f, 0.5f}, {0.5f, 0.72f}, {0.34f, 0.5f}});
    d.push_back(fill(gem, col.lightened(0.55f), "gem"));
    d.push_back(stroke(gem, std::max(1.5f, 0.02f * q.s), col.darkened(0.5f), true, "gem_outline"));
    // Leagues 0 to 2 have no star, league 3 has one, and each league after it one more.
    const int stars = std::max(0, index - 2);
    for (int i = 0; i < stars; ++i) {
        // Centres the row on 0.5 for odd and even counts: three stars land at 0.37, 0.5 and 0.63,
        // two at 0.435 and 0.565.
        const float x = 0.5f + (static_cast<float>(i) - (stars - 1) * 0.5f) * 0.13f;
        d.push_back(disc(q.at(x, 0.17f), 0.035f * q.s, Color(1, 1, 1, 1), "star"));
    }
    return d;
}

}  // namespace zatra
