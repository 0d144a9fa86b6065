// Real 3D drawing on Mesa through SDL's offscreen driver, in desktop GL and in GLES 3.0:
// a scene drawn into a transparent, multisampled render target and read back. Skipped,
// with the reason, where no GL context can be made.
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/viewport.hpp"
#include "engine/gfx/window.hpp"
#include "engine/gfx3d/gl_backend3d.hpp"
#include "engine/storage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zatra::gfx3d {
namespace {

// Mesa keeps a few blocks of every context and of the programs it compiles at their first
// draw until the process ends; the leak checker looks away while the context opens.
struct DriverWork {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer this brackets a scope so that blocks allocated inside it are not
    // reported as leaks. In other builds the struct is empty, which is why its one use is marked
    // maybe_unused.
    DriverWork() { __lsan_disable(); }
    ~DriverWork() { __lsan_enable(); }
#endif
};

// Channels run from 0 to 255 but are kept as signed ints, so the tests can compare and subtract
// them without wrapping.
struct Rgba {
    int r, g, b, a;
};
// Reads one pixel from a row-major image whose row 0 is the top. Nothing checks x and y, so
// callers must stay inside the image.
Rgba px(const gfx::Image& img, int x, int y) {
    const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
    // Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF reads as opaque red.
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF),
            static_cast<int>(p >> 24)};
}
// Premultiplied, as the target holds it.
void expect_px(Rgba got, Rgba want, const std::string& what, int tol = 4) {
    // Each channel is checked on its own and the tolerance is in steps of 255, so a failure
    // message shows which channel is off.
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}

// The target and the camera's viewport are both SIZE x SIZE, so pixel (32, 32) lies next to the
// view's axis.
constexpr int SIZE = 64;

// The parameter picks the dialect: true asks the window for GLES only, false leaves it on desktop
// GL. Each test below therefore runs once per dialect.
class Gl3dTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs once before the suite's first test, so the driver is chosen before SetUp opens a
    // window. The last argument overwrites a value that is already set in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void SetUp() override {
        gfx::WindowOptions o;
        o.hidden = true;
        o.gles_only = GetParam();
        std::string err;
        {
            [[maybe_unused]] DriverWork driver;
            // The window must come first: the backend is built from its dialect and the scene
            // renderer from its 2D renderer. If it fails to open, the other members stay null and
            // TearDown resets them harmlessly.
            window = gfx::Window::open(o, err);
            if (window) {
                backend = std::make_unique<GlBackend3D>(window->gles());
                target = gfx::RenderTarget::create(SIZE, SIZE, {.depth = true, .samples = 2}, &err);
                renderer = std::make_unique<SceneRenderer>(*backend, &window->renderer());
                // The first draw compiles the driver's program variants.
                if (target) shot();
            }
        }
        // A missing window is a skip, while a backend or target that fails once a window exists is
        // an error, hence the ASSERTs that follow.
        if (!window) GTEST_SKIP() << "no " << (GetParam() ? "GLES" : "GL") << " context: " << err;
        ASSERT_TRUE(backend->ok()) << backend->log();
        ASSERT_TRUE(target) << err;
        // The viewport matches the target's size, so pixels from camera.project() can be used
        // directly as image coordinates.
        camera.set_viewport({SIZE, SIZE});
        // From z = 5 the camera looks down -z. At depth 5 half the view is 5 tan 18 = 1.62 units
        // high, so one unit covers about 20 pixels there.
        camera.position = {0, 0, 5};
        scene.environment.ambient = Color(1, 1, 1, 1);
        // Together with the sun's 0.5 below, a surface facing +z receives 0.75 of its albedo.
        // Tests that expect lit colours depend on these two numbers.
        scene.environment.ambient_energy = 0.25f;
        scene.environment.sun.direction = {0, 0, -1};
        scene.environment.sun.energy = 0.5f;
    }
    // The objects built on the window's context go first, in the reverse of the order SetUp made
    // them, while the window is still open.
    void TearDown() override {
        renderer.reset();
        target.reset();
        backend.reset();
    }
    // Draws the scene as it stands now and returns the pixels, so a test can change a node and
    // call it again. The target has to be bound before render(), which draws into whatever is
    // bound, and it is released before the read-back. Without a name no file is written.
    gfx::Image shot(const char* name = nullptr) {
        target->bind();
        renderer->render(scene, camera);
        target->unbind();
        gfx::Image img = target->read_pixels();
        if (name) {
            // The suffix keeps the GLES run from overwriting the picture of the desktop GL run.
            std::string file = std::string(name) + (GetParam() ? "_es.png" : ".png");
            gfx::save_png(img, std::filesystem::path(ZATRA_TEST_BINARY_DIR) / file);  // to look at
        }
        return img;
    }
    // The node belongs to the scene's root. The returned reference lets a test adjust it
    // afterwards, and it remains usable while further nodes are added.
    Node& add(MeshKind kind, Vec3 pos, Vec3 size, MaterialRef m) {
        Node& n = scene.root().add_child();
        n.position = pos;
        n.set_mesh(kind, size, std::move(m));
        return n;
    }

    // Declared first, so it is destroyed last: the scene below, with the textures its materials
    // hold, goes before the window does.
    std::unique_ptr<gfx::Window> window;
    std::unique_ptr<GlBackend3D> backend;
    std::unique_ptr<gfx::RenderTarget> target;
    std::unique_ptr<SceneRenderer> renderer;
    Scene scene;
    Camera camera;
};

