// CPU cost of the 3D layer on a scene the size of the match board: 60 tiles in two
// materials (with their 60 hidden highlight planes), a frame of a few boxes, 12 standing
// pieces, 12 card quads sharing one picture, 24 outlined labels drawn over everything and
// 40 drifting particles. Building it, and one frame (particles, tweens' clock, draw list)
// handed to a recording backend or drawn by GL into a 540 x 960 target with 2x
// multisampling on the offscreen driver. Counters show draw calls and instances per frame.
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/window.hpp"
#include "engine/gfx3d/gl_backend3d.hpp"
#include "engine/gfx3d/particles.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "engine/storage.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace zatra::gfx3d {
namespace {

gfx::FontRef font() {
    static gfx::FontRef f = gfx::Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    return f;
}

void build_board(Scene& scene) {
    scene.environment.ambient = Color(0.85f, 0.88f, 0.95f);
    scene.environment.ambient_energy = 0.4f;
    scene.environment.sun.set_rotation_deg(-55, -30);
    scene.environment.sun.energy = 0.75f;
    auto frame = make_material(Color::hex(0x3B2A1E), 0.1f, 0.7f),
         rim = make_material(Color::hex(0xE0A93B), 0.55f, 0.35f);
    auto boxes = [&](Vec3 pos, Vec3 size, const MaterialRef& m) {
        Node& n = scene.root().add_child();
        n.position = pos;
        n.set_mesh(MeshKind::BOX, size, m);
    };
    boxes({0, -0.4f, 0}, {12.2f, 0.22f, 10.9f}, frame);
    boxes({0, -0.2f, 0}, {11.8f, 0.32f, 10.5f}, frame);
    for (float z : {-5.18f, 5.18f}) boxes({0, -0.01f, z}, {11.8f, 0.1f, 0.14f}, rim);
    for (float x : {-5.83f, 5.83f}) boxes({x, -0.01f, 0}, {0.14f, 0.1f, 10.5f}, rim);
    auto light = make_material(Color::hex(0xE8DCC0), 0, 0.8f), dark = make_material(Color::hex(0x7A6A55), 0, 0.8f);
    auto highlight = make_unlit(Color(0.3f, 0.9f, 0.4f, 0.45f), true);
    highlight->render_priority = -1;  // a layer of its own, so it stays one draw
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x) {
            Node& tile = scene.root().add_child();
            tile.position = {x - 5.15f, -0.06f, 4.5f - y};
            tile.set_mesh(MeshKind::BOX, {0.98f, 0.12f, 0.98f}, (x + y) % 2 ? light : dark);
            Node& h = tile.add_child();
            h.position = {0, 0.068f, 0};
            h.set_mesh(MeshKind::PLANE, {0.92f, 1, 0.92f}, highlight);
            h.visible = (x + y) % 7 == 0;
        }
    auto piece = make_material(Color::hex(0xD0D8F0), 0, 0.6f);
    auto cards = make_picture_material(std::make_shared<gfx::Texture>(gfx::Image(512, 512, Color(1, 1, 1, 1))));
    for (int i = 0; i < 12; ++i) {
        Node& p = scene.root().add_child("piece");
        p.position = {-5.15f + (i % 6), 0, (i < 6 ? 3.5f : -3.5f)};
        Node& body = p.add_child();
        body.position = {0, 0.75f, 0};
        body.set_mesh(MeshKind::BOX, {0.8f, 1.5f, 0.15f}, piece);
        body.set_hit_box({0.8f, 1.5f, 0.15f}, "unit").tags["uid"] = i;
        for (int k = 0; k < 2; ++k) {
            Node& label = p.add_child();
            label.position = {0, 1.66f + 0.22f * k, 0};
            TextPart& t = label.set_text(k ? "+2 ATQ" : "12/12", font(), k ? 40.f : 64.f, 0.0042f);
            t.outline_px = 16;
            t.outline_color = Color(0, 0, 0, 0.85f);
            t.over_everything = true;
        }
        Node& card = scene.root().add_child("card");
        card.position = {3.15f + (i % 3 - 1) * 1.6125f, 0.03f, (i < 6 ? 1 : -1) * (1.135f + (i % 6 / 3) * 2.28f)};
        card.set_mesh(MeshKind::PLANE, {1.45f, 1, 2.03f}, cards).uv_rect = {(i % 4) * 0.25f, (i / 4) * 0.25f, 0.25f,
                                                                            0.25f};
    }
    Node& dust = scene.root().add_child("dust");
    dust.position = {0, 0.3f, 0};
    ParticleParams p;
    p.amount = 40;
    p.lifetime = 5;
    p.preprocess = 5;
    p.emission_half_extents = {6.65f, 0.2f, 6};
    p.spread_deg = 40;
    p.speed_min = 0.15f;
    p.speed_max = 0.45f;
    p.gravity = {0, 0.08f, 0};
    p.quad_size = 0.09f;
    p.scale_min = 0.5f;
    p.scale_max = 1.3f;
    p.color_ramp = {{0, Color(1, 1, 0.8f, 0)},
                    {0.3f, Color(1, 1, 0.8f, 0.9f)},
                    {0.7f, Color(1, 1, 0.8f, 0.7f)},
                    {1, Color(1, 1, 0.8f, 0)}};
    dust.set_particles(std::make_unique<ParticleSystem>(p)).material->render_priority = 1;
}

