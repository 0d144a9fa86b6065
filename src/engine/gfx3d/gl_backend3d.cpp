/*
 * Draws lists of instanced mesh commands with OpenGL, using a standard program or one named by the
 * material. The constructor uploads the meshes and needs a current GL context, as do the other GL
 * calls here. begin() stores the frame's setup and must come before draw(), which uploads the
 * instances once, then sets program, uniforms, state and attribute range for each command. Custom
 * programs are loaded on first use and kept by name, and one that cannot be built falls back to
 * the standard program.
 */
#include "engine/gfx3d/gl_backend3d.hpp"

#include "engine/gfx/shader_program.hpp"
#include "engine/gfx3d/mesh.hpp"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace zatra::gfx3d {

namespace {
// Locations 0 to 2 belong to the mesh vertex, so an instance fills 3 to 11: the matrix 3 to 6,
// colour 7, uv rect 8, params 9 and the custom values 10 and 11. The vertex shaders must declare
// the same numbers.
constexpr GLuint INSTANCE_LOC = 3;  // model (4 columns), colour, uv rect, params, custom 0 and 1
}

GlBackend3D::GlBackend3D(bool gles) : gles_(gles) {
    std::string err;
    auto vs = gfx::read_shader_file("scene3d.vert", &err);
    auto fs = gfx::read_shader_file("scene3d.frag", &err);
    if (vs && fs) {
        vertex_source_ = *vs;
        standard_ = gfx::ShaderProgram::build(gles, *vs, *fs, &log_, {}, "scene3d");
    } else {
        // Without both standard sources standard_ stays null, and draw() then does nothing.
        log_ = err;
        std::fprintf(stderr, "zatra: %s\n", err.c_str());
    }

    glGenBuffers(1, &instance_vbo_);
    for (int k = 0; k < 3; ++k) {
        // The loop index is the MeshKind value, and draw() indexes meshes_ the same way, so the
        // enum's values and this count must stay in step.
        const MeshData data = make_mesh(static_cast<MeshKind>(k));
        Mesh& m = meshes_[k];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        glGenBuffers(1, &m.ibo);
        // The element buffer binding is recorded in the bound vertex array, so draw() only has to
        // bind the array to get its indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.index_count = static_cast<int>(data.indices.size());
        // Divisor 1 advances these attributes once per instance instead of once per vertex. Their
        // pointers are left to draw(), since they depend on each command's range.
        for (GLuint loc = INSTANCE_LOC; loc < INSTANCE_LOC + 9; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
    }
    glBindVertexArray(0);
}

// The context that created these objects must still be current here. Zero handles are skipped.
GlBackend3D::~GlBackend3D() {
    for (Mesh& m : meshes_) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    }
    if (instance_vbo_) glDeleteBuffers(1, &instance_vbo_);
}

// Registers a program from source under a name that materials can use, replacing an earlier one.
// An empty vertex source means the standard vertex stage. A failed build stores null under the
// name, so materials asking for it get the standard program; a rejected name changes nothing.
bool GlBackend3D::add_program(const std::string& name, std::string_view vertex_source, std::string_view fragment_source,
                              std::string* log) {
    if (!valid_shader_name(name)) {
        if (log) *log = "not a program name: " + name;
        return false;
    }
    auto p = gfx::ShaderProgram::build(gles_, vertex_source.empty() ? std::string_view(vertex_source_) : vertex_source,
                                       fragment_source, log, {}, name);
    const bool built = p != nullptr;
    custom_[name] = std::move(p);
    return built;
}

// Callers must have checked standard_, as draw() does, because it is dereferenced as the fallback.
const gfx::ShaderProgram& GlBackend3D::program_for(const Material& m) {
    if (m.shader.empty()) return *standard_;
    auto it = custom_.find(m.shader);
    if (it == custom_.end()) {
        std::unique_ptr<gfx::ShaderProgram> p;
        std::string err;
        if (!valid_shader_name(m.shader)) {
            std::fprintf(stderr, "zatra: material program name '%s' is not allowed; drawn plainly\n", m.shader.c_str());
        } else if (auto fs = gfx::read_shader_file(m.shader + ".frag", &err)) {
            // The vertex stage of its own only when the program has one.
            std::string vs_err;
            // A program without its own .vert is normal, so that read error goes to a separate
            // string and is not reported.
            auto vs = gfx::read_shader_file(m.shader + ".vert", &vs_err);
            p = gfx::ShaderProgram::build(gles_, vs ? *vs : vertex_source_, *fs, &err, {}, m.shader);
        } else {
            std::fprintf(stderr, "zatra: %s; drawn plainly\n", err.c_str());
        }
        // Failures are stored as null too, so a missing or broken program is tried once and not on
        // every draw.
        it = custom_.emplace(m.shader, std::move(p)).first;
    }
    return it->second ? *it->second : *standard_;
}