TEST_P(Gl3dTest, ALitBoxShowsItsFaceInAmbientPlusDirectionalLightOnATransparentBackground) {
    auto clay = make_material(Color(0.6f, 0.3f, 0.15f), 0, 1);
    add(MeshKind::BOX, {0, 0, 0}, Vec3(1), clay);
    Node& turned = add(MeshKind::BOX, {0, 0, 0}, Vec3(0.6f), clay);
    turned.position = {0.9f, 0.9f, 0};
    turned.set_rotation_deg(0, 45);
    // Pixel (32, 32) falls on the big box's front face. With a light of 0.75, red is 0.6 * 0.75 *
    // 255 = 114.75, green 57.4 and blue 28.7, which round to the values expected next.
    const gfx::Image img = shot("gl3d_lit_box");
    // The face looks straight into the light: albedo times (0.25 + 0.5).
    expect_px(px(img, 32, 32), {115, 57, 29, 255}, "front face");
    expect_px(px(img, 2, 62), {0, 0, 0, 0}, "background stays transparent");
    // Turned by 45 degrees, its faces catch the light at cos 45.
    const float k = 0.25f + 0.5f * std::sqrt(0.5f);
    // Pixel (50, 14) lies just left of the small box's nearest vertical edge, which projects to
    // about x = 51, so it samples a single face.
    const Rgba side = px(img, 32 + 18, 32 - 18);
    // Here k is about 0.604, which gives 92, 46 and 23. The products start from the albedo in
    // 255ths: 153, 76.5 and 38.25.
    expect_px(side,
              {static_cast<int>(std::lround(153 * k)), static_cast<int>(std::lround(76.5f * k)),
               static_cast<int>(std::lround(38.25f * k)), 255},
              "a face at 45 degrees", 6);
    EXPECT_EQ(renderer->stats().draw_calls, 1) << "two boxes of one material, one instanced draw";
}

