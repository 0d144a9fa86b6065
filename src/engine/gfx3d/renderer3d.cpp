/*
 * Turns a scene and a camera into one ordered draw list and hands it to the backend. build() fills
 * the frame setup, visit() walks the tree and gathers opaque meshes into buckets and blended
 * things into sortable items, and finish_list() uploads pictures and flattens both into commands
 * over one instance array. Buckets, items and the list are members reused from frame to frame, so
 * each build must reset them. A returned list or stats reference is overwritten by the next build.
 */
#include "engine/gfx3d/renderer3d.hpp"

#include "engine/gfx/render_target.hpp"
#include "engine/gfx3d/particles.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zatra::gfx3d {

namespace {
Vec3 rgb_times(Color c, float k) { return Vec3(c.r, c.g, c.b) * k; }
Vec3 column_lengths(const Mat4& m) {
    return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}
}  // namespace

std::size_t SceneRenderer::KeyHash::operator()(const Key& k) const {
    const auto a = reinterpret_cast<std::uintptr_t>(k.material), b = reinterpret_cast<std::uintptr_t>(k.texture);
    return std::hash<std::uintptr_t>()(a * 31 + b * 7 + static_cast<std::uintptr_t>(k.mesh));
}

SceneRenderer::SceneRenderer(Backend3D& backend, gfx::BatchRenderer* shared_2d)
    : backend_(backend), shared_2d_(shared_2d) {
    // The over-everything variant is copied after these flags are set. command_for recognises text
    // by the addresses of these two members.
    text_material_.unlit = true;
    text_material_.translucent = true;
    text_over_material_ = text_material_;
    text_over_material_.depth_test = false;
}

// View space looks along -z, so the negated z grows with distance in front of the camera.
float SceneRenderer::view_depth(const Mat4& world) const { return -(view_ * world[3]).z; }

// Keeps the node's world position and axis lengths but swaps its rotation for the camera's.
// Lengths carry no sign, so a mirroring scale is not kept.
Mat4 SceneRenderer::billboard_matrix(const Mat4& world) const {
    return glm::translate(Mat4(1), Vec3(world[3])) * glm::mat4_cast(camera_rotation_) *
           glm::scale(Mat4(1), column_lengths(world));
}

// The caller must already have appended its instances from `first` to the end, because the count
// is taken from the current size. When nothing was appended, no item is made.
void SceneRenderer::add_blended(const Key& key, int priority, float depth, bool over, std::size_t first) {
    const std::size_t count = blended_instances_.size() - first;
    if (count > 0) items_.push_back({priority, depth, over, key, first, count});
}

void SceneRenderer::add_mesh(const Node& n, const Mat4& world, Color mod) {
    const MeshPart& m = *n.mesh;
    const Material& mat = *m.material;
    if (mod.a <= 0) return;
    const Mat4 model = (m.billboard ? billboard_matrix(world) : world) * glm::scale(Mat4(1), m.size);
    const Instance inst{model, to_vec4(mod), m.uv_rect, Vec4(n.glow, 0, 0, 0), m.custom[0], m.custom[1]};
    const Key key{m.kind, &mat, mat.texture.get()};
    // A faded node goes this way even with an opaque material, as its alpha needs blending. Each
    // blended mesh becomes an item of its own so that it can be sorted by the depth of its origin.
    if (mat.blended() || mod.a < 1 || !mat.depth_test) {
        const std::size_t first = blended_instances_.size();
        blended_instances_.push_back(inst);
        add_blended(key, mat.render_priority, view_depth(world), !mat.depth_test, first);
        return;
    }
    // try_emplace stores the next free bucket index only for a new key; for a known key it returns
    // the existing one. Buckets past buckets_used_ are leftovers of earlier frames, and clearing
    // their instances on reuse keeps the allocated memory.
    auto [it, added] = bucket_index_.try_emplace(key, buckets_used_);
    if (added) {
        if (buckets_used_ == buckets_.size()) buckets_.emplace_back();
        buckets_[buckets_used_].key = key;
        buckets_[buckets_used_].instances.clear();
        ++buckets_used_;
    }
    buckets_[it->second].instances.push_back(inst);
}

