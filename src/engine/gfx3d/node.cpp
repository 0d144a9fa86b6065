/*
 * Implements the scene tree's ownership, its transforms and the parts a node can carry. Children
 * and tweens are held by unique_ptr, while parent_ is a plain back pointer kept in step by
 * add_child and take_child. World transform, visibility and modulate are computed by climbing
 * parent_ on each call, so nothing has to be invalidated when a node moves.
 */
#include "engine/gfx3d/node.hpp"

#include "engine/gfx3d/particles.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace zatra::gfx3d {

// The cache key is text, font pointer, size and alignment. Glyphs are laid out in white because
// the renderer applies the part's colour later, so a colour change needs no new layout.
const gfx::TextLayout& TextPart::layout() const {
    const gfx::Font* f = gfx::pick_font(font).get();
    if (laid_px_ != font_px || laid_font_ != f || laid_text_ != text || laid_align_ != align) {
        laid_text_ = text;
        laid_font_ = f;
        laid_px_ = font_px;
        laid_align_ = align;
        layout_ = {};
        if (f && font_px > 0 && !text.empty())
            layout_ = gfx::layout_text(
                {gfx::TextRun{gfx::utf8_decode(text), const_cast<gfx::Font*>(f), font_px, Color(1, 1, 1, 1), align}},
                -1);
    }
    return layout_;
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Tweens first: their callbacks may look at the children.
    tweens_.clear();
}

Node& Node::add_child(std::string name) { return add_child(std::make_unique<Node>(std::move(name))); }

Node& Node::add_child(std::unique_ptr<Node> child) {
    if (child->parent_) child = child->parent_->take_child(*child);
    child->parent_ = this;
    // The vector holds pointers, so references to nodes stay good when it grows.
    children_.push_back(std::move(child));
    return *children_.back();
}

std::unique_ptr<Node> Node::take_child(Node& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

Node* Node::find(std::string_view name) {
    if (name_ == name) return this;
    for (auto& c : children_)
        if (Node* n = c->find(name)) return n;
    return nullptr;
}

Mat4 Node::local_matrix() const {
    // Scale applies first, then rotation, then position: with scale 2, a yaw of 90 degrees and
    // position (0,1,0), the point (1,0,0) ends at (0,1,-2). Normalizing keeps a drifted quaternion
    // from adding scale of its own.
    return glm::translate(Mat4(1), position) * glm::mat4_cast(glm::normalize(rotation)) * glm::scale(Mat4(1), scale);
}

Mat4 Node::world_matrix() const { return parent_ ? parent_->world_matrix() * local_matrix() : local_matrix(); }

bool Node::visible_in_tree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible) return false;
    return true;
}

Color Node::modulate_in_tree() const {
    Color c = modulate;
    for (const Node* n = parent_; n; n = n->parent_) c = c * n->modulate;
    return c;
}

MeshPart& Node::set_mesh(MeshKind kind, Vec3 size, MaterialRef material) {
    // Replaces any earlier part, so uv_rect, custom and billboard return to their defaults; set
    // them afterwards.
    mesh.emplace();
    mesh->kind = kind;
    mesh->size = size;
    mesh->material = std::move(material);
    return *mesh;
}

TextPart& Node::set_text(std::string t, gfx::FontRef font, float font_px, float units_per_px) {
    text.emplace();
    text->text = std::move(t);
    text->font = std::move(font);
    text->font_px = font_px;
    text->units_per_px = units_per_px;
    return *text;
}

HitBox& Node::set_hit_box(Vec3 size, std::string kind) {
    hit_box.emplace();
    hit_box->size = size;
    hit_box->kind = std::move(kind);
    return *hit_box;
}

ParticleSystem& Node::set_particles(std::unique_ptr<ParticleSystem> system) {
    particles = std::move(system);
    // The system must not be null, since it is dereferenced here.
    return *particles;
}

void Node::prune_finished_tweens() {
    std::erase_if(tweens_, [](const auto& t) { return !t->running(); });
}

gfx::Tween& Node::create_tween(Scheduler& sched) {
    // The returned reference lasts until the finished tween is pruned or the node goes.
    tweens_.push_back(std::make_unique<gfx::Tween>(sched));
    return *tweens_.back();
}

void Node::kill_tweens() {
    // Killed tweens stay in the list until prune_finished_tweens erases them.
    for (auto& t : tweens_) t->kill();
}

std::size_t Node::running_tweens() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->running(); }));
}

}  // namespace zatra::gfx3d
