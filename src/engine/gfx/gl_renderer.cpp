#include "engine/gfx/gl_renderer.hpp"

#include "engine/gfx/shader_program.hpp"

#include <epoxy/gl.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace zatra::gfx {

namespace {

// Pictures and pages are made and written on a unit no draw uses, so no binding is disturbed.
constexpr GLenum SPARE_UNIT = GL_TEXTURE0 + BatchRenderer::TEXTURE_SLOTS + 1;

class GlBackend final : public DrawBackend {
public:
    explicit GlBackend(bool gles);
    ~GlBackend() override;
    bool ok() const { return program_ != nullptr; }
    bool gles() const { return gles_; }

    unsigned create_texture(const Image& img, bool smooth) override;
    void delete_texture(unsigned id) override { glDeleteTextures(1, &id); }
    void reset_atlas(int size) override;
    void write_atlas(int x, int y, int w, int h, const std::uint8_t* alpha) override;
    void clear(Vec2 viewport, Color c) override;
    void draw(Vec2 viewport, const unsigned* textures, int n, const QuadVertex* verts, std::size_t quads) override;
    void draw_program(Vec2 viewport, const ShaderProgram& program, const Uniforms& u, const unsigned* textures,
                      const QuadVertex* verts, const float clip[4]) override;
    Image read_pixels(int w, int h) override;
    unsigned atlas_texture() const override { return atlas_; }
    unsigned create_page(int size) override;
    void write_page(unsigned page, int x, int y, const Image& img) override;
    void finish_page(unsigned page) override;

private:
    void set_state(Vec2 viewport);
    bool gles_;
    std::unique_ptr<ShaderProgram> program_;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0, atlas_ = 0;
    GLint u_viewport_ = -1;
};

// A shader that fails to load leaves program_ null and every GL name 0; ok() reports it and draw()
// then does nothing. A GL context must be current here and in the destructor.
GlBackend::GlBackend(bool gles) : gles_(gles) {
    // The shader's slot count comes from the same constant as the binding loops, so the two cannot
    // drift apart.
    const std::string defines = "#define PICTURE_SLOTS " + std::to_string(BatchRenderer::TEXTURE_SLOTS) + "\n";
    program_ = ShaderProgram::load(gles, "quad.vert", "quad.frag", nullptr, defines);
    if (!program_) return;
    // glUniform1iv below writes to the program in use, so this has to come first.
    program_->use();
    u_viewport_ = program_->uniform("u_viewport");
    // The atlas on unit 0, pictures on units 1 to TEXTURE_SLOTS.
    program_->set("u_atlas", 0);
    GLint units[BatchRenderer::TEXTURE_SLOTS];
    for (int i = 0; i < BatchRenderer::TEXTURE_SLOTS; ++i) units[i] = i + 1;
    glUniform1iv(program_->uniform("u_tex"), BatchRenderer::TEXTURE_SLOTS, units);

    // The vertex array records the attribute layout and the index buffer binding, so it must be
    // bound before either is set up.
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glGenBuffers(1, &ibo_);
    std::vector<std::uint32_t> idx;
    idx.reserve(BatchRenderer::MAX_QUADS * 6);
    // Two triangles per quad sharing the diagonal: quad 1 gets 4, 5, 6, 4, 6, 7. The list never
    // changes, so it is uploaded once; a single draw must not exceed MAX_QUADS, or it would read
    // past its end.
    for (std::uint32_t q = 0; q < BatchRenderer::MAX_QUADS; ++q)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
    // Each pointer refers to the buffer bound to GL_ARRAY_BUFFER at this moment, which is vbo_.
    // With norm set, bytes 0..255 reach the shader as 0..1. The locations must agree with the
    // inputs of quad.vert.
    auto attr = [&](GLuint loc, int n, GLenum type, bool norm, std::size_t off) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, stride, reinterpret_cast<void*>(off));
    };
    attr(0, 2, GL_FLOAT, false, offsetof(QuadVertex, x));
    attr(1, 2, GL_FLOAT, false, offsetof(QuadVertex, u));
    attr(2, 4, GL_UNSIGNED_BYTE, true, offsetof(QuadVertex, color));
    attr(3, 2, GL_FLOAT, false, offsetof(QuadVertex, lx));
    attr(4, 4, GL_FLOAT, false, offsetof(QuadVertex, hw));
    attr(5, 4, GL_UNSIGNED_BYTE, true, offsetof(QuadVertex, border));
    attr(6, 2, GL_FLOAT, false, offsetof(QuadVertex, mode));
    attr(7, 4, GL_FLOAT, false, offsetof(QuadVertex, cx0));

    // Multiplying by white changes nothing, so this texel can fill a slot that has no picture.
    const std::uint32_t white = 0xFFFFFFFF;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only a name so far; reset_atlas() gives it storage and must run before write_atlas().
    glGenTextures(1, &atlas_);
}