int SceneRenderer::raster_px(const TextPart& t, const Mat4& world) const {
    // Glyphs are rasterised at about the size they cover on screen (the atlas has no
    // mipmaps), in steps of a twelfth of an octave so a gliding camera reuses them, and at
    // most twice the text's own size.
    const float depth = std::max(view_depth(world), camera_->near_plane);
    const float px_per_unit = camera_->viewport().y / (2 * depth * std::tan(glm::radians(camera_->fov_y_deg) * 0.5f));
    const Vec3 k = column_lengths(world);
    const float on_screen = t.font_px * t.units_per_px * std::max(k.x, k.y) * px_per_unit;
    // For a view 1080 pixels high, a 60 degree field of view and depth 10, one unit covers about
    // 93.5 pixels. Text of 48 px at 0.01 units per pixel then covers about 44.9, and rounding log2
    // to a twelfth gives 5.5, so it is rasterised at 45.
    const float steps = std::round(std::log2(std::max(on_screen, 1.f)) * 12) / 12;
    const float px = std::clamp(std::exp2(steps), 8.f, std::max(8.f, 2 * t.font_px));
    return std::clamp(static_cast<int>(std::lround(px)), 1, 1024);
}

void SceneRenderer::add_text(const Node& n, const Mat4& world, Color mod) {
    const TextPart& t = *n.text;
    if (!shared_2d_ || mod.a <= 0 || t.units_per_px <= 0) return;
    const gfx::TextLayout& layout = t.layout();
    if (layout.glyphs.empty()) return;
    const Mat4 basis = t.billboard ? billboard_matrix(world) : world;
    const float u = t.units_per_px;
    // Moves the anchor point onto the node's origin: a 200 by 50 layout anchored at its middle
    // starts at (-100, -25).
    const Vec2 origin = -t.anchor * layout.size;
    const int px = raster_px(t, world);
    const float unit = t.font_px / static_cast<float>(px);  // layout units per raster pixel
    const std::size_t first = blended_instances_.size();
    // Appends one quad per drawable glyph. Raster sizes and offsets are scaled by `unit` back into
    // layout units, so the text keeps its world size whatever px was chosen.
    auto pass = [&](int outline_px, Color color) {
        const Vec4 c = to_vec4(color * mod);
        for (const gfx::PlacedGlyph& g : layout.glyphs) {
            if (!g.font) continue;
            const auto a = shared_2d_->atlas_glyph(*g.font, g.cp, px, outline_px);
            if (!a.ok) continue;
            const Vec2 size = a.size_px * unit;
            const Vec2 centre = origin + g.pen + a.offset_px * unit + size * 0.5f;
            // Layout y runs downwards and node y upwards, hence the negated y.
            const Mat4 model = basis * glm::translate(Mat4(1), Vec3(centre.x * u, -centre.y * u, 0)) *
                               glm::scale(Mat4(1), Vec3(size.x * u, size.y * u, 1));
            blended_instances_.push_back({model, c, Vec4(a.uv0, a.uv1 - a.uv0), Vec4(0), Vec4(0), Vec4(0)});
        }
    };
    // Every outline first, so no outline covers a neighbouring letter.
    if (t.outline_px > 0 && t.outline_color.a > 0)
        pass(std::clamp(static_cast<int>(std::lround(t.outline_px / unit)), 1, 255), t.outline_color);
    pass(0, t.color);
    // Counts quads, so an outlined letter counts twice.
    glyph_count_ += static_cast<int>(blended_instances_.size() - first);
    const Material* mat = t.over_everything ? &text_over_material_ : &text_material_;
    // Text takes its picture from the atlas, so the material's address fills the key's texture
    // place. All passes form one item, which keeps the outlines under the letters when items are
    // sorted.
    add_blended({MeshKind::QUAD, mat, mat}, t.render_priority, view_depth(world), t.over_everything, first);
}

void SceneRenderer::add_particles(const Node& n, const Mat4& world, Color mod) {
    const ParticleSystem& ps = *n.particles;
    if (!ps.material || mod.a <= 0) return;
    const Vec3 k = column_lengths(world);
    // Particles are scaled evenly, so a node's uneven scale is averaged over its three axes.
    const float scale = (k.x + k.y + k.z) / 3;
    const Mat4 rot = glm::mat4_cast(camera_rotation_);
    const std::size_t first = blended_instances_.size();
    for (const auto& p : ps.particles()) {
        if (!p.alive) continue;
        const Color c = ps.color_of(p) * mod;
        if (c.a <= 0) continue;
        const float s = ps.size_of(p) * scale;
        // Positions go through the node's current world matrix, so moving the node carries its
        // living particles along.
        const Mat4 model =
            glm::translate(Mat4(1), Vec3(world * Vec4(p.position, 1))) * rot * glm::scale(Mat4(1), Vec3(s, s, s));
        blended_instances_.push_back({model, to_vec4(c), Vec4(0, 0, 1, 1), Vec4(0), Vec4(0), Vec4(0)});
    }
    particle_count_ += static_cast<int>(blended_instances_.size() - first);
    const Material& mat = *ps.material;
    // The whole system is a single item sorted at its node's depth; its particles keep their slot
    // order.
    add_blended({MeshKind::QUAD, &mat, mat.texture.get()}, mat.render_priority, view_depth(world), !mat.depth_test,
                first);
}

