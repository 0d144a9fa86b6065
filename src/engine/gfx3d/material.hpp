#pragma once
// How a surface looks. The standard program lights albedo (times an optional picture) by
// the scene's ambient and directional light with a simple metallic/roughness highlight,
// adds emission (glow), or shows it unlit. Translucent materials are drawn after every
// opaque one, back to front; materials without depth test are drawn last, over
// everything. A material naming a `shader` is drawn by that program instead
// (shaders/<name>.vert and .frag, names of lower-case letters, digits and '_'), which
// receives the standard inputs and uniforms plus the material's own `uniforms`.
// Materials are shared: every node that shows one material is one instanced draw.
#include "engine/gfx/texture.hpp"
#include "engine/gfx3d/types.hpp"

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace zatra::gfx3d {

using UniformValue = std::variant<float, int, Vec2, Vec3, Vec4, gfx::TextureRef>;

struct Material {
    Color albedo{1, 1, 1, 1};
    float metallic = 0, roughness = 0.5f;
    Color emission{0, 0, 0, 1};  // glow colour; its strength is emission_energy (+ a node's glow)
    float emission_energy = 0;
    bool unlit = false;
    bool translucent = false;   // alpha-blended, sorted back to front, no depth writes
    bool additive = false;      // translucent and adding its light (sparks, glows)
    bool double_sided = false;  // boxes hide their back faces unless set; quads and planes show both
    bool depth_test = true;     // false: drawn after everything else, over it
    int render_priority = 0;    // among translucent (or over-everything) draws, lower first
    // Multiplies albedo; uploaded through the 2D renderer. A render target's texture()
    // (rows from the bottom) is shown the right way up.
    gfx::TextureRef texture;
    std::string shader;  // custom program name; empty for the standard one
    std::map<std::string, UniformValue> uniforms;

    bool blended() const { return translucent || additive || albedo.a < 1.f; }
};

using MaterialRef = std::shared_ptr<Material>;

inline MaterialRef make_material(Color albedo, float metallic = 0, float roughness = 0.5f) {
    auto m = std::make_shared<Material>();
    m->albedo = albedo;
    m->metallic = metallic;
    m->roughness = roughness;
    return m;
}
inline MaterialRef make_unlit(Color color, bool translucent = false) {
    auto m = std::make_shared<Material>();
    m->albedo = color;
    m->unlit = true;
    m->translucent = translucent;
    return m;
}
// An unlit, translucent picture; `over_everything` draws it without depth test.
inline MaterialRef make_picture_material(gfx::TextureRef texture, bool over_everything = false) {
    auto m = make_unlit(Color(1, 1, 1, 1), true);
    m->texture = std::move(texture);
    m->depth_test = !over_everything;
    return m;
}

// True for a usable custom program name (it becomes part of a file path).
bool valid_shader_name(const std::string& name);

}  // namespace zatra::gfx3d