void GlBackend3D::begin(const FrameSetup& setup) {
    setup_ = setup;
    // A new frame number makes the stamps in set_frame_uniforms() out of date, so each program
    // gets the new camera and light values at its next use.
    ++frame_;
    glViewport(0, 0, static_cast<GLsizei>(setup.viewport_px.x), static_cast<GLsizei>(setup.viewport_px.y));
    if (setup.clear) {
        const Color b = setup.background;
        // The clear colour is premultiplied to match the blending in draw(): white at alpha 0.5
        // clears to 0.5 in all four channels.
        glClearColor(b.r * b.a, b.g * b.a, b.b * b.a, b.a);
        // glClear obeys the depth mask, so depth would keep its old contents if writes were off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void GlBackend3D::set_frame_uniforms(const gfx::ShaderProgram& p) {
    // Uniform values stay with their program, so one upload per program and frame is enough
    // however many commands share it. draw() has already put p in use.
    auto& stamp = frame_uniforms_set_[&p];
    if (stamp == frame_) return;
    stamp = frame_;
    const FrameSetup& s = setup_;
    p.set_mat4("u_view_projection", glm::value_ptr(s.view_projection));
    p.set_mat4("u_view", glm::value_ptr(s.view));
    p.set_mat4("u_projection", glm::value_ptr(s.projection));
    p.set("u_camera_position", s.camera_position.x, s.camera_position.y, s.camera_position.z);
    p.set("u_camera_right", s.camera_right.x, s.camera_right.y, s.camera_right.z);
    p.set("u_camera_up", s.camera_up.x, s.camera_up.y, s.camera_up.z);
    p.set("u_ambient", s.ambient.x, s.ambient.y, s.ambient.z);
    p.set("u_light_direction", s.light_direction.x, s.light_direction.y, s.light_direction.z);
    p.set("u_light_color", s.light_color.x, s.light_color.y, s.light_color.z);
    p.set("u_viewport", s.viewport_px.x, s.viewport_px.y);
    p.set("u_time", static_cast<float>(s.time));
    p.set("u_tex", 0);
}

void GlBackend3D::set_material_uniforms(const gfx::ShaderProgram& p, const DrawCommand& c) {
    const Material& m = *c.material;
    p.set("u_albedo", m.albedo.r, m.albedo.g, m.albedo.b, m.albedo.a);
    p.set("u_emission_color", m.emission.r, m.emission.g, m.emission.b);
    p.set("u_emission_energy", m.emission_energy);
    p.set("u_metallic", m.metallic);
    p.set("u_roughness", m.roughness);
    p.set("u_unlit", m.unlit ? 1 : 0);
    // Mode 0 is no texture, 1 an ordinary texture, and 2 one flagged as alpha_texture by the
    // command.
    p.set("u_tex_mode", c.texture == 0 ? 0 : (c.alpha_texture ? 2 : 1));
    p.set("u_flip_v", c.flip_v ? 1 : 0);
    p.set("u_opaque", c.blend == BlendMode::OPAQUE ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, c.texture);
    // A material whose own program failed is being drawn with the standard one, so its custom
    // uniforms are not sent.
    if (m.shader.empty() || &p == standard_.get()) return;
    // Unit 0 holds the command's own texture, so the material's extra ones take units 1 to 15 and
    // any beyond that are skipped.
    int unit = 1;
    for (const auto& [name, value] : m.uniforms) {
        if (const auto* f = std::get_if<float>(&value))
            p.set(name, *f);
        else if (const auto* i = std::get_if<int>(&value))
            p.set(name, *i);
        else if (const auto* v2 = std::get_if<Vec2>(&value))
            p.set(name, v2->x, v2->y);
        else if (const auto* v3 = std::get_if<Vec3>(&value))
            p.set(name, v3->x, v3->y, v3->z);
        else if (const auto* v4 = std::get_if<Vec4>(&value))
            p.set(name, v4->x, v4->y, v4->z, v4->w);
        else if (const auto* t = std::get_if<gfx::TextureRef>(&value); t && unit < 16) {
            glActiveTexture(GL_TEXTURE0 + unit);
            // An empty texture reference binds texture 0, so no picture from an earlier draw
            // remains on this unit.
            glBindTexture(GL_TEXTURE_2D, *t ? (*t)->gpu_id() : 0);
            p.set(name, unit);
            ++unit;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void GlBackend3D::draw(const DrawList& list) {
    if (!standard_ || list.commands.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    const std::size_t bytes = list.instances.size() * sizeof(Instance);
    // The capacity only grows: after a list of 100 instances, one of 40 still allocates room for
    // 100 and fills the first 40.
    instance_capacity_ = std::max(instance_capacity_, bytes);
    // A fresh store each frame, so the driver never waits for the last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.instances.data());

    const gfx::ShaderProgram* current = nullptr;
    for (const DrawCommand& c : list.commands) {
        if (c.count == 0 || !c.material) continue;
        const gfx::ShaderProgram& p = program_for(*c.material);
        if (&p != current) {
            p.use();
            current = &p;
        }
        set_frame_uniforms(p);
        set_material_uniforms(p, c);

        // Blend, depth and cull state is set in full for every command, so none depends on what
        // the previous one left behind. The non-additive blend expects premultiplied colour.
        // Additive draws add their colour but leave the target's alpha as it was.
        if (c.blend == BlendMode::OPAQUE) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            if (c.blend == BlendMode::ADDITIVE)
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (c.depth_test)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        // Less-or-equal lets a later draw at exactly the same depth show over an earlier one.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(c.depth_write ? GL_TRUE : GL_FALSE);
        if (c.cull_back) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }

        const Mesh& m = meshes_[static_cast<int>(c.mesh)];
        glBindVertexArray(m.vao);
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time
        // of the call, so the instance buffer must be bound here.
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
        // GLES 3.0 has no base instance: the instance attributes point at the range instead.
        const std::size_t base = c.first * sizeof(Instance);
        const auto stride = static_cast<GLsizei>(sizeof(Instance));
        auto attr = [&](GLuint loc, std::size_t offset) {
            glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offset));
        };
        // A matrix attribute occupies one location per column, 16 bytes apart. With c.first = 10
        // each pointer starts ten instances into the buffer, so the draw's instance 0 reads
        // element 10.
        for (GLuint col = 0; col < 4; ++col) attr(INSTANCE_LOC + col, offsetof(Instance, model) + col * sizeof(Vec4));
        attr(INSTANCE_LOC + 4, offsetof(Instance, color));
        attr(INSTANCE_LOC + 5, offsetof(Instance, uv_rect));
        attr(INSTANCE_LOC + 6, offsetof(Instance, params));
        attr(INSTANCE_LOC + 7, offsetof(Instance, custom0));
        attr(INSTANCE_LOC + 8, offsetof(Instance, custom1));
        // The null pointer is a byte offset of 0 into the array's element buffer, and the index
        // type must match the 16-bit indices uploaded in the constructor.
        glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(c.count));
    }
    // Unbinding keeps later buffer and attribute calls from altering the last mesh's array. Depth
    // writes go back on, while depth test, culling and blending are left off.
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
}

// Reads from the framebuffer bound for reading and waits until its drawing is done. A size of zero
// or less returns before any GL call.
gfx::Image GlBackend3D::read_pixels(int w, int h) {
    gfx::Image img(w, h);
    if (w <= 0 || h <= 0) return img;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL delivers the bottom row first, while the image starts at the top: with h = 3, image row 0
    // is copied from GL row 2.
    for (int y = 0; y < h; ++y) std::copy_n(&rows[static_cast<std::size_t>(h - 1 - y) * w], w, &img.at(0, y));
    return img;
}

}  // namespace zatra::gfx3d
