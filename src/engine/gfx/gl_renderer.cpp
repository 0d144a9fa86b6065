#include "engine/gfx/gl_renderer.hpp"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace zatra::gfx {

namespace {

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
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
uniform sampler2D u_tex2;
uniform sampler2D u_tex3;
uniform sampler2D u_tex4;
uniform sampler2D u_tex5;
uniform sampler2D u_tex6;
uniform sampler2D u_tex7;
uniform sampler2D u_atlas;
out vec4 frag;
// GLSL ES 3.0 indexes samplers only by constants, hence the branches. The slot is flat
// and a 2x2 pixel block never mixes primitives, so every block takes one branch and the
// mipmap level stays right (explicit gradients are several times slower in software GL).
vec4 picture(int slot, vec2 uv) {
    if (slot < 4) {
        if (slot == 0) return texture(u_tex0, uv);
        if (slot == 1) return texture(u_tex1, uv);
        if (slot == 2) return texture(u_tex2, uv);
        return texture(u_tex3, uv);
    }
    if (slot == 4) return texture(u_tex4, uv);
    if (slot == 5) return texture(u_tex5, uv);
    if (slot == 6) return texture(u_tex6, uv);
    return texture(u_tex7, uv);
}
float rounded_box(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    if (gl_FragCoord.x < v_clip.x || gl_FragCoord.y < v_clip.y || gl_FragCoord.x > v_clip.z || gl_FragCoord.y > v_clip.w)
        discard;
    int mode = int(v_mode.x + 0.5);
    if (mode == 0) {
        frag = picture(int(v_mode.y + 0.5), v_uv) * v_color;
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
    } else if (mode == 3) {
        float d = rounded_box(v_local, v_box.xy, v_box.z);
        float s = max(v_mode.y, 1e-3);
        float t = clamp(1.0 - d / s, 0.0, 1.0);
        frag = vec4(v_color.rgb, v_color.a * t * t);
    } else {
        float t = clamp(length(v_local / max(v_box.xy, vec2(1e-3))), 0.0, 1.0);
        frag = mix(v_color, v_border, t);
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

class GlBackend final : public DrawBackend {
public:
    explicit GlBackend(bool gles);
    ~GlBackend() override;
    bool ok() const { return program_ != 0; }

    unsigned create_texture(const Image& img, bool smooth) override;
    void delete_texture(unsigned id) override { glDeleteTextures(1, &id); }
    void reset_atlas(int size) override;
    void write_atlas(int x, int y, int w, int h, const std::uint8_t* alpha) override;
    void clear(Vec2 viewport, Color c) override;
    void draw(Vec2 viewport, const unsigned* textures, int n, const QuadVertex* verts, std::size_t quads) override;
    Image read_pixels(int w, int h) override;
    unsigned atlas_texture() const override { return atlas_; }

private:
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0, atlas_ = 0;
    GLint u_viewport_ = -1;
};

GlBackend::GlBackend(bool gles) {
    const std::string header = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    GLuint vs = compile(GL_VERTEX_SHADER, header + VERTEX_BODY);
    GLuint fs = compile(GL_FRAGMENT_SHADER, header + FRAGMENT_BODY);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048];
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::fprintf(stderr, "zatra: shader does not link: %s\n", log);
        glDeleteProgram(prog);
        return;
    }
    program_ = prog;
    glUseProgram(program_);
    u_viewport_ = glGetUniformLocation(program_, "u_viewport");
    // The atlas on unit 0, pictures on units 1 to TEXTURE_SLOTS.
    glUniform1i(glGetUniformLocation(program_, "u_atlas"), 0);
    for (int i = 0; i < BatchRenderer::TEXTURE_SLOTS; ++i) {
        const std::string name = "u_tex" + std::to_string(i);
        glUniform1i(glGetUniformLocation(program_, name.c_str()), i + 1);
    }

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glGenBuffers(1, &ibo_);
    std::vector<std::uint32_t> idx;
    idx.reserve(BatchRenderer::MAX_QUADS * 6);
    for (std::uint32_t q = 0; q < BatchRenderer::MAX_QUADS; ++q)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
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

    const std::uint32_t white = 0xFFFFFFFF;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &atlas_);
}

GlBackend::~GlBackend() {
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (white_) glDeleteTextures(1, &white_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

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
    // A unit no draw uses, so making a picture disturbs no binding.
    glActiveTexture(GL_TEXTURE0 + BatchRenderer::TEXTURE_SLOTS + 1);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (smooth) glGenerateMipmap(GL_TEXTURE_2D);
    return id;
}

void GlBackend::reset_atlas(int size) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(size) * size, 0);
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

void GlBackend::draw(Vec2 viewport, const unsigned* textures, int n, const QuadVertex* verts, std::size_t quads) {
    if (!program_ || quads == 0) return;
    glViewport(0, 0, static_cast<GLsizei>(viewport.x), static_cast<GLsizei>(viewport.y));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(program_);
    glUniform2f(u_viewport_, viewport.x, viewport.y);
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    for (int i = 0; i < BatchRenderer::TEXTURE_SLOTS; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, i < n && textures[i] ? textures[i] : white_);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(QuadVertex)), verts, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
}

Image GlBackend::read_pixels(int w, int h) {
    Image img(w, h);
    if (w <= 0 || h <= 0) return img;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows start at the bottom.
    for (int y = 0; y < h; ++y) std::copy_n(&rows[static_cast<std::size_t>(h - 1 - y) * w], w, &img.at(0, y));
    for (auto& p : img.pixels) p |= 0xFF000000u;
    return img;
}

}  // namespace

GlRenderer::GlRenderer(bool gles) : BatchRenderer(std::make_unique<GlBackend>(gles)) {}

bool GlRenderer::ok() const { return static_cast<const GlBackend&>(backend()).ok(); }

}  // namespace zatra::gfx
