#include "engine/gfx/gl_renderer.hpp"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>

namespace zatra::gfx {

namespace {

constexpr int MAX_QUADS = 8192;
enum Mode { TEXTURED = 0, GLYPH = 1, BOX = 2, SHADOW = 3 };

const char* VERTEX_BODY = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec4 a_box;
layout(location = 5) in vec4 a_border;
layout(location = 6) in vec2 a_mode;
layout(location = 7) in vec4 a_clip;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
flat out vec4 v_box;
flat out vec4 v_border;
flat out vec2 v_mode;
flat out vec4 v_clip;
void main() {
    v_uv = a_uv; v_color = a_color; v_local = a_local; v_box = a_box; v_border = a_border;
    v_mode = a_mode; v_clip = a_clip;
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

const char* FRAGMENT_BODY = R"(
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
flat in vec4 v_box;
flat in vec4 v_border;
flat in vec2 v_mode;
flat in vec4 v_clip;
uniform sampler2D u_tex;
uniform sampler2D u_atlas;
out vec4 frag;
float rounded_box(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    if (gl_FragCoord.x < v_clip.x || gl_FragCoord.y < v_clip.y || gl_FragCoord.x > v_clip.z || gl_FragCoord.y > v_clip.w)
        discard;
    int mode = int(v_mode.x + 0.5);
    if (mode == 0) {
        frag = texture(u_tex, v_uv) * v_color;
    } else if (mode == 1) {
        frag = vec4(v_color.rgb, v_color.a * texture(u_atlas, v_uv).r);
    } else if (mode == 2) {
        float d = rounded_box(v_local, v_box.xy, v_box.z);
        float aa = v_mode.y > 0.0 ? max(fwidth(d), 1e-4) : 1e-4;
        float outer = clamp(0.5 - d / aa, 0.0, 1.0);
        vec4 c = v_color;
        if (v_box.w > 0.0) {
            // The border fills the ring; the fill covers the inner shape.
            float di = rounded_box(v_local, v_box.xy - vec2(v_box.w), max(v_box.z - v_box.w, 0.0));
            float inside = clamp(0.5 - di / aa, 0.0, 1.0);
            float fa = v_color.a * inside;
            float ba = v_border.a * (1.0 - inside);
            float a = fa + ba * (1.0 - fa);
            vec3 rgb = a > 0.0 ? (v_color.rgb * fa + v_border.rgb * ba * (1.0 - fa)) / a : v_color.rgb;
            c = vec4(rgb, a);
        }
        frag = vec4(c.rgb, c.a * outer);
    } else {
        float d = rounded_box(v_local, v_box.xy, v_box.z);
        float s = max(v_mode.y, 1e-3);
        float t = clamp(1.0 - d / s, 0.0, 1.0);
        frag = vec4(v_color.rgb, v_color.a * t * t);
    }
}
)";

unsigned compile(GLenum kind, const std::string& src) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "zatra: shader does not compile: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

struct GlRenderer::Releaser : GpuReleaser {
    std::vector<unsigned> dead;
    void release_texture(unsigned id) override { dead.push_back(id); }
};

GlRenderer::GlRenderer(bool gles) : releaser_(std::make_shared<Releaser>()), gles_(gles) {
    const std::string header = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    GLuint vs = compile(GL_VERTEX_SHADER, header + VERTEX_BODY);
    GLuint fs = compile(GL_FRAGMENT_SHADER, header + FRAGMENT_BODY);
    if (!vs || !fs) return;
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::fprintf(stderr, "zatra: shader does not link: %s\n", log);
        glDeleteProgram(prog);
        return;
    }
    program_ = prog;
    glUseProgram(program_);
    u_viewport_ = glGetUniformLocation(program_, "u_viewport");
    glUniform1i(glGetUniformLocation(program_, "u_tex"), 0);
    glUniform1i(glGetUniformLocation(program_, "u_atlas"), 1);

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glGenBuffers(1, &ibo_);
    std::vector<std::uint32_t> idx;
    idx.reserve(MAX_QUADS * 6);
    for (std::uint32_t q = 0; q < MAX_QUADS; ++q)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    auto attr = [&](GLuint loc, int n, GLenum type, bool norm, std::size_t off) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, stride, reinterpret_cast<void*>(off));
    };
    attr(0, 2, GL_FLOAT, false, offsetof(Vertex, x));
    attr(1, 2, GL_FLOAT, false, offsetof(Vertex, u));
    attr(2, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, color));
    attr(3, 2, GL_FLOAT, false, offsetof(Vertex, lx));
    attr(4, 4, GL_FLOAT, false, offsetof(Vertex, hw));
    attr(5, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, border));
    attr(6, 2, GL_FLOAT, false, offsetof(Vertex, mode));
    attr(7, 4, GL_FLOAT, false, offsetof(Vertex, cx0));

    const std::uint32_t white = 0xFFFFFFFF;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &atlas_);
    reset_atlas();
    verts_.reserve(MAX_QUADS * 4);
}