TEST_P(Gl3dTest, UnlitAndTranslucentSurfacesBlendPremultiplied) {
    // At depth 6 this quad covers about pixels 16 to 48 on both axes. The blue one in front starts
    // at the centre column and is taller, so the three samples see red alone, both, and blue
    // alone.
    add(MeshKind::QUAD, {0, 0, -1}, {2, 2, 1}, make_unlit(Color(1, 0, 0)));
    add(MeshKind::QUAD, {0.75f, 0, 0}, {1.5f, 3, 1}, make_unlit(Color(0, 0, 1, 0.5f), true));
    const gfx::Image img = shot("gl3d_blend");
    expect_px(px(img, 24, 32), {255, 0, 0, 255}, "opaque unlit red");
    // Half of the red remains and half a blue is added: 0.5 * 255 = 128 each. Alpha is 0.5 + 1 *
    // 0.5 = 1, so the result is opaque.
    expect_px(px(img, 40, 32), {128, 0, 128, 255}, "half blue over red");
    // With nothing behind it, blue is stored already multiplied by its alpha, so both read 128
    // rather than 255 and 128.
    expect_px(px(img, 40, 8), {0, 0, 128, 128}, "half blue over nothing keeps its alpha");
}

TEST_P(Gl3dTest, EmissionAndANodesGlowAddLight) {
    // With no ambient light, no sun and black base colours, any colour in the picture must come
    // from emission.
    scene.environment.ambient_energy = 0;
    scene.environment.sun.enabled = false;
    auto green = make_material(Color(0, 0, 0));
    green->emission = Color(0, 1, 0);
    green->emission_energy = 1;
    add(MeshKind::BOX, {-0.7f, 0, 0}, Vec3(1), green);
    auto red = make_material(Color(0, 0, 0));
    red->emission = Color(1, 0, 0);
    // This material sets an emission colour but no energy of its own, so the expected red of 128
    // comes from the node's glow: 0.5 * 255.
    add(MeshKind::BOX, {0.7f, 0, 0}, Vec3(1), red).glow = 0.5f;
    const gfx::Image img = shot("gl3d_emission");
    expect_px(px(img, 32 - 14, 32), {0, 255, 0, 255}, "emission");
    expect_px(px(img, 32 + 14, 32), {128, 0, 0, 255}, "glow of the node");
}

TEST_P(Gl3dTest, TextQuadsShowTheirLettersAndOverEverythingTextShowsThroughABox) {
    gfx::FontRef font = gfx::Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    ASSERT_TRUE(font);
    Node& label = scene.root().add_child();
    label.position = {0, 0, 0};
    TextPart& t = label.set_text("HH", font, 64, 0.03f);
    t.color = Color(1, 1, 1);
    t.outline_px = 6;
    t.outline_color = Color(1, 0, 0);
    // The predicate's bool is added as 0 or 1, so the sum is the number of matching pixels in the
    // whole target.
    auto count = [](const gfx::Image& img, auto pred) {
        int n = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) n += pred(px(img, x, y));
        return n;
    };
    // High limits on every channel leave out the red outline and the blended pixels along the
    // letters' edges.
    auto white = [](Rgba c) { return c.r > 230 && c.g > 230 && c.b > 230 && c.a > 230; };
    auto red = [](Rgba c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    gfx::Image img = shot("gl3d_text");
    EXPECT_GT(count(img, white), 150) << "the letters";
    EXPECT_GT(count(img, red), 60) << "their outline";
    // A box in front hides depth-tested text but not text drawn over everything.
    add(MeshKind::BOX, {0, 0, 1}, {3, 3, 0.2f}, make_unlit(Color(0, 0, 1)));
    // The box's near face is 3 units wide at depth 3.9, where the view spans only about 2.5, so it
    // covers the entire picture and not one white pixel may remain.
    img = shot();
    EXPECT_EQ(count(img, white), 0);
    // Only this flag changes, and the count must pass the same limit as before the box was added.
    // The reference t still points at the label's text after the scene grew.
    t.over_everything = true;
    img = shot();
    EXPECT_GT(count(img, white), 150);
}