Camera board_camera() {
    Camera c;
    c.set_viewport({540, 960});
    c.orbit({0, 0.15f, 0}, 0, 64, 1);
    const Vec3 pts[] = {{-5.95f, 0, 5.35f}, {5.95f, 0, 5.35f}, {-5.95f, 0, -5.35f}, {5.95f, 0, -5.35f}};
    c.orbit({0, 0.15f, 0}, 0, 64, fit_distance(c, {0, 0.15f, 0}, pts, {.margin_px = 6}));
    return c;
}

void BM_BuildBoardScene(benchmark::State& state) {
    font();
    for (auto _ : state) {
        Scene scene;
        build_board(scene);
        benchmark::DoNotOptimize(scene.node_count());
    }
}
BENCHMARK(BM_BuildBoardScene)->Unit(benchmark::kMicrosecond);

void BM_BoardFrameRecorded(benchmark::State& state) {
    gfx::BatchRenderer batch(std::make_unique<gfx::RecordingBackend>());
    RecordingBackend3D backend;
    backend.keep_instances = false;
    SceneRenderer renderer(backend, &batch);
    Scene scene;
    build_board(scene);
    const Camera camera = board_camera();
    for (auto _ : state) {
        scene.update(1.0 / 60);
        renderer.render(scene, camera);
    }
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    state.counters["instances"] = renderer.stats().instances;
    state.counters["glyphs"] = renderer.stats().glyphs;
    state.counters["texture_kib"] = static_cast<double>(renderer.stats().texture_bytes) / 1024;
}
BENCHMARK(BM_BoardFrameRecorded)->Unit(benchmark::kMicrosecond);

// The whole frame on Mesa's software driver: most of it is the driver rasterising 540 x 960
// pixels twice over, so it tells more about the driver than about this layer.
void BM_BoardFrameGl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gfx::WindowOptions o;
    o.hidden = true;
    o.gles_only = state.range(0) != 0;
    std::string err;
    auto window = gfx::Window::open(o, err);
    if (!window) {
        state.SkipWithError(("no GL context: " + err).c_str());
        return;
    }
    GlBackend3D backend(window->gles());
    auto target = gfx::RenderTarget::create(540, 960, {.depth = true, .samples = 2}, &err);
    if (!backend.ok() || !target) {
        state.SkipWithError(("cannot draw: " + backend.log() + err).c_str());
        return;
    }
    SceneRenderer renderer(backend, &window->renderer());
    Scene scene;
    build_board(scene);
    const Camera camera = board_camera();
    for (auto _ : state) {
        scene.update(1.0 / 60);
        target->bind();
        renderer.render(scene, camera);
        target->unbind();
        glFinish();
    }
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    // ZATRA_BENCH_SHOT=file.png keeps the last frame to look at.
    if (const char* shot = std::getenv("ZATRA_BENCH_SHOT")) gfx::save_png(target->read_pixels(), shot);
}
BENCHMARK(BM_BoardFrameGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace zatra::gfx3d
