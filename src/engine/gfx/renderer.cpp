/*
 * Keeps the transform, clip and modulate stacks that drawing code reads, and builds simple shapes
 * from the virtual draw calls. begin_frame() resets each stack to one base entry, and the pops
 * never remove it, so back() stays valid.
 */
#include "engine/gfx/renderer.hpp"

namespace zatra::gfx {

Renderer::Renderer() {
    xform_.push_back({});
    // A practically unlimited clip, in force until begin_frame() sets the viewport.
    clip_.push_back({{0, 0}, {1e9f, 1e9f}});
    modulate_.push_back({});
}

void Renderer::begin_frame(int width_px, int height_px, float design_to_px, Vec2 origin_px) {
    last_ = stats_;
    stats_ = {};
    design_to_px_ = design_to_px;
    viewport_ = {static_cast<float>(width_px), static_cast<float>(height_px)};
    // Scaling applies first, then the offset: at scale 2 and origin 100,0 the point 10,20 lands on
    // 120,40.
    xform_.assign(1, Affine::translation(origin_px) * Affine::scaling({design_to_px, design_to_px}));
    clip_.assign(1, Rect{{0, 0}, viewport_});
    modulate_.assign(1, Color());
}

void Renderer::push_transform(const Affine& local) { xform_.push_back(xform_.back() * local); }
void Renderer::pop_transform() {
    if (xform_.size() > 1) xform_.pop_back();
}

void Renderer::push_clip(const Rect& r) {
    const Affine& m = xform_.back();
    const Vec2 p[4] = {m.apply(r.pos), m.apply({r.right(), r.top()}), m.apply(r.end()),
                       m.apply({r.left(), r.bottom()})};
    Vec2 lo = p[0], hi = p[0];
    for (const auto& q : p) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    // Clips are upright boxes in pixels: a 100 by 100 square turned by 45 degrees gives one about
    // 141 wide. Intersecting with the current clip means a nested one can only narrow it.
    clip_.push_back(clip_.back().intersect({lo, hi - lo}));
}
void Renderer::pop_clip() {
    if (clip_.size() > 1) clip_.pop_back();
}

void Renderer::push_modulate(Color c) { modulate_.push_back(modulate_.back() * c); }
void Renderer::pop_modulate() {
    if (modulate_.size() > 1) modulate_.pop_back();
}

void Renderer::draw_rect(const Rect& r, Color c) { draw_gradient_rect(r, c, c, c, c); }

void Renderer::draw_radial_gradient(const Rect& r, Color inner, Color outer) {
    draw_rect(r, Color::lerp(inner, outer, 0.5f));
}

void Renderer::draw_line(Vec2 from, Vec2 to, float width, Color c) {
    // This base version fills the stroke's bounding box, so a slanted line becomes a full
    // rectangle.
    const Vec2 lo = glm::min(from, to) - Vec2(width * 0.5f), hi = glm::max(from, to) + Vec2(width * 0.5f);
    draw_rect({lo, hi - lo}, c);
}

void Renderer::draw_circle(Vec2 center, float radius, Color fill, float border_width, Color border) {
    StyleBox s;
    s.bg = fill;
    s.radius = radius;
    s.border = border;
    s.border_width = border_width;
    // A corner radius of half the side turns the square into a circle.
    draw_box({center - Vec2(radius), Vec2(2 * radius)}, s);
}

}  // namespace zatra::gfx