void SceneRenderer::visit(const Node& n, const Mat4& parent, Color modulate) {
    // Returning here skips the children too, which is how hiding a node hides its subtree.
    // Transform and modulate are passed down, sparing each node the climb that world_matrix and
    // modulate_in_tree make.
    if (!n.visible) return;
    const Mat4 world = parent * n.local_matrix();
    const Color mod = modulate * n.modulate;
    if (n.mesh && n.mesh->material) add_mesh(n, world, mod);
    if (n.text) add_text(n, world, mod);
    if (n.particles) add_particles(n, world, mod);
    for (const auto& c : n.children()) visit(*c, world, mod);
}

// Fills in just the mesh, material and texture; the callers set the state and the instance range.
// prepare() must have run for the material first, or its picture has no entry in texture_ids_.
DrawCommand SceneRenderer::command_for(const Key& key) const {
    const Material& m = *key.material;
    DrawCommand c;
    c.mesh = key.mesh;
    c.material = &m;
    const bool text = &m == &text_material_ || &m == &text_over_material_;
    if (text) {
        c.texture = shared_2d_ ? shared_2d_->atlas_texture() : 0;
        c.alpha_texture = true;
    } else if (m.texture) {
        if (auto it = texture_ids_.find(m.texture.get()); it != texture_ids_.end()) c.texture = it->second;
        c.flip_v = m.texture->rows_from_bottom();
    }
    return c;
}

void SceneRenderer::finish_list() {
    // Pictures (and the pictures of custom programs) are uploaded by the 2D renderer once.
    texture_ids_.clear();
    texture_bytes_ = 0;
    auto prepare = [&](const Material& m) {
        if (!shared_2d_) return;
        auto up = [&](const gfx::TextureRef& t) {
            // The contains test uploads and counts a picture once however many materials share it.
            if (!t || texture_ids_.contains(t.get()) || !shared_2d_->prepare(t)) return;
            texture_ids_[t.get()] = t->gpu_id();
            if (!t->is_external()) {
                const std::size_t bytes = static_cast<std::size_t>(t->width()) * t->height() * 4;
                // A 256 by 256 picture counts 262144 bytes, or 349525 when smooth.
                texture_bytes_ += t->smooth() ? bytes * 4 / 3 : bytes;
            }
        };
        up(m.texture);
        for (const auto& [name, value] : m.uniforms)
            if (auto* t = std::get_if<gfx::TextureRef>(&value)) up(*t);
    };

    // Opaque: grouped by program so it changes as rarely as it can.
    std::vector<std::size_t> order(buckets_used_);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices so the buckets and their instance vectors stay in place. Empty shader names
    // compare lowest, which puts the standard program first, and equal names keep the order in
    // which the tree walk met them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets_[a].key.material->shader < buckets_[b].key.material->shader;
    });
    for (std::size_t i : order) {
        const Bucket& b = buckets_[i];
        prepare(*b.key.material);
        DrawCommand c = command_for(b.key);
        c.cull_back = b.key.mesh == MeshKind::BOX && !b.key.material->double_sided;
        // The range starts at the current end, so this must be read before the insert.
        c.first = list_.instances.size();
        c.count = b.instances.size();
        list_.instances.insert(list_.instances.end(), b.instances.begin(), b.instances.end());
        list_.commands.push_back(c);
    }

    // Blended, then over everything; far to near within a priority.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.over != b.over) return !a.over;
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.depth > b.depth;
    });
    const Item* last = nullptr;
    for (const Item& it : items_) {
        // Only neighbours are merged, since joining across another item would break the far to
        // near order: keys A, A, B, A give three commands with the first covering two items.
        const bool same = last && last->over == it.over && last->key == it.key;
        if (!same) {
            prepare(*it.key.material);
            DrawCommand c = command_for(it.key);
            c.blend = it.key.material->additive ? BlendMode::ADDITIVE : BlendMode::ALPHA;
            c.depth_test = !it.over;
            // Blended surfaces are still hidden by opaque ones drawn earlier, but leave depth
            // alone so they do not cut out blended things drawn after them.
            c.depth_write = false;
            c.cull_back = it.key.mesh == MeshKind::BOX && !it.key.material->double_sided;
            c.first = list_.instances.size();
            list_.commands.push_back(c);
        }
        list_.instances.insert(list_.instances.end(),
                               blended_instances_.begin() + static_cast<std::ptrdiff_t>(it.first),
                               blended_instances_.begin() + static_cast<std::ptrdiff_t>(it.first + it.count));
        // The last command is either the one just pushed or the one this item continues.
        list_.commands.back().count += it.count;
        last = &it;
    }
}

