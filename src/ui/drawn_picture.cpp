/*
 * Turns vector drawings into pixel images and shows them as widgets. The point helpers make
 * outlines, the shape helpers wrap them with colour and width, and rasterize paints the resulting
 * shapes in list order, later ones over earlier ones. Each shape is first reduced to a coverage
 * mask by scanline sampling and then blended with its colour. DrawnPicture keeps two lazily filled
 * caches, the drawing made for its current size and the texture rasterised from it; a resize
 * invalidates both, and the next draw rebuilds them.
 */
#include "ui/drawn_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zatra {

using namespace gfx;

std::vector<Vec2> circle_points(Vec2 center, float radius, int segments) {
    return arc_points(center, radius, 0.f, 2.f * std::numbers::pi_v<float>, segments);
}

// Angles are in radians. A full turn leaves out the end point, since it would repeat the start: 4
// segments give 4 points at 0, 90, 180 and 270 degrees. A shorter arc includes both ends, so 4
// segments give 5 points. At least 2 segments are used.
std::vector<Vec2> arc_points(Vec2 center, float radius, float from, float to, int segments) {
    std::vector<Vec2> pts;
    const bool full = std::abs(to - from) >= 2.f * std::numbers::pi_v<float> - 1e-4f;
    const int n = std::max(2, segments);
    for (int i = 0; i < n + (full ? 0 : 1); ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back(center + Vec2(std::cos(a), std::sin(a)) * radius);
    }
    return pts;
}

std::vector<Vec2> rect_points(Rect r) { return {r.pos, {r.right(), r.top()}, r.end(), {r.left(), r.bottom()}}; }

Shape fill(std::vector<Vec2> points, Color color, const char* tag) {
    Shape s;
    s.contours.push_back(std::move(points));
    s.color = color;
    s.tag = tag;
    return s;
}

Shape stroke(std::vector<Vec2> points, float width, Color color, bool closed, const char* tag) {
    Shape s;
    s.kind = Shape::Kind::STROKE;
    s.contours.push_back(std::move(points));
    s.color = color;
    s.width = width;
    s.closed = closed;
    s.tag = tag;
    return s;
}

Shape disc(Vec2 center, float radius, Color color, const char* tag) {
    return fill(circle_points(center, radius), color, tag);
}

namespace {

constexpr int SUB = 4;  // sample rows per pixel row; columns are covered exactly

// Coverage of the even-odd fill of `contours` (pixels), united into `mask` by maximum.
void cover(const std::vector<std::vector<Vec2>>& contours, int w, int h, std::vector<float>& mask) {
    // With no points at all these bounds stay inverted, so the row loop below never runs.
    float y_min = 1e9f, y_max = -1e9f;
    for (const auto& c : contours)
        for (Vec2 p : c) {
            y_min = std::min(y_min, p.y);
            y_max = std::max(y_max, p.y);
        }
    const int y0 = std::max(0, static_cast<int>(std::floor(y_min))),
              y1 = std::min(h, static_cast<int>(std::ceil(y_max)));
    std::vector<float> row(static_cast<std::size_t>(w) + 1);
    std::vector<float> xs;
    for (int y = y0; y < y1; ++y) {
        std::fill(row.begin(), row.end(), 0.f);
        bool any = false;
        for (int sub = 0; sub < SUB; ++sub) {
            // Samples sit at the middle of each quarter row: y + 0.125, 0.375, 0.625 and 0.875.
            const float sy = static_cast<float>(y) + (static_cast<float>(sub) + 0.5f) / SUB;
            xs.clear();
            for (const auto& c : contours) {
                const std::size_t n = c.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const Vec2 a = c[i], b = c[(i + 1) % n];
                    // Half-open at one end, so a vertex shared by a rising and a further rising
                    // edge counts once and crossings come in pairs. Horizontal edges never match,
                    // which also keeps the division below from being by zero.
                    if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                        xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
                }
            }
            std::sort(xs.begin(), xs.end());
            // Crossings of all contours are sorted together and filled between pairs, so a contour
            // inside another cuts a hole.
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                const float xa = std::clamp(xs[i], 0.f, static_cast<float>(w));
                const float xb = std::clamp(xs[i + 1], 0.f, static_cast<float>(w));
                if (xb <= xa) continue;
                any = true;
                for (int x = static_cast<int>(xa); x < w && static_cast<float>(x) < xb; ++x) {
                    // A span from 1.25 to 3.5 covers pixels 1, 2 and 3 by 0.75, 1 and 0.5; each
                    // sample row adds a quarter of that.
                    const float overlap = std::min(xb, x + 1.f) - std::max(xa, static_cast<float>(x));
                    row[static_cast<std::size_t>(x)] += overlap / SUB;
                }
            }
        }
        if (!any) continue;
        float* m = &mask[static_cast<std::size_t>(y) * w];
        // The maximum, not the sum, keeps overlapping pieces of one stroke from counting twice
        // where they meet.
        for (int x = 0; x < w; ++x) m[x] = std::max(m[x], std::min(1.f, row[static_cast<std::size_t>(x)]));
    }
}

