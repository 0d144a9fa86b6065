#pragma once
// The drawing interface that widgets use. Coordinates are local to the current transform
// (design units at the root); the state stacks carry transforms, clip rectangles and the
// inherited modulate colour. The GL renderer batches everything it can into few draw
// calls; the null renderer draws nothing, for layout and input tests without a context.
#include "engine/gfx/style_box.hpp"
#include "engine/gfx/text_layout.hpp"
#include "engine/gfx/texture.hpp"

#include <string>
#include <vector>

namespace zatra::gfx {

class RenderTarget;
class ShaderProgram;

// Values for a quad drawn with a program of its own. Colours are passed as given (straight
// RGBA); textures are bound to consecutive units and their sampler uniforms set.
class Uniforms {
public:
    struct Value {
        std::string name;
        int size = 1;  // floats used: 1 to 4
        float v[4] = {0, 0, 0, 0};
    };
    Uniforms& set(std::string name, float x) { return put(std::move(name), 1, x, 0, 0, 0); }
    Uniforms& set(std::string name, Vec2 v) { return put(std::move(name), 2, v.x, v.y, 0, 0); }
    Uniforms& set(std::string name, float x, float y, float z) { return put(std::move(name), 3, x, y, z, 0); }
    Uniforms& set(std::string name, Color c) { return put(std::move(name), 4, c.r, c.g, c.b, c.a); }
    Uniforms& texture(std::string name, TextureRef t) {
        textures.emplace_back(std::move(name), std::move(t));
        return *this;
    }
    std::vector<Value> values;
    std::vector<std::pair<std::string, TextureRef>> textures;

private:
    Uniforms& put(std::string name, int n, float a, float b, float c, float d) {
        values.push_back({std::move(name), n, {a, b, c, d}});
        return *this;
    }
};

struct RenderStats {
    int draw_calls = 0;
    int quads = 0;
    int texture_uploads = 0;
    int glyphs_rasterized = 0;
    // Time spent in the drawing backend (the GL driver), so a frame's own CPU time can be
    // told apart from the driver's.
    double backend_ms = 0;
};

class Renderer {
public:
    Renderer();
    virtual ~Renderer() = default;

    // `design_to_px` maps design units to framebuffer pixels; the canvas's top-left corner
    // lands at `origin_px` (letterboxing).
    void begin_frame(int width_px, int height_px, float design_to_px, Vec2 origin_px = {0, 0});
    virtual void end_frame() {}

    void push_transform(const Affine& local);
    void pop_transform();
    const Affine& transform() const { return xform_.back(); }
    // Intersects the clip with a local rectangle (its screen bounding box when rotated).
    void push_clip(const Rect& local);
    void pop_clip();
    // Screen-space clip in pixels; empty size means nothing is visible.
    const Rect& clip_px() const { return clip_.back(); }
    void push_modulate(Color c);
    void pop_modulate();
    Color modulate() const { return modulate_.back(); }

    void draw_rect(const Rect& r, Color c);
    // Colours at the four corners: top-left, top-right, bottom-right, bottom-left.
    virtual void draw_gradient_rect(const Rect& r, Color tl, Color tr, Color br, Color bl) = 0;
    virtual void draw_box(const Rect& r, const StyleBox& style) = 0;
    // `src` in texels; an empty src means the whole texture.
    virtual void draw_texture(const TextureRef& tex, const Rect& dst, const Rect& src, Color tint) = 0;
    // Outline width in design units (0: none); outlines are drawn under all fills.
    virtual void draw_text(const TextLayout& layout, Vec2 origin, Color tint, float outline, Color outline_color) = 0;
    // A soft round spot (particles, glows).
    virtual void draw_soft_circle(Vec2 center, float radius, Color c) = 0;
    // An ellipse filling the rectangle, `inner` at its centre to `outer` at its rim (and
    // outside it, in the corners).
    virtual void draw_radial_gradient(const Rect& r, Color inner, Color outer);
    // A straight stroke with rounded ends.
    virtual void draw_line(Vec2 from, Vec2 to, float width, Color c);
    // A filled circle with an anti-aliased edge (and a border ring when `border_width` > 0).
    void draw_circle(Vec2 center, float radius, Color fill, float border_width = 0, Color border = {0, 0, 0, 0});
    // A quad with a shading program of its own, and drawing into an off-screen target: see
    // BatchRenderer, which does both. Here: the quad is only counted, and a target's
    // drawing goes where everything else goes.
    virtual void draw_with_program(const ShaderProgram&, const Rect&, const Uniforms&, Color = Color()) {
        ++stats_.quads;
    }
    virtual void begin_target(RenderTarget&, float /*design_to_px*/ = 1, Vec2 /*origin_px*/ = {0, 0},
                              bool /*clear*/ = true) {}
    virtual void end_target() {}

    const RenderStats& stats() const { return stats_; }
    // Drawing that another backend does on the same context in this frame (the 3D layer)
    // joins the frame's figures, so its driver time is not counted as own CPU time.
    void add_external(int draw_calls, double backend_ms) {
        stats_.draw_calls += draw_calls;
        stats_.backend_ms += backend_ms;
    }
    const RenderStats& last_frame() const { return last_; }
    float design_to_px() const { return design_to_px_; }
    Vec2 viewport_px() const { return viewport_; }

protected:
    std::vector<Affine> xform_;
    std::vector<Rect> clip_;
    std::vector<Color> modulate_;
    RenderStats stats_, last_;
    float design_to_px_ = 1;
    Vec2 viewport_{0, 0};
};

// Counts what would be drawn and nothing else.
class NullRenderer final : public Renderer {
public:
    void draw_gradient_rect(const Rect&, Color, Color, Color, Color) override { ++stats_.quads; }
    void draw_box(const Rect&, const StyleBox&) override { ++stats_.quads; }
    void draw_texture(const TextureRef&, const Rect&, const Rect&, Color) override { ++stats_.quads; }
    void draw_text(const TextLayout& l, Vec2, Color, float, Color) override {
        stats_.quads += static_cast<int>(l.glyphs.size());
    }
    void draw_soft_circle(Vec2, float, Color) override { ++stats_.quads; }
    void draw_radial_gradient(const Rect&, Color, Color) override { ++stats_.quads; }
    void draw_line(Vec2, Vec2, float, Color) override { ++stats_.quads; }
};

}  // namespace zatra::gfx