const DrawList& SceneRenderer::build(Scene& scene, const Camera& camera, bool clear) {
    list_.instances.clear();
    list_.commands.clear();
    stats_ = {};
    // An invalid camera yields no commands and zeroed stats; the setup is left as it was, so it
    // must not be used then.
    if (!camera.valid()) return list_;
    // Borrowed for the tree walk, where raster_px reads it.
    camera_ = &camera;
    view_ = camera.view();
    camera_rotation_ = glm::normalize(camera.orientation);

    const Environment& env = scene.environment;
    FrameSetup& s = list_.setup;
    s.viewport_px = camera.viewport();
    s.view = view_;
    s.projection = camera.projection();
    s.view_projection = s.projection * s.view;
    s.camera_position = camera.position;
    s.camera_right = camera.right();
    s.camera_up = camera.up();
    s.ambient = rgb_times(env.ambient, env.ambient_energy);
    const float len = glm::length(env.sun.direction);
    // A direction too short to normalize falls back to straight down.
    s.light_direction = len > 1e-6f ? env.sun.direction / len : Vec3(0, -1, 0);
    // A disabled sun is sent as black light, so shaders need no switch for it.
    s.light_color = env.sun.enabled ? rgb_times(env.sun.color, env.sun.energy) : Vec3(0);
    s.background = env.background;
    s.clear = clear;
    s.time = time_;

    // A glyph that fills the atlas starts it again, which moves the glyphs already placed:
    // the frame is then gathered once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Compared after the walk to detect a restart of the atlas. Everything gathered must be
        // cleared for each attempt, or the second would add to the first; the limit of two keeps
        // text that overfills the atlas from looping.
        const int resets = shared_2d_ ? shared_2d_->atlas_resets() : 0;
        bucket_index_.clear();
        buckets_used_ = 0;
        items_.clear();
        blended_instances_.clear();
        glyph_count_ = particle_count_ = 0;
        visit(scene.root(), Mat4(1), Color(1, 1, 1, 1));
        if (!shared_2d_ || shared_2d_->atlas_resets() == resets) break;
    }
    // Runs after the gathering has settled, because the sorting and instance ranges need the final
    // items.
    finish_list();

    stats_.draw_calls = static_cast<int>(list_.commands.size());
    stats_.instances = static_cast<int>(list_.instances.size());
    for (const auto& c : list_.commands) {
        // Opaque is tested first; the remaining commands are split by depth test, so the three
        // counts add up to draw_calls.
        if (c.blend == BlendMode::OPAQUE)
            ++stats_.opaque_draws;
        else if (c.depth_test)
            ++stats_.blended_draws;
        else
            ++stats_.over_draws;
    }
    stats_.glyphs = glyph_count_;
    stats_.particles = particle_count_;
    stats_.texture_bytes = texture_bytes_;
    return list_;
}

const RenderStats3D& SceneRenderer::render(Scene& scene, const Camera& camera, bool clear) {
    build(scene, camera, clear);
    // build() has returned an empty list in this case, and stopping here leaves the backend and
    // its framebuffer untouched.
    if (!camera.valid()) return stats_;
    backend_.begin(list_.setup);
    backend_.draw(list_);
    return stats_;
}

}  // namespace zatra::gfx3d

namespace zatra::gfx3d {

const RenderStats3D& SceneRenderer::render_to(gfx::RenderTarget& target, Scene& scene, const Camera& camera,
                                              bool clear) {
    // The copy takes the target's size, so the aspect ratio fits it and the caller's camera keeps
    // its viewport.
    Camera c = camera;
    c.set_viewport({static_cast<float>(target.width()), static_cast<float>(target.height())});
    if (shared_2d_) {
        // The target must be bound before render(), as the backend draws into whatever framebuffer
        // is bound when its begin() runs.
        shared_2d_->begin_target(target, 1, {0, 0}, false);
        render(scene, c, clear);
        shared_2d_->end_target();
    } else {
        target.bind();
        render(scene, c, clear);
        target.unbind();
    }
    return stats_;
}

}  // namespace zatra::gfx3d