TEST_P(Gl3dTest, PicturesShowTheRightWayUpAndCustomProgramsDrawWithTheirUniforms) {
    gfx::Image four(2, 2);
    // Image coordinates are (column, row) with row 0 at the top. Four different colours make a
    // flip or a swap of axes show up.
    four.at(0, 0) = Color(1, 0, 0).packed();
    four.at(1, 0) = Color(0, 1, 0).packed();
    four.at(0, 1) = Color(0, 0, 1).packed();
    four.at(1, 1) = Color(1, 1, 1).packed();
    auto pic = make_picture_material(std::make_shared<gfx::Texture>(std::move(four), false));
    // A quad filling the view at depth 5 (its half height there is 5 tan 18).
    const float h = 2 * 5 * std::tan(glm::radians(18.f));
    // The quad is about 3.25 units wide and just fills the view, so each texel covers 32 x 32
    // pixels and the samples at 8 and 56 lie well inside one colour.
    add(MeshKind::QUAD, {0, 0, 0}, {h, h, 1}, pic).mesh->billboard = true;
    gfx::Image img = shot("gl3d_picture");
    expect_px(px(img, 8, 8), {255, 0, 0, 255}, "top left");
    expect_px(px(img, 56, 8), {0, 255, 0, 255}, "top right");
    expect_px(px(img, 8, 56), {0, 0, 255, 255}, "bottom left");
    // The rectangle starts at u = 1 and runs a width of -1, so the left edge now samples the right
    // column and the top left turns green.
    scene.root().children().front()->mesh->uv_rect = {1, 0, -1, 1};
    img = shot();
    expect_px(px(img, 8, 8), {0, 255, 0, 255}, "mirrored by a negative width");

    std::string log;
    ASSERT_TRUE(backend->add_program("paint", "",
                                     "uniform vec4 u_paint;\nout vec4 frag;\nvoid main() { frag = u_paint; }\n", &log))
        << log;
    // A program that fails to compile is reported by the return value, and the log must name it.
    // The name is used again below as a material's shader.
    EXPECT_FALSE(backend->add_program("broken", "", "void main() { nonsense; }", &log));
    EXPECT_NE(log.find("broken"), std::string::npos) << log;
    // The picture quad has to leave the scene, because it fills the view and would cover the boxes
    // that come next.
    scene.root().take_child(*scene.root().children().front());
    auto paint = make_material(Color(1, 1, 1));
    paint->shader = "paint";
    // The key must match the uniform's name in the GLSL source, as it does for u_mask below.
    paint->uniforms["u_paint"] = Vec4(1, 0, 1, 1);
    add(MeshKind::BOX, {-0.7f, 0, 0}, Vec3(1), paint);
    // A program of its own sees its pictures, the instance's own values and the standard
    // texture coordinates.
    gfx::Image halves(2, 1);
    halves.at(0, 0) = Color(1, 1, 1).packed();
    halves.at(1, 0) = Color(0, 0, 0).packed();
    ASSERT_TRUE(
        backend->add_program("masked", "",
                             "in vec2 v_local_uv;\nin vec4 v_custom0;\nuniform sampler2D u_mask;\nout vec4 frag;\n"
                             "void main() { frag = vec4(texture(u_mask, v_local_uv).rgb * v_custom0.rgb, 1.0); }\n",
                             &log))
        << log;
    auto masked = make_material(Color(1, 1, 1));
    masked->shader = "masked";
    // The same map takes textures as well as vectors, here for a sampler2D.
    masked->uniforms["u_mask"] = std::make_shared<gfx::Texture>(std::move(halves), false);
    Node& m = add(MeshKind::QUAD, {0, -1.1f, 1}, {1.5f, 0.6f, 1}, masked);
    // Custom values belong to the node's mesh, not to the shared material. The shader multiplies
    // the mask by this cyan: white gives (0, 255, 255) and black stays black.
    m.mesh->custom[0] = Vec4(0, 1, 1, 1);
    img = shot("gl3d_custom");
    // The quad is at depth 4, so its pixels come from the camera rather than from the scale at
    // depth 5. The two points lie near the middle of the mask's halves, at about (23, 59) and (40,
    // 59).
    const auto below = camera.project({-0.35f, -1.1f, 1})->px, below_right = camera.project({0.35f, -1.1f, 1})->px;
    expect_px(px(img, static_cast<int>(below.x), static_cast<int>(below.y)), {0, 255, 255, 255}, "mask's white half");
    expect_px(px(img, static_cast<int>(below_right.x), static_cast<int>(below_right.y)), {0, 0, 0, 255},
              "mask's black half");
    scene.root().take_child(m);

    // Programs that are missing, broken or badly named draw as the standard material.
    for (const char* name : {"no_such_program", "broken", "../quad"}) {
        auto plain = make_unlit(Color(1, 1, 0));
        plain->shader = name;
        add(MeshKind::BOX, {0.7f, 0, 0}, Vec3(1), plain);
        img = shot();
        // The magenta box is checked in each round, so a fallback that disturbed a working
        // program's state would be noticed.
        expect_px(px(img, 32 - 14, 32), {255, 0, 255, 255}, "the custom program");
        expect_px(px(img, 32 + 14, 32), {255, 255, 0, 255}, name);
        // Removes the box just added. Left in place, it would already show yellow where the next
        // name has to prove itself.
        scene.root().take_child(*scene.root().children().back());
    }
}

