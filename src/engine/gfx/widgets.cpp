/*
 * Measures and draws the picture and progress widgets, and runs the particle burst. Pictures and
 * bars hold no animation state: each draw() works out its geometry afresh from the current size
 * and settings, so a changed value shows at the next draw. The burst is different: its constructor
 * fills a particle list, step() advances that list on the scheduler's frame signal, and draw()
 * only reads it.
 */
#include "engine/gfx/widgets.hpp"

#include <cmath>
#include <cstdio>

namespace zatra::gfx {

// ---- TextureRect

Vec2 TextureRect::content_min_size(float) const {
    if (!use_tex_size_ || !texture_) return {0, 0};
    return region_.empty() ? texture_->size() : region_.size;
}

// A missing texture or an empty source leaves `dst` as the whole rectangle and returns before the
// divisions by the source size. A natural-size picture larger than the widget gets a negative
// offset when centred and sticks out evenly on both sides.
void TextureRect::placement(Rect& dst, Rect& src) const {
    src = region_.empty() && texture_ ? Rect{{0, 0}, texture_->size()} : region_;
    const Vec2 sz = size();
    const Vec2 ts = src.size;
    dst = local_rect();
    if (ts.x <= 0 || ts.y <= 0) return;
    switch (stretch_) {
        case Stretch::SCALE: break;
        case Stretch::KEEP: dst = {{0, 0}, ts}; break;
        case Stretch::KEEP_CENTERED: dst = {(sz - ts) * 0.5f, ts}; break;
        case Stretch::KEEP_ASPECT:
        case Stretch::KEEP_ASPECT_CENTERED: {
            const float k = std::min(sz.x / ts.x, sz.y / ts.y);
            const Vec2 d = ts * k;
            dst = {stretch_ == Stretch::KEEP_ASPECT ? Vec2(0) : (sz - d) * 0.5f, d};
            break;
        }
        case Stretch::KEEP_ASPECT_COVERED: {
            // Crop the source so that it has the rectangle's aspect.
            const float k = std::max(sz.x / ts.x, sz.y / ts.y);
            // For a 200x100 source in a 100x100 rectangle, k is max(0.5, 1) = 1, so 100x100 texels
            // are shown, starting 50 texels in from the left. `dst` stays the full rectangle.
            const Vec2 shown = sz / k;
            src = {src.pos + (ts - shown) * 0.5f, shown};
            break;
        }
    }
}

void TextureRect::draw(Renderer& r) {
    if (!texture_) return;
    Rect dst, src;
    placement(dst, src);
    // A mirrored axis starts at the far edge and has a negative extent: texels 0 to 64 become
    // position 64 with size -64.
    if (flip_h_) {
        src.pos.x += src.size.x;
        src.size.x = -src.size.x;
    }
    if (flip_v_) {
        src.pos.y += src.size.y;
        src.size.y = -src.size.y;
    }
    r.draw_texture(texture_, dst, src, tint);
}

// ---- ProgressBar

ProgressBar::ProgressBar(StyleRef background, StyleRef fill, FontRef font)
    : bg_(std::move(background)), fill_(std::move(fill)), font_(std::move(font)) {
    set_mouse_filter(MouseFilter::IGNORE);
}

// An empty or reversed range gives 0 instead of dividing by zero, and values outside the range are
// clamped, so 150 in 0..100 gives 1.
double ProgressBar::ratio() const {
    if (max_ <= min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
}

void ProgressBar::draw(Renderer& r) {
    if (bg_) r.draw_box(local_rect(), *bg_);
    const float w = static_cast<float>(size().x * ratio());
    if (fill_ && w > 0) {
        // A fill narrower than its rounded ends would draw wrong: keep it at least that wide.
        const float minw = std::min(size().x, 2 * std::min(fill_->radius, size().y * 0.5f));
        // On a 200x20 bar with radius 10, 1% would be 2 units wide but is drawn 20 wide. At
        // exactly zero nothing is drawn, and the percentage still comes from the true ratio.
        r.draw_box({{0, 0}, {std::max(w, minw), size().y}}, *fill_);
    }
    if (show_percent_ && font_) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(ratio() * 100)));
        const float fs = std::max(12.f, size().y * 0.6f);
        TextLayout l = layout_text({TextRun{utf8_decode(buf), pick_font(font_).get(), fs, Color(), HAlign::LEFT}}, -1);
        r.draw_text(l, glm::round((size() - l.size) * 0.5f), Color(), 3, Color(0, 0, 0, 0.6f));
    }
}

// ---- ParticleBurst

ParticleBurst::ParticleBurst(Scheduler& sched, BurstParams p, std::uint64_t seed) : params_(p) {
    set_mouse_filter(MouseFilter::IGNORE);
    Rng rng(seed);
    const int n = std::max(1, p.count);
    ps_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = p.direction + static_cast<float>(rng.randf_range(-0.5, 0.5)) * p.spread;
        const float sp = p.speed * static_cast<float>(rng.randf_range(0.4, 1.0));
        // Most are released at once, a few trail behind.
        const float delay = i < n * 95 / 100 ? 0.f : static_cast<float>(rng.randf_range(0.0, 0.15));
        // A delay is stored as a negative age, so the particle stays hidden and still until its
        // age reaches zero. With 24 particles, 24 * 95 / 100 is 22 in integer arithmetic, so the
        // last two may start late.
        ps_.push_back({{0, 0},
                       {std::cos(a) * sp, std::sin(a) * sp},
                       static_cast<float>(rng.randf_range(0.6, 1.4)),
                       static_cast<float>(rng.randf_range(1.5, 3.0)),
                       -delay,
                       p.life});
    }
    alive_ = n;
    conn_ = sched.frame.connect([this](double dt) { step(dt); });
}

void ParticleBurst::step(double dt) {
    const float t = static_cast<float>(dt);
    age_ += dt;
    alive_ = 0;
    for (auto& p : ps_) {
        p.age += t;
        if (p.age < 0 || p.age >= p.life) {
            // Particles still waiting for their delay count as alive, otherwise the burst could
            // end before they appear.
            if (p.age < p.life) ++alive_;
            continue;
        }
        ++alive_;
        // The exponential makes the slowing independent of the frame rate: two half steps multiply
        // to the same factor as one full step.
        p.vel *= std::exp(-p.damping * t);
        p.vel += params_.pull * t;
        p.pos += p.vel * t;
    }
    if (alive_ == 0 && age_ > params_.life + 0.4) {
        // Disconnecting first keeps step() from running again while the widget waits to be freed.
        conn_.disconnect();
        queue_free();
    }
}

void ParticleBurst::draw(Renderer& r) {
    for (const auto& p : ps_) {
        if (p.age < 0 || p.age >= p.life) continue;
        const float f = p.age / p.life;
        r.draw_soft_circle(p.pos, params_.size * p.scale, params_.color.with_alpha(params_.color.a * (1 - f)));
    }
}

}  // namespace zatra::gfx