GlRenderer::~GlRenderer() {
    for (unsigned id : releaser_->dead) glDeleteTextures(1, &id);
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (white_) glDeleteTextures(1, &white_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

void GlRenderer::reset_atlas() {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(atlas_size_) * atlas_size_, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size_, atlas_size_, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    glyphs_.clear();
    shelf_x_ = shelf_y_ = shelf_h_ = 1;
}

void GlRenderer::clear(Color c) {
    glViewport(0, 0, static_cast<GLsizei>(viewport_.x), static_cast<GLsizei>(viewport_.y));
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::end_frame() {
    flush();
    for (unsigned id : releaser_->dead) glDeleteTextures(1, &id);
    releaser_->dead.clear();
}

void GlRenderer::use_texture(unsigned id) {
    if (id == bound_tex_) return;
    flush();
    bound_tex_ = id;
}

void GlRenderer::flush() {
    if (verts_.empty() || !program_) return;
    glViewport(0, 0, static_cast<GLsizei>(viewport_.x), static_cast<GLsizei>(viewport_.y));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(program_);
    glUniform2f(u_viewport_, viewport_.x, viewport_.y);
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bound_tex_ ? bound_tex_ : white_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vertex)), verts_.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(verts_.size() / 4 * 6), GL_UNSIGNED_INT, nullptr);
    ++stats_.draw_calls;
    verts_.clear();
}

void GlRenderer::quad(const Vec2 c[4], const Vec2 uv[4], const std::uint32_t col[4], float mode,
                      const Vec2 box_local[4], Vec2 half, float radius, float border_w, std::uint32_t border_col,
                      float soft) {
    const Rect& cl = clip_.back();
    if (cl.empty()) return;
    if (verts_.size() >= MAX_QUADS * 4) flush();
    const Affine& m = xform_.back();
    const float cy0 = viewport_.y - cl.bottom(), cy1 = viewport_.y - cl.top();
    for (int k = 0; k < 4; ++k) {
        const Vec2 p = m.apply(c[k]);
        verts_.push_back({p.x, p.y, uv[k].x, uv[k].y, col[k], box_local[k].x, box_local[k].y, half.x, half.y, radius,
                          border_w, border_col, mode, soft, cl.left(), cy0, cl.right(), cy1});
    }
    ++stats_.quads;
}

static std::uint32_t tinted(Color c, Color mod) { return (c * mod).packed(); }

void GlRenderer::draw_gradient_rect(const Rect& r, Color tl, Color tr, Color br, Color bl) {
    const Color m = modulate();
    const Vec2 c[4] = {r.pos, {r.right(), r.top()}, r.end(), {r.left(), r.bottom()}};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::uint32_t col[4] = {tinted(tl, m), tinted(tr, m), tinted(br, m), tinted(bl, m)};
    const Vec2 zero[4] = {};
    // Solid colours go through the box path (no texture read), so they batch with anything.
    quad(c, uv, col, BOX, zero, {1e6f, 1e6f}, 0, 0, 0, 0);
}

