#pragma once
// The OpenGL backend of the 3D renderer (GL 3.3 core or GLES 3.0): the standard program
// from shaders/scene3d.vert and .frag, custom programs by material name
// (shaders/<name>.frag, with shaders/<name>.vert when there is one, else the standard
// vertex stage), one static buffer per mesh and one instance stream per frame. It draws
// into the framebuffer bound when begin() runs, over the viewport the frame names, and
// leaves depth writes on and depth test, culling and blending off for the 2D layer.
//
// A custom program (shaders/<name>.frag, no #version line: the shader helper adds the
// dialect's header) gets from the standard vertex stage
//   v_world, v_normal (world space), v_uv (uv_rect applied), v_local_uv (0..1 over the
//   mesh), v_color (the node's modulate, straight alpha), v_params (x: the node's glow),
//   v_custom0, v_custom1 (the mesh's custom values)
// and may use the uniforms
//   u_view_projection, u_view, u_projection, u_camera_position, u_camera_right, u_camera_up,
//   u_viewport, u_time, u_ambient, u_light_direction, u_light_color (colour times energy),
//   u_albedo, u_emission_color, u_emission_energy, u_metallic, u_roughness, u_unlit,
//   u_tex (unit 0, the material's picture, premultiplied), u_tex_mode (0 none, 1 picture)
// plus the material's own uniforms (pictures bound to units 1 and up). It writes
// premultiplied colour to `out vec4 frag`. A program that does not build is reported once
// and its materials are drawn by the standard one.
#include "engine/gfx3d/renderer3d.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zatra::gfx {
class ShaderProgram;
}

namespace zatra::gfx3d {

class GlBackend3D final : public Backend3D {
public:
    // Needs a current GL context; `gles` selects the GLSL ES dialect.
    explicit GlBackend3D(bool gles);
    ~GlBackend3D() override;
    GlBackend3D(const GlBackend3D&) = delete;
    GlBackend3D& operator=(const GlBackend3D&) = delete;

    // False when the standard program did not build; log() says why.
    bool ok() const { return standard_ != nullptr; }
    const std::string& log() const { return log_; }
    // A custom program from sources in memory, under a name materials can use (tests,
    // tools). An empty vertex source takes the standard vertex stage. False, with the log
    // in `log`, when it does not build.
    bool add_program(const std::string& name, std::string_view vertex_source, std::string_view fragment_source,
                     std::string* log = nullptr);

    void begin(const FrameSetup& setup) override;
    void draw(const DrawList& list) override;
    gfx::Image read_pixels(int width, int height) override;

private:
    struct Mesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int index_count = 0;
    };
    const gfx::ShaderProgram& program_for(const Material& m);
    void set_frame_uniforms(const gfx::ShaderProgram& p);
    void set_material_uniforms(const gfx::ShaderProgram& p, const DrawCommand& c);

    bool gles_;
    std::string log_;
    std::string vertex_source_;
    std::unique_ptr<gfx::ShaderProgram> standard_;
    std::unordered_map<std::string, std::unique_ptr<gfx::ShaderProgram>> custom_;  // null: failed
    std::unordered_map<const gfx::ShaderProgram*, std::uint64_t> frame_uniforms_set_;
    Mesh meshes_[3];
    unsigned instance_vbo_ = 0;
    std::size_t instance_capacity_ = 0;
    FrameSetup setup_;
    std::uint64_t frame_ = 0;
};

}  // namespace zatra::gfx3d
