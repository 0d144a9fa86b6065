#pragma once
// The scene tree. A node has a transform (position, rotation, scale) relative to its
// parent, a visibility that hides its whole subtree, a modulate colour inherited down the
// tree (multiplies albedo and alpha) and a glow added to its own material's emission. It
// may carry any of:
//   - a mesh: a unit box, quad (upright, facing +z) or plane (flat, facing +y) stretched to
//     `size` (not inherited by children), with a material; optionally turned to face the
//     camera (a picture quad); `uv_rect` picks a part of the material's picture (an atlas)
//     and `custom` carries per-node values to a custom program;
//   - a text: a line of text from the 2D glyph atlas, camera-facing or lying in the node's
//     plane, optionally drawn over everything;
//   - particles (particles.hpp);
//   - a hit box that ray tests find, with a kind and tags (scene.hpp).
// Nodes own their children and their tweens: a tween stops when its node goes. A node that
// must go from inside its own callback calls queue_free(); the scene removes it at its
// next update.
#include "engine/gfx/text_layout.hpp"
#include "engine/gfx/tween.hpp"
#include "engine/gfx3d/material.hpp"

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zatra::gfx3d {

class ParticleSystem;

enum class MeshKind { BOX, QUAD, PLANE };

struct MeshPart {
    MeshKind kind = MeshKind::BOX;
    Vec3 size{1, 1, 1};
    MaterialRef material;
    Vec4 uv_rect{0, 0, 1, 1};  // u, v of the top-left corner, then width and height (negative mirrors)
    Vec4 custom[2] = {Vec4(0), Vec4(0)};
    bool billboard = false;  // keep the node's place and scale, take the camera's rotation
};

struct TextPart {
    std::string text;
    gfx::FontRef font;           // null: the 2D layer's default font
    float font_px = 48;          // raster size of the glyphs
    float units_per_px = 0.01f;  // world size of one raster pixel
    Color color{1, 1, 1, 1};
    float outline_px = 0;  // raster pixels around each glyph (0: none)
    Color outline_color{0, 0, 0, 1};
    gfx::HAlign align = gfx::HAlign::CENTER;
    Vec2 anchor{0.5f, 0.5f};  // the node's origin as a fraction of the text's box
    bool billboard = true;    // faces the camera; otherwise lies in the node's xy plane
    bool over_everything = false;
    int render_priority = 0;

    // The laid-out line, kept until the text, font or size changes.
    const gfx::TextLayout& layout() const;
    Vec2 size_px() const { return layout().size; }

private:
    mutable gfx::TextLayout layout_;
    mutable std::string laid_text_;
    mutable const gfx::Font* laid_font_ = nullptr;
    mutable float laid_px_ = -1;
    mutable gfx::HAlign laid_align_ = gfx::HAlign::LEFT;
};

struct HitBox {
    Vec3 size{1, 1, 1};    // full extents in the node's space (its scale applies)
    Vec3 offset{0, 0, 0};  // centre in the node's space
    std::string kind;
    std::map<std::string, std::any> tags;
    bool enabled = true;
};

class Node {
public:
    explicit Node(std::string name = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }

    Node& add_child(std::string name = {});
    Node& add_child(std::unique_ptr<Node> child);
    // Detaches a child and hands it over; null when it is not a child of this node.
    std::unique_ptr<Node> take_child(Node& child);
    void remove_child(Node& child) { take_child(child); }
    // The first node of this subtree (itself included) with the name, depth first.
    Node* find(std::string_view name);
    void queue_free() { free_queued_ = true; }
    bool free_queued() const { return free_queued_; }

    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    bool visible = true;
    Color modulate{1, 1, 1, 1};
    float glow = 0;

    void set_rotation_deg(float pitch_x, float yaw_y, float roll_z = 0) {
        rotation = euler_deg(pitch_x, yaw_y, roll_z);
    }
    Mat4 local_matrix() const;
    Mat4 world_matrix() const;
    Vec3 world_position() const { return Vec3(world_matrix()[3]); }
    bool visible_in_tree() const;
    Color modulate_in_tree() const;

    std::optional<MeshPart> mesh;
    std::optional<TextPart> text;
    std::unique_ptr<ParticleSystem> particles;
    std::optional<HitBox> hit_box;

    MeshPart& set_mesh(MeshKind kind, Vec3 size, MaterialRef material);
    TextPart& set_text(std::string text, gfx::FontRef font, float font_px, float units_per_px);
    HitBox& set_hit_box(Vec3 size, std::string kind);
    ParticleSystem& set_particles(std::unique_ptr<ParticleSystem> system);

    // ---- tweens (owned: they stop when the node goes); see tween3d.hpp for properties
    gfx::Tween& create_tween(Scheduler& sched);
    void kill_tweens();
    std::size_t running_tweens() const;
    // Drops finished tweens (the scene does it at its update, outside any tween's callback).
    void prune_finished_tweens();

private:
    std::string name_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<gfx::Tween>> tweens_;
    bool free_queued_ = false;
};

}  // namespace zatra::gfx3d
