#pragma once
// The OpenGL renderer (GL 3.3 core or GLES 3.0): one shader for pictures, glyphs, rounded
// boxes with borders and soft shadows, all in one vertex stream; clipping is done per
// fragment from a vertex attribute, so a clip change never splits a batch. A batch ends
// only when the picture texture changes or the stream is full.
#include "engine/gfx/renderer.hpp"

#include <map>
#include <memory>
#include <tuple>

namespace zatra::gfx {

class GlRenderer final : public Renderer {
public:
    // Needs a current GL context; `gles` selects the GLSL ES dialect.
    explicit GlRenderer(bool gles);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    bool ok() const { return program_ != 0; }
    void clear(Color c);
    void end_frame() override;

    void draw_gradient_rect(const Rect& r, Color tl, Color tr, Color br, Color bl) override;
    void draw_box(const Rect& r, const StyleBox& style) override;
    void draw_texture(const TextureRef& tex, const Rect& dst, const Rect& src, Color tint) override;
    void draw_text(const TextLayout& layout, Vec2 origin, Color tint, float outline, Color outline_color) override;
    void draw_soft_circle(Vec2 center, float radius, Color c) override;

    // The framebuffer as RGBA rows from the top (call before the buffer swap).
    Image read_pixels();

private:
    struct Vertex {
        float x, y, u, v;
        std::uint32_t color;
        float lx, ly;            // position inside the box, relative to its centre (box units)
        float hw, hh, rad, bw;   // half size, corner radius, border width (box units)
        std::uint32_t border;
        float mode, soft;        // what to draw; shadow size or AA width
        float cx0, cy0, cx1, cy1;  // clip rectangle in framebuffer pixels (bottom-left origin)
    };
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0, left = 0, top = 0;
        bool ok = false;
    };
    using GlyphKey = std::tuple<std::uint32_t, char32_t, int, int>;

    void quad(const Vec2 corners_local[4], const Vec2 uv[4], const std::uint32_t colors[4], float mode,
              const Vec2 box_local[4], Vec2 half, float radius, float border_w, std::uint32_t border_col, float soft);
    void use_texture(unsigned id);
    void flush();
    unsigned upload(Texture& t);
    const Glyph& glyph(Font& f, char32_t cp, int px, int outline_px);
    void reset_atlas();

    struct Releaser;
    std::shared_ptr<Releaser> releaser_;
    bool gles_;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0, atlas_ = 0;
    int u_viewport_ = -1;
    unsigned bound_tex_ = 0;
    std::vector<Vertex> verts_;
    std::map<GlyphKey, Glyph> glyphs_;
    int atlas_size_ = 2048, shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
};

}  // namespace zatra::gfx
