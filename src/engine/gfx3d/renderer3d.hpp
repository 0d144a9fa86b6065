#pragma once
// Turns a scene seen by a camera into few draw calls and hands them to a backend (GL in the
// game, a recorder in tests and benchmarks):
//   1. opaque meshes, one instanced draw per (mesh, material, picture), grouped by program;
//   2. blended meshes, texts and particle systems, back to front (by render priority first),
//      neighbours with the same material merged into one draw;
//   3. the same for everything drawn over everything (no depth test).
// Texts use the 2D renderer's glyph atlas and pictures its uploaded textures, so the 2D
// and 3D layers share one copy of each on the context. Without a 2D renderer, texts are
// left out and pictures carry no texture handle (tests of the grouping need neither).
//
// render() draws into whatever framebuffer is bound (the window, or a target), over a
// viewport of the camera's size, and must run outside the 2D renderer's frame. render_to()
// draws into a render target and may run inside the 2D frame, as a viewport widget's
// before_draw does:
//   view->before_draw = [&](gfx::Renderer&) { scene_renderer.render_to(*target, scene, camera); };
//   view->on_pointer = [&](const gfx::InputEvent& e, Vec2 px) { auto hit = scene.pick(camera, px); ... };
// Keep the camera's viewport at the target's size so picks and pixels agree.
#include "engine/gfx/batch_renderer.hpp"
#include "engine/gfx3d/scene.hpp"

#include <unordered_map>

namespace zatra::gfx3d {

// One drawn copy of a mesh: 144 bytes, streamed once per frame.
struct Instance {
    Mat4 model;
    Vec4 color;    // modulate (albedo and alpha)
    Vec4 uv_rect;  // u, v, width, height within the picture
    Vec4 params;   // x: glow added to the material's emission energy
    Vec4 custom0, custom1;
};

enum class BlendMode { OPAQUE, ALPHA, ADDITIVE };

struct DrawCommand {
    MeshKind mesh = MeshKind::QUAD;
    const Material* material = nullptr;  // lives at least until the frame is drawn
    unsigned texture = 0;                // GL handle of the picture, 0 for none
    bool alpha_texture = false;          // one-channel coverage (the glyph atlas)
    bool flip_v = false;                 // the picture's rows run from the bottom (a render target)
    BlendMode blend = BlendMode::OPAQUE;
    bool depth_test = true, depth_write = true, cull_back = false;
    std::size_t first = 0, count = 0;  // range of DrawList::instances
};

struct FrameSetup {
    Vec2 viewport_px{0, 0};
    Mat4 view{1}, projection{1}, view_projection{1};
    Vec3 camera_position{0}, camera_right{1, 0, 0}, camera_up{0, 1, 0};
    Vec3 ambient{0};  // colour times energy
    Vec3 light_direction{0, -1, 0};
    Vec3 light_color{0};  // colour times energy; zero when the light is off
    Color background{0, 0, 0, 0};
    bool clear = true;
    double time = 0;  // seconds, for custom programs
};

struct DrawList {
    FrameSetup setup;
    std::vector<Instance> instances;
    std::vector<DrawCommand> commands;
};

class Backend3D {
public:
    virtual ~Backend3D() = default;
    // Sets the viewport and clears colour and depth when the setup asks.
    virtual void begin(const FrameSetup& setup) = 0;
    // Every command of the list in order (one draw call each).
    virtual void draw(const DrawList& list) = 0;
    // RGBA rows from the top, alpha kept (for tests).
    virtual gfx::Image read_pixels(int width, int height) = 0;
};

struct RenderStats3D {
    int draw_calls = 0;
    int instances = 0;
    int opaque_draws = 0, blended_draws = 0, over_draws = 0;
    int glyphs = 0, particles = 0;
    // GPU memory of the pictures this frame's draws use (their own textures, mipmaps
    // included; render targets and the glyph atlas left out).
    std::size_t texture_bytes = 0;
};

class SceneRenderer {
public:
    // `shared_2d` (may be null) lends its glyph atlas and texture uploads.
    SceneRenderer(Backend3D& backend, gfx::BatchRenderer* shared_2d);

    // Draws the scene; nothing at all (empty stats) for an invalid camera, such as one
    // with a zero-size view. `clear` clears to the scene's background first.
    const RenderStats3D& render(Scene& scene, const Camera& camera, bool clear = true);
    // Into `target` (its size is the frame's), ending the 2D batch first and coming back to
    // where the 2D renderer was drawing; the samples are resolved afterwards.
    const RenderStats3D& render_to(gfx::RenderTarget& target, Scene& scene, const Camera& camera, bool clear = true);
    // The list render() would hand over, without drawing (tests, benchmarks).
    const DrawList& build(Scene& scene, const Camera& camera, bool clear = true);
    const DrawList& last_list() const { return list_; }
    const RenderStats3D& stats() const { return stats_; }
    void set_time(double seconds) { time_ = seconds; }

private:
    struct Key {
        MeshKind mesh;
        const Material* material;
        const void* texture;  // the picture object, so grouping needs no GL
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Bucket {
        Key key;
        std::vector<Instance> instances;
    };
    struct Item {  // something blended, sorted as one
        int priority;
        float depth;
        bool over;
        Key key;
        std::size_t first, count;  // in blended_instances_
    };
    void visit(const Node& n, const Mat4& parent, Color modulate);
    void add_mesh(const Node& n, const Mat4& world, Color modulate);
    void add_text(const Node& n, const Mat4& world, Color modulate);
    int raster_px(const TextPart& t, const Mat4& world) const;
    void add_particles(const Node& n, const Mat4& world, Color modulate);
    void add_blended(const Key& key, int priority, float depth, bool over, std::size_t first);
    void finish_list();
    DrawCommand command_for(const Key& key) const;
    Mat4 billboard_matrix(const Mat4& world) const;
    float view_depth(const Mat4& world) const;

    Backend3D& backend_;
    gfx::BatchRenderer* shared_2d_;
    DrawList list_;
    RenderStats3D stats_;
    double time_ = 0;
    // Per frame, kept for their storage.
    const Camera* camera_ = nullptr;
    Mat4 view_{1};
    Quat camera_rotation_{1, 0, 0, 0};
    std::vector<Bucket> buckets_;
    std::unordered_map<Key, std::size_t, KeyHash> bucket_index_;
    std::size_t buckets_used_ = 0;
    std::vector<Item> items_;
    std::vector<Instance> blended_instances_;
    std::unordered_map<const void*, unsigned> texture_ids_;
    Material text_material_, text_over_material_;
    int glyph_count_ = 0, particle_count_ = 0;
    std::size_t texture_bytes_ = 0;
};

}  // namespace zatra::gfx3d