void GlRenderer::draw_box(const Rect& r, const StyleBox& s) {
    const Color m = modulate();
    const Vec2 uv[4] = {};
    if (s.shadow.a > 0 && s.shadow_size > 0) {
        const Rect sr{r.pos + s.shadow_offset - Vec2(s.shadow_size), r.size + Vec2(2 * s.shadow_size)};
        const Vec2 c[4] = {sr.pos, {sr.right(), sr.top()}, sr.end(), {sr.left(), sr.bottom()}};
        const Vec2 h = sr.size * 0.5f;
        const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
        const std::uint32_t sc = tinted(s.shadow, m);
        const std::uint32_t col[4] = {sc, sc, sc, sc};
        quad(c, uv, col, SHADOW, local, r.size * 0.5f, std::min(s.radius, std::min(r.size.x, r.size.y) * 0.5f), 0, 0,
             s.shadow_size);
    }
    if (s.bg.a <= 0 && (s.border.a <= 0 || s.border_width <= 0)) return;
    // One pixel of room outside the box for the anti-aliased edge.
    const float pad = 1.5f / std::max(1e-3f, transform().scale_factor());
    const Rect br = r.grown(pad);
    const Vec2 c[4] = {br.pos, {br.right(), br.top()}, br.end(), {br.left(), br.bottom()}};
    const Vec2 h = br.size * 0.5f;
    const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
    const std::uint32_t fc = tinted(s.bg, m);
    const std::uint32_t col[4] = {fc, fc, fc, fc};
    const float radius = std::clamp(s.radius, 0.f, std::min(r.size.x, r.size.y) * 0.5f);
    quad(c, uv, col, BOX, local, r.size * 0.5f, radius, s.border_width > 0 && s.border.a > 0 ? s.border_width : 0,
         tinted(s.border, m), s.anti_aliased ? 1.f : 0.f);
}

unsigned GlRenderer::upload(Texture& t) {
    if (t.gpu_id()) return t.gpu_id();
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.image().pixels.data());
    const GLint filter = t.smooth() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.smooth() ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (t.smooth()) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, bound_tex_ ? bound_tex_ : white_);
    t.set_gpu(id, releaser_);
    ++stats_.texture_uploads;
    return id;
}

void GlRenderer::draw_texture(const TextureRef& tex, const Rect& dst, const Rect& src, Color tint) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
    // Upload before the batch check: upload() rebinds unit 0 but never draws.
    const unsigned id = tex->gpu_id() ? tex->gpu_id() : upload(*tex);
    use_texture(id);
    const Rect s = (src.size.x == 0 && src.size.y == 0) ? Rect{{0, 0}, tex->size()} : src;
    const float u0 = s.left() / tex->width(), v0 = s.top() / tex->height();
    const float u1 = s.right() / tex->width(), v1 = s.bottom() / tex->height();
    const Vec2 c[4] = {dst.pos, {dst.right(), dst.top()}, dst.end(), {dst.left(), dst.bottom()}};
    const Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t tc = tinted(tint, modulate());
    const std::uint32_t col[4] = {tc, tc, tc, tc};
    const Vec2 zero[4] = {};
    quad(c, uv, col, TEXTURED, zero, {0, 0}, 0, 0, 0, 0);
}

const GlRenderer::Glyph& GlRenderer::glyph(Font& f, char32_t cp, int px, int outline_px) {
    const GlyphKey key{f.id(), cp, px, outline_px};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphBitmap bm = f.rasterize(cp, px, outline_px);
    ++stats_.glyphs_rasterized;
    Glyph g;
    if (bm.width > 0 && bm.height > 0 && bm.width < atlas_size_ && bm.height < atlas_size_) {
        if (shelf_x_ + bm.width + 1 > atlas_size_) {
            shelf_x_ = 1;
            shelf_y_ += shelf_h_ + 1;
            shelf_h_ = 0;
        }
        if (shelf_y_ + bm.height + 1 > atlas_size_) {
            flush();  // glyphs already queued keep their places until drawn
            reset_atlas();
            return glyph(f, cp, px, outline_px);
        }
        g = {shelf_x_, shelf_y_, bm.width, bm.height, bm.left, bm.top, true};
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE, bm.alpha.data());
        glActiveTexture(GL_TEXTURE0);
        shelf_x_ += bm.width + 1;
        shelf_h_ = std::max(shelf_h_, bm.height);
    }
    return glyphs_.emplace(key, g).first->second;
}