TEST_P(Gl3dTest, AnEmptySceneClearsToTransparentAndAZeroViewDrawsNothing) {
    gfx::Image img = shot();
    // Steps of 9 from 0 to 63 sample an 8 x 8 grid that includes all four corners.
    for (int y = 0; y < SIZE; y += 9)
        for (int x = 0; x < SIZE; x += 9) expect_px(px(img, x, y), {0, 0, 0, 0}, "cleared");
    add(MeshKind::BOX, {0, 0, 0}, Vec3(1), make_unlit(Color(1, 1, 1)));
    camera.set_viewport({0, 0});
    target->bind();
    // The target is filled with green first, so the later check fails if render() draws or even
    // clears when the viewport is empty.
    target->clear(Color(0, 1, 0, 1));
    EXPECT_EQ(renderer->render(scene, camera).draw_calls, 0);
    target->unbind();
    expect_px(px(target->read_pixels(), 32, 32), {0, 255, 0, 255}, "untouched");
}

TEST_P(Gl3dTest, APictureDrawnIntoATargetShowsUprightOnAQuad) {
    // A card face: drawn by the 2D layer into a target, then shown on a 3D quad.
    auto face = gfx::RenderTarget::create(30, 42);
    ASSERT_TRUE(face);
    gfx::GlRenderer& r = window->renderer();
    // Between begin_target() and end_target() the 2D layer draws into the face instead of the
    // window. The face must be finished before a material samples it.
    r.begin_target(*face);
    r.draw_rect({{0, 0}, {30, 21}}, Color(1, 0, 0));
    r.draw_rect({{0, 21}, {30, 21}}, Color(0, 0, 1));
    r.end_target();
    // The square quad stretches the 30 x 42 face, which does no harm since only top and bottom are
    // compared.
    const float h = 2 * 5 * std::tan(glm::radians(18.f));
    add(MeshKind::QUAD, {0, 0, 0}, {h, h, 1}, make_picture_material(face->texture()));
    const gfx::Image img = shot("gl3d_card_face");
    expect_px(px(img, 32, 8), {255, 0, 0, 255}, "top of the face at the top");
    expect_px(px(img, 32, 56), {0, 0, 255, 255}, "bottom at the bottom");
}