// Builds the stroke from one rectangle per segment plus a disc at each point, all united in the
// same mask. A single point therefore still draws a dot, and an empty list draws nothing.
void cover_stroke(const std::vector<Vec2>& pts, float width, bool closed, int w, int h, std::vector<float>& mask) {
    const float half = width * 0.5f;
    const std::size_t n = pts.size();
    const std::size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % n];
        const Vec2 d = b - a;
        const float len = glm::length(d);
        // Coinciding points have no direction to divide by; their discs still cover the spot.
        if (len <= 1e-4f) continue;
        const Vec2 nrm = Vec2(-d.y, d.x) / len * half;
        cover({{a + nrm, b + nrm, b - nrm, a - nrm}}, w, h, mask);
    }
    // Round joins and ends.
    for (Vec2 p : pts) cover({circle_points(p, half, 16)}, w, h, mask);
}

}  // namespace

// Points and stroke widths are multiplied by scale to get pixels; whatever falls outside pw by ph
// is clipped.
Image rasterize(const Drawing& drawing, int pw, int ph, float scale) {
    pw = std::max(1, pw);
    ph = std::max(1, ph);
    const std::size_t count = static_cast<std::size_t>(pw) * ph;
    // Premultiplied while composing.
    std::vector<float> rgba(count * 4, 0.f);
    std::vector<float> mask(count);
    for (const Shape& shape : drawing) {
        std::fill(mask.begin(), mask.end(), 0.f);
        std::vector<std::vector<Vec2>> scaled;
        for (const auto& c : shape.contours) {
            std::vector<Vec2> s;
            s.reserve(c.size());
            for (Vec2 p : c) s.push_back(p * scale);
            scaled.push_back(std::move(s));
        }
        if (shape.kind == Shape::Kind::FILL)
            cover(scaled, pw, ph, mask);
        else
            for (const auto& c : scaled) cover_stroke(c, shape.width * scale, shape.closed, pw, ph, mask);
        const Color c = shape.color;
        for (std::size_t i = 0; i < count; ++i) {
            const float a = c.a * mask[i];
            if (a <= 0.f) continue;
            float* d = &rgba[i * 4];
            // Source-over blending: red at alpha 0.5 over opaque blue gives 0.5, 0, 0.5 with alpha
            // 1.
            d[0] = c.r * a + d[0] * (1 - a);
            d[1] = c.g * a + d[1] * (1 - a);
            d[2] = c.b * a + d[2] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    }
    Image img(pw, ph);
    for (std::size_t i = 0; i < count; ++i) {
        const float* s = &rgba[i * 4];
        const float a = s[3];
        // Divides the alpha back out, as the image holds straight colour; fully transparent pixels
        // become 0 to avoid dividing by zero.
        img.pixels[i] = a > 0 ? Color(s[0] / a, s[1] / a, s[2] / a, a).packed() : 0u;
    }
    return img;
}

DrawnPicture::DrawnPicture(Maker make, Vec2 size) : make_(std::move(make)) {
    set_mouse_filter(MouseFilter::IGNORE);
    set_custom_min_size(size);
    set_size(size);
}

// Calls the maker only on the first request after a resize; an empty maker yields an empty
// drawing.
const Drawing& DrawnPicture::drawing() const {
    if (!drawing_valid_) {
        drawing_ = make_ ? make_(size()) : Drawing{};
        drawing_valid_ = true;
    }
    return drawing_;
}

void DrawnPicture::on_resized() {
    drawing_valid_ = false;
    // Zero forces a new texture at the next draw, because the wanted width there is at least 8.
    texture_px_ = 0;
}

void DrawnPicture::draw(Renderer& r) {
    const Vec2 sz = size();
    if (sz.x <= 0 || sz.y <= 0) return;
    const float px_per_unit = r.transform().scale_factor() * r.design_to_px();
    // Rasterised in steps of 8 pixels, and again only when the size shown moves well away,
    // so a pulsing icon does not rasterise every frame.
    const int want = std::max(8, static_cast<int>(std::ceil(sz.x * px_per_unit / 8.f)) * 8);
    // A width of 50 units at 1.3 pixels each is 65, rounded up to 72. That texture then serves
    // wanted widths from 48 to 80; 40 or 88 rasterises anew.
    if (!texture_ || want > texture_px_ * 1.2f || want < texture_px_ * 0.6f) {
        // The scale comes from the width alone and applies to both axes, so the drawing keeps its
        // proportions.
        const float scale = static_cast<float>(want) / sz.x;
        const int ph = std::max(1, static_cast<int>(std::ceil(sz.y * scale)));
        texture_ = std::make_shared<Texture>(rasterize(drawing(), want, ph, scale));
        texture_px_ = want;
        ++rasterizations_;
    }
    r.draw_texture(texture_, local_rect(), {}, Color());
}

}  // namespace zatra