void GlRenderer::draw_text(const TextLayout& layout, Vec2 origin, Color tint, float outline, Color outline_color) {
    if (layout.glyphs.empty()) return;
    const Color m = modulate() * tint;
    // Raster at the screen size of the text, but ignore small animated scale changes so a
    // pulsing label does not rasterize new glyphs every frame.
    float k = transform().scale_factor();
    const float ratio = k / design_to_px_;
    if (ratio > 0.7f && ratio < 1.45f) k = design_to_px_;
    const float inv_atlas = 1.f / atlas_size_;
    const Vec2 zero[4] = {};
    auto emit = [&](const PlacedGlyph& pg, int outline_px, Color c) {
        const int px = std::max(1, static_cast<int>(std::lround(pg.size * k)));
        const Glyph& g = glyph(*pg.font, pg.cp, px, outline_px);
        if (!g.ok) return;
        const float unit = pg.size / px;  // design units per raster pixel
        const Vec2 p = origin + pg.pen + Vec2(g.left, g.top) * unit;
        const Vec2 sz = Vec2(g.w, g.h) * unit;
        const Vec2 corners[4] = {p, {p.x + sz.x, p.y}, p + sz, {p.x, p.y + sz.y}};
        const float u0 = g.x * inv_atlas, v0 = g.y * inv_atlas, u1 = (g.x + g.w) * inv_atlas,
                    v1 = (g.y + g.h) * inv_atlas;
        const Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        const std::uint32_t pc = c.packed();
        const std::uint32_t col[4] = {pc, pc, pc, pc};
        quad(corners, uv, col, GLYPH, zero, {0, 0}, 0, 0, 0, 0);
    };
    if (outline > 0 && outline_color.a > 0) {
        const Color oc = outline_color * m;
        for (const auto& pg : layout.glyphs) {
            if (!pg.font) continue;
            const int px = std::max(1, static_cast<int>(std::lround(pg.size * k)));
            const int opx = std::max(1, static_cast<int>(std::lround(outline * px / pg.size)));
            emit(pg, opx, oc);
        }
    }
    for (const auto& pg : layout.glyphs)
        if (pg.font) emit(pg, 0, pg.color * m);
}

void GlRenderer::draw_soft_circle(Vec2 center, float radius, Color c) {
    const Vec2 p = center - Vec2(radius);
    const Vec2 corners[4] = {p, {p.x + 2 * radius, p.y}, center + Vec2(radius), {p.x, p.y + 2 * radius}};
    const Vec2 uv[4] = {};
    const Vec2 local[4] = {{-radius, -radius}, {radius, -radius}, {radius, radius}, {-radius, radius}};
    const std::uint32_t pc = tinted(c, modulate());
    const std::uint32_t col[4] = {pc, pc, pc, pc};
    // A zero-size box with a shadow of the radius: full at the centre, fading to the rim.
    quad(corners, uv, col, SHADOW, local, {0, 0}, 0, 0, 0, radius);
}

Image GlRenderer::read_pixels() {
    flush();
    const int w = static_cast<int>(viewport_.x), h = static_cast<int>(viewport_.y);
    Image img(w, h);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < h; ++y)
        std::copy_n(&rows[static_cast<std::size_t>(h - 1 - y) * w], w, &img.at(0, y));
    for (auto& p : img.pixels) p |= 0xFF000000u;
    return img;
}

}  // namespace zatra::gfx