TEST_P(Gl3dTest, AViewportWidgetShowsTheSceneAndItsTapsPickWhatTheyShow) {
    auto view_target = gfx::RenderTarget::create(100, 50, {.depth = true, .samples = 2});
    ASSERT_TRUE(view_target);
    Camera cam;
    // This camera's viewport has the size of view_target, not of the fixture's target, because
    // both picking and projection work in that target's pixels.
    cam.set_viewport({100, 50});
    cam.position = {0, 0, 5};
    for (float x : {-1.f, 1.f}) {
        Node& box = add(MeshKind::BOX, {x, 0, 0}, Vec3(1), make_unlit(x < 0 ? Color(0, 1, 0) : Color(1, 0, 0)));
        // The hit box has the size of the drawn box, so what can be tapped is what can be seen.
        // Its kind is what the tap handler records.
        box.set_hit_box(Vec3(1), x < 0 ? "left" : "right");
    }
    Scheduler sched;
    gfx::UiRoot ui(sched, window.get());
    auto* view = ui.root().add<gfx::ViewportWidget>(view_target->texture());
    view->set_rect({{100, 200}, {400, 200}});  // four design units per target pixel
    std::vector<std::string> picked;
    // The widget passes the position in target pixels, which is what pick() takes along with cam.
    // Events other than a press return false, so one tap adds one entry.
    view->on_pointer = [&](const gfx::InputEvent& e, Vec2 at) {
        if (e.type != gfx::EventType::PRESS) return false;
        const auto hit = scene.pick(cam, at);
        picked.push_back(hit ? hit->box().kind : "nothing");
        return true;
    };
    // Renders the scene into its own target in the middle of the 2D frame, before the widget shows
    // the texture. The rectangle drawn after ui.render() checks that 2D drawing still works
    // afterwards.
    view->before_draw = [&](gfx::Renderer&) { renderer->render_to(*view_target, scene, cam); };
    ui.update();
    gfx::GlRenderer& r = window->renderer();
    r.begin_frame(window->width_px(), window->height_px(), window->design_to_px(), window->canvas_origin_px());
    r.clear(Color(0, 0, 0));
    r.draw_rect({{0, 0}, {1080, 100}}, Color(1, 1, 1));  // 2D before the scene
    ui.render(r);
    r.draw_rect({{0, 900}, {1080, 100}}, Color(0, 0, 1));  // and after it
    r.end_frame();
    const gfx::Image img = r.read_pixels();
    gfx::save_png(img,
                  std::filesystem::path(ZATRA_TEST_BINARY_DIR) / (GetParam() ? "gl3d_view_es.png" : "gl3d_view.png"));

    const float k = window->design_to_px();
    // Goes from the world to a target pixel, then by 4 and the widget's corner to design units,
    // then by k to window pixels. The left box's front centre is at target pixel (32.9, 25), which
    // is about (232, 300) in design units.
    auto screen_px = [&](Vec3 world) {
        const Vec2 at = cam.project(world)->px;
        return (Vec2(100, 200) + at * 4.f) * k;
    };
    const Vec2 left = screen_px({-1, 0, 0.5f}), right = screen_px({1, 0, 0.5f});
    expect_px(px(img, static_cast<int>(left.x), static_cast<int>(left.y)), {0, 255, 0, 255}, "left box");
    expect_px(px(img, static_cast<int>(right.x), static_cast<int>(right.y)), {255, 0, 0, 255}, "right box");
    // Design point (200, 210) is target pixel (25, 2.5), inside the widget but above both boxes,
    // so the black of the frame's clear must show.
    expect_px(px(img, static_cast<int>(150 * k + 50 * k), static_cast<int>(210 * k)), {0, 0, 0, 255},
              "the scene's transparent background shows what lies behind");
    expect_px(px(img, 10, 20), {255, 255, 255, 255}, "2D drawn before");
    expect_px(px(img, 10, static_cast<int>(950 * k)), {0, 0, 255, 255}, "2D drawn after");

    // Taps are given in design units, so the factor k is taken out again.
    ui.tap(left / k);
    ui.tap(right / k);
    // Target pixel (50, 5) lies between the boxes and above them, but still inside the widget, so
    // the handler runs and records a miss.
    ui.tap((Vec2(100, 200) + Vec2(50, 5) * 4.f));
    EXPECT_EQ(picked, (std::vector<std::string>{"left", "right", "nothing"}));
}

// The generator turns the parameter into a readable suffix: false becomes GL33 and true GLES3.
INSTANTIATE_TEST_SUITE_P(Dialects, Gl3dTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GLES3" : "GL33"; });

}  // namespace
}  // namespace zatra::gfx3d