GlBackend::~GlBackend() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (white_) glDeleteTextures(1, &white_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

// Returns 0 when no texture was made; draw() binds white for a slot holding 0.
unsigned GlBackend::create_texture(const Image& img, bool smooth) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (img.empty() || img.width > max_size || img.height > max_size) {
        std::fprintf(stderr, "zatra: a %dx%d picture is larger than this GL allows (%d); not drawn\n", img.width,
                     img.height, max_size);
        return 0;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glActiveTexture(SPARE_UNIT);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // The mipmap filter needs the full chain generated below; without it the texture is incomplete
    // and samples as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (smooth) glGenerateMipmap(GL_TEXTURE_2D);
    return id;
}

// Pages are used in three steps: create, write any number of pictures, then finish_page() to build
// the smaller levels. Returns 0 when the size is beyond what GL allows.
unsigned GlBackend::create_page(int size) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (size > max_size) return 0;
    GLuint id = 0;
    glGenTextures(1, &id);
    glActiveTexture(SPARE_UNIT);
    glBindTexture(GL_TEXTURE_2D, id);
    // Cleared to transparent, so filtering at a picture's edge does not pick up undefined memory.
    const std::vector<std::uint32_t> zero(static_cast<std::size_t>(size) * size, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The pictures' padding keeps neighbours apart down to this level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
    // Leaves unit 0 active again, as the other page methods do.
    glActiveTexture(GL_TEXTURE0);
    return id;
}

// Changes level 0 only, so the smaller levels stay stale until finish_page(). The picture must lie
// wholly inside the page, or GL rejects the upload.
void GlBackend::write_page(unsigned page, int x, int y, const Image& img) {
    glActiveTexture(SPARE_UNIT);
    glBindTexture(GL_TEXTURE_2D, page);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glActiveTexture(GL_TEXTURE0);
}

void GlBackend::finish_page(unsigned page) {
    glActiveTexture(SPARE_UNIT);
    glBindTexture(GL_TEXTURE_2D, page);
    glGenerateMipmap(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

// Replaces the whole atlas with zeros, so glyphs written earlier are gone and their places must be
// written again.
void GlBackend::reset_atlas(int size) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(size) * size, 0);
    // Rows are one byte per pixel and tightly packed. With an alignment of 4, a glyph 13 wide
    // would be read as if its rows were 16 bytes apart and come out slanted. The setting is
    // global, which is why each upload states its own.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlBackend::write_atlas(int x, int y, int w, int h, const std::uint8_t* alpha) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, alpha);
}

void GlBackend::clear(Vec2 viewport, Color c) {
    glViewport(0, 0, static_cast<GLsizei>(viewport.x), static_cast<GLsizei>(viewport.y));
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The state every 2D draw needs; other GL code (the 3D layer) may have changed any of it.
void GlBackend::set_state(Vec2 viewport) {
    glViewport(0, 0, static_cast<GLsizei>(viewport.x), static_cast<GLsizei>(viewport.y));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied alpha
    glDisable(GL_DEPTH_TEST);
    // No depth is written while the test is off, but a false mask would also block a later clear
    // of the depth buffer.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(vao_);
}

// Expects four vertices per quad, in the corner order the index buffer assumes: 10 quads are 40
// vertices and 60 indices.
void GlBackend::draw(Vec2 viewport, const unsigned* textures, int n, const QuadVertex* verts, std::size_t quads) {
    if (!program_ || quads == 0) return;
    set_state(viewport);
    program_->use();
    glUniform2f(u_viewport_, viewport.x, viewport.y);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // All slots are bound, not just the first n, so none keeps a texture left by other code. The i
    // < n test comes first because textures holds only n entries.
    for (int i = 0; i < BatchRenderer::TEXTURE_SLOTS; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, i < n && textures[i] ? textures[i] : white_);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Allocates new storage each time, so the driver need not wait for an earlier draw still
    // reading the old data. The attribute pointers stay valid because they refer to the buffer's
    // name.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(QuadVertex)), verts, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
}

// Draws a single quad with a caller's shader. Clipping is done by the scissor test, since such a
// shader need not know the quad shader's clip attribute.
void GlBackend::draw_program(Vec2 viewport, const ShaderProgram& program, const Uniforms& u, const unsigned* textures,
                             const QuadVertex* verts, const float clip[4]) {
    set_state(viewport);
    glEnable(GL_SCISSOR_TEST);
    // clip holds two corners in pixels, not a corner and a size. Rounding outwards keeps partly
    // covered pixels: 10.4 to 50.2 becomes x0 = 10 and width 51 - 10 = 41. GL counts scissor y
    // from the bottom and rejects a negative size.
    const int x0 = static_cast<int>(std::floor(clip[0])), y0 = static_cast<int>(std::floor(clip[1]));
    glScissor(x0, y0, static_cast<int>(std::ceil(clip[2])) - x0, static_cast<int>(std::ceil(clip[3])) - y0);
    program.use();
    program.set("u_viewport", viewport.x, viewport.y);
    for (const auto& v : u.values) {
        switch (v.size) {
            case 1: program.set(v.name, v.v[0]); break;
            case 2: program.set(v.name, v.v[0], v.v[1]); break;
            case 3: program.set(v.name, v.v[0], v.v[1], v.v[2]); break;
            default: program.set(v.name, v.v[0], v.v[1], v.v[2], v.v[3]); break;
        }
    }
    // Units are numbered from 0 here, so the first texture takes the atlas's place; draw() binds
    // the atlas and all its slots afresh and is not affected. textures needs an entry for each one
    // bound.
    for (std::size_t i = 0; i < u.textures.size() && i < 16; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, textures[i] ? textures[i] : white_);
        program.set(u.textures[i].first, static_cast<int>(i));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(4 * sizeof(QuadVertex)), verts, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    // The first six indices describe quad 0, so the shared index buffer serves here too.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    // The scissor test also limits glClear, so leaving it on would confine the next clear to this
    // clip.
    glDisable(GL_SCISSOR_TEST);
}

// Reads the framebuffer bound for reading, so it has to run before the swap to get the frame just
// drawn. Drawing still queued is completed first, which makes it slow.
Image GlBackend::read_pixels(int w, int h) {
    Image img(w, h);
    if (w <= 0 || h <= 0) return img;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows start at the bottom.
    for (int y = 0; y < h; ++y) std::copy_n(&rows[static_cast<std::size_t>(h - 1 - y) * w], w, &img.at(0, y));
    // Blending can leave alpha below 1 in the framebuffer, which would make a saved picture
    // see-through. The top byte is alpha in the R, G, B, A memory order on little-endian machines.
    for (auto& p : img.pixels) p |= 0xFF000000u;
    return img;
}

}  // namespace

// Construction does not report a shader failure by itself; ask ok() before relying on the
// renderer.
GlRenderer::GlRenderer(bool gles) : BatchRenderer(std::make_unique<GlBackend>(gles)) {}

// The cast holds because the constructor installs a GlBackend.
bool GlRenderer::ok() const { return static_cast<const GlBackend&>(backend()).ok(); }

bool GlRenderer::gles() const { return static_cast<const GlBackend&>(backend()).gles(); }

}  // namespace zatra::gfx
