#pragma once
// Plain 2D value types of the interface layer: points, rectangles, colours and affine
// transforms. All interface coordinates are design units unless a name says pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <string_view>

namespace zatra::gfx {

using Vec2 = glm::vec2;

struct Rect {
    Vec2 pos{0, 0};
    Vec2 size{0, 0};

    float left() const { return pos.x; }
    float top() const { return pos.y; }
    float right() const { return pos.x + size.x; }
    float bottom() const { return pos.y + size.y; }
    Vec2 center() const { return pos + size * 0.5f; }
    Vec2 end() const { return pos + size; }
    bool contains(Vec2 p) const { return p.x >= pos.x && p.y >= pos.y && p.x < right() && p.y < bottom(); }
    bool empty() const { return size.x <= 0 || size.y <= 0; }
    Rect intersect(const Rect& o) const {
        const float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
    }
    Rect grown(float by) const { return {pos - Vec2(by), size + Vec2(2 * by)}; }
    bool operator==(const Rect&) const = default;
};

// Straight (not premultiplied) RGBA, each 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

    // 0xRRGGBB, opaque.
    static constexpr Color hex(std::uint32_t rgb, float alpha = 1.f) {
        return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, alpha};
    }
    // "#rrggbb", "rrggbb", "#rrggbbaa" or a few colour names; `ok` is false for anything else.
    static Color parse(std::string_view text, bool* ok = nullptr);

    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    // Towards white (lightened) or black (darkened) by `amount`; alpha kept.
    constexpr Color lightened(float amount) const {
        return {r + (1 - r) * amount, g + (1 - g) * amount, b + (1 - b) * amount, a};
    }
    constexpr Color darkened(float amount) const { return {r * (1 - amount), g * (1 - amount), b * (1 - amount), a}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static Color lerp(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    // Packed as bytes R, G, B, A in memory order (little-endian ABGR word).
    std::uint32_t packed() const {
        auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        return c(r) | (c(g) << 8) | (c(b) << 16) | (c(a) << 24);
    }
    bool operator==(const Color&) const = default;
};

// p' = (a * x + c * y + tx, b * x + d * y + ty)
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    static Affine rotation(float radians) {
        const float cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // Translate to `pos`, then scale and rotate about `pivot` (local coordinates).
    static Affine local(Vec2 pos, Vec2 pivot, Vec2 scale, float radians) {
        Affine m = translation(pos + pivot);
        if (radians != 0.f) m = m * rotation(radians);
        if (scale != Vec2(1, 1)) m = m * scaling(scale);
        return m * translation(-pivot);
    }

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine inverse() const {
        const float det = a * d - b * c;
        if (det == 0.f) return {0, 0, 0, 0, 0, 0};
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    bool is_axis_aligned() const { return b == 0.f && c == 0.f; }
    // Average linear scale (for choosing raster sizes of text).
    float scale_factor() const { return std::sqrt(std::abs(a * d - b * c)); }
};

struct Margins {
    float left = 0, top = 0, right = 0, bottom = 0;
    static Margins all(float v) { return {v, v, v, v}; }
    Vec2 total() const { return {left + right, top + bottom}; }
};

}  // namespace zatra::gfx
