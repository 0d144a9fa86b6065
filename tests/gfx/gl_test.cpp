// Real drawing on Mesa through SDL's offscreen driver: draw, read the pixels back and look
// at them. Skipped, with the reason, where no GL context can be made.
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/shader_program.hpp"
#include "engine/gfx/viewport.hpp"
#include "engine/gfx/widgets.hpp"
#include "gfx_test_util.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zatra::gfx::test {
namespace {

// Mesa's software driver keeps a few small blocks of every context, and of the program
// variant it compiles at the first draw, until the process ends (a bare SDL program that
// only makes a context shows it too). The leak checker looks away while the window opens
// and draws once; everything after that is checked.
struct DriverWork {
#if defined(__SANITIZE_ADDRESS__)
    // Allocations made by this thread between the two calls are left out of the leak report. The
    // calls are counted and must pair up, which the constructor and destructor ensure however the
    // scope is left.
    DriverWork() { __lsan_disable(); }
    ~DriverWork() { __lsan_enable(); }
#endif
};

struct Rgb {
    int r, g, b;
};
// Pixels are stored row by row, with red in the lowest byte, then green, then blue: 0xFF0000FF
// reads as {255, 0, 0}. The top byte is alpha, which alpha_at reads.
Rgb px(const Image& img, int x, int y) {
    const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
}
// The default tolerance of 12 in 255 leaves room for filtering and rounding. Tests that check
// exact blending pass 1 or 2 instead.
void expect_near(Rgb got, Rgb want, const char* what, int tol = 12) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

// Desktop GL (core profile) and OpenGL ES 3.0, the dialect phones run.
class GlTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs once before the suite's first window, because SDL reads the variable when its video
    // part starts.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void SetUp() override {
        WindowOptions o;
        o.hidden = true;
        o.gles_only = GetParam();
        // One dialect gets a real icon and the other a path with no picture behind it, so opening
        // a window is tried both ways.
        o.icon = resource_path(GetParam() ? "art/ui/app_icon.png" : "art/ui/no_such_icon.png");
        std::string err;
        {
            // Lives only to the end of this block, so leak checking is on again before the test
            // body runs. Without the address sanitizer the struct is empty, hence the attribute.
            [[maybe_unused]] DriverWork driver;
            window = Window::open(o, err);
            if (window) {
                GlRenderer& r = window->renderer();
                r.begin_frame(window->width_px(), window->height_px(), 1);
                r.draw_rect({{0, 0}, {1, 1}}, Color());
                r.end_frame();
            }
        }
        // A skip inside SetUp also keeps the test body from running, so the tests can use window
        // without checking it.
        if (!window)
            GTEST_SKIP() << "no " << (GetParam() ? "GLES" : "GL")
                         << " context under SDL_VIDEODRIVER=offscreen: " << err;
        EXPECT_EQ(window->gles(), GetParam());
        std::printf("GL: %s (%s)\n", window->gl_description().c_str(), window->gles() ? "ES" : "core");
    }
    std::unique_ptr<Window> window;
};

TEST_P(GlTest, DrawsBoxesClipsPicturesAndTextAndReadsThemBack) {
    ASSERT_EQ(window->width_px(), 540);
    ASSERT_EQ(window->height_px(), 960);
    GlRenderer& r = window->renderer();
    // The canvas is 1080 units wide and the window 540 pixels, so every design coordinate below is
    // halved when the pixels are read.
    ASSERT_FLOAT_EQ(window->design_to_px(), 0.5f);
    r.begin_frame(540, 960, window->design_to_px(), window->canvas_origin_px());
    r.clear(Color(0, 0, 0));
    r.draw_rect({{0, 0}, {200, 200}}, Color(1, 0, 0));

    // In pixels the box runs from (200, 0) to (400, 200), with a border 10 wide and corners of
    // radius 40.
    StyleBox box;
    box.bg = Color(0, 0, 1);
    box.border = Color(1, 1, 0);
    box.border_width = 20;
    box.radius = 80;
    r.draw_box({{400, 0}, {400, 400}}, box);

    // The clip covers pixels x 0 to 50 and y 300 to 350, while the rectangle drawn through it is
    // far larger. That is why (25, 325) turns green and (75, 325) stays black.
    r.push_clip({{0, 600}, {100, 100}});
    r.draw_rect({{0, 500}, {1080, 400}}, Color(0, 1, 0));
    r.pop_clip();

    Image img(2, 2);
    img.at(0, 0) = Color(1, 0, 0).packed();
    img.at(1, 0) = Color(0, 1, 0).packed();
    img.at(0, 1) = Color(0, 0, 1).packed();
    img.at(1, 1) = Color(1, 1, 1).packed();
    // Two texels stretch over 100 pixels, so each fills about 50. The probes at offsets 25 and 75
    // hit the texel centres, where filtering mixes in no neighbour.
    r.draw_texture(std::make_shared<Texture>(std::move(img), false), {{0, 1000}, {200, 200}}, {}, Color());
    // A second picture in the same batch, in the second slot, with mipmaps.
    r.draw_texture(std::make_shared<Texture>(Image(64, 64, Color(1, 0, 1))), {{800, 1000}, {200, 200}}, {}, Color());

    FontRef font = game_font();
    ASSERT_TRUE(font);
    const TextLayout t = layout_text({TextRun{U"H", font.get(), 300, Color(), HAlign::LEFT}}, -1);
    r.draw_text(t, {600, 1200}, Color(1, 1, 1), 12, Color(1, 0, 0));
    r.end_frame();
    const Image shot = r.read_pixels();
    save_png(shot, std::filesystem::path(ZATRA_TEST_BINARY_DIR) /
                       (GetParam() ? "gl_test_shapes_es.png" : "gl_test_shapes.png"));  // to look at
    EXPECT_EQ(r.stats().draw_calls, 1) << "shapes, text and both pictures in one call";

    expect_near(px(shot, 50, 50), {255, 0, 0}, "red square");
    expect_near(px(shot, 150, 50), {0, 0, 0}, "beside it");
    expect_near(px(shot, 300, 100), {0, 0, 255}, "box fill");
    // The box starts at x = 200, so this point lies 3 pixels inside the 10 pixel border.
    expect_near(px(shot, 203, 100), {255, 255, 0}, "box border");
    // The corner's arc is centred on (240, 40). This point is about 54 pixels from it, beyond the
    // radius of 40, so the background shows.
    expect_near(px(shot, 202, 2), {0, 0, 0}, "rounded corner left empty");
    expect_near(px(shot, 25, 325), {0, 255, 0}, "inside the clip");
    expect_near(px(shot, 75, 325), {0, 0, 0}, "outside the clip");
    expect_near(px(shot, 25, 525), {255, 0, 0}, "picture, top left texel");
    expect_near(px(shot, 75, 525), {0, 255, 0}, "picture, top right texel");
    expect_near(px(shot, 25, 575), {0, 0, 255}, "picture, bottom left texel");
    expect_near(px(shot, 450, 550), {255, 0, 255}, "second picture");
    // The shape of the letter depends on the font, so pixels are counted over its area instead of
    // probed at fixed points. Blended edge pixels fall outside both limits and count for neither
    // colour.
    int white = 0, red = 0;
    for (int y = 600; y < 800; ++y)
        for (int x = 300; x < 480; ++x) {
            const Rgb c = px(shot, x, y);
            white += c.r > 240 && c.g > 240 && c.b > 240;
            red += c.r > 240 && c.g < 30 && c.b < 30;
        }
    EXPECT_GT(white, 1000) << "the letter";
    EXPECT_GT(red, 300) << "its outline";
}

TEST_P(GlTest, FrameLoopRendersTheTreeAndSavesAScreenshot) {
    Scheduler sched;
    UiRoot ui(sched, window.get());
    auto* bg = ui.root().add<Widget>();
    (void)bg;
    FrameLoop loop(*window, ui, sched);
    // With a fixed step the clock does not follow real time: two frames move it by exactly two
    // steps, which the check on now() relies on.
    loop.set_fixed_step(1.0 / 60);
    loop.set_clear_color(Color(0, 0, 1));
    loop.record_stats = true;
    const auto path = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / (GetParam() ? "gl_shot_es.png" : "gl_shot.png");
    // A picture left by an earlier run would make the exists check pass without a new one being
    // saved.
    std::filesystem::remove(path);
    loop.request_screenshot(path);
    EXPECT_TRUE(loop.frame());
    EXPECT_TRUE(loop.frame());
    EXPECT_TRUE(std::filesystem::exists(path)) << loop.last_screenshot_error();
    EXPECT_NEAR(sched.now(), 2.0 / 60, 1e-5);  // the clock counts whole microseconds
    EXPECT_EQ(loop.stats.cpu_ms.size(), 2u);
    EXPECT_NE(loop.stats.summary().find("draw calls"), std::string::npos);
    TextureRef back = load_texture(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 540);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so the local variable need not outlive the call. The
    // next frame picks it up.
    SDL_PushEvent(&quit);
    EXPECT_FALSE(loop.frame()) << "a quit request ends the loop";
}

// Records the pointer events that reach it.
struct Pointer : Widget {
    std::vector<InputEvent> seen;
    bool on_input(InputEvent& e) override {
        // Stores a copy, so the tests can look at the event after its delivery is over.
        seen.push_back(e);
        return true;
    }
};

// The defaults describe a real mouse's left button. The position is in window pixels, not canvas
// units.
SDL_Event mouse_button(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, from 0 to 1, so x = 0.25 lands at 270 on
// a canvas 1080 wide.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

TEST_P(GlTest, MouseAndTouchBecomeOnePointerInCanvasUnits) {
    Scheduler sched;
    UiRoot ui(sched, window.get());
    auto* p = ui.root().add<Pointer>();
    p->fill_parent();
    // Lays the tree out first, so that the pointer widget has its full size when the events
    // arrive.
    ui.update();
    Window& w = *window;

    // Window pixels are divided by the scale of 0.5, so (270, 480) becomes (540, 960).
    w.handle(mouse_button(SDL_MOUSEBUTTONDOWN, 270, 480), ui);
    w.handle(mouse_button(SDL_MOUSEBUTTONUP, 135, 240), ui);
    ASSERT_EQ(p->seen.size(), 2u);
    EXPECT_EQ(p->seen[0].type, EventType::PRESS);
    EXPECT_EQ(p->seen[0].touch, 0);
    EXPECT_EQ(p->seen[0].pos, Vec2(540, 960));
    EXPECT_EQ(p->seen[1].pos, Vec2(270, 480));

    // Copies of touches that SDL makes as mouse events, and other buttons, are dropped.
    w.handle(mouse_button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID), ui);
    w.handle(mouse_button(SDL_MOUSEBUTTONDOWN, 10, 10, 0, SDL_BUTTON_RIGHT), ui);
    EXPECT_EQ(p->seen.size(), 2u);

    // Fingers take the lowest free index and keep it while they are down.
    p->seen.clear();
    w.handle(finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f), ui);
    w.handle(finger(SDL_FINGERDOWN, 99, 0.75f, 0.5f), ui);
    // Finger 77 holds index 0 and finger 99 index 1. Lifting 77 frees index 0, which finger 55
    // then takes while 99 stays at 1.
    w.handle(finger(SDL_FINGERUP, 77, 0.25f, 0.5f), ui);
    w.handle(finger(SDL_FINGERDOWN, 55, 0.5f, 0.25f), ui);
    ASSERT_EQ(p->seen.size(), 4u);
    EXPECT_EQ(p->seen[0].touch, 0);
    EXPECT_EQ(p->seen[0].pos, Vec2(270, 960));
    EXPECT_EQ(p->seen[1].touch, 1);
    EXPECT_EQ(p->seen[1].pos, Vec2(810, 960));
    EXPECT_EQ(p->seen[3].touch, 0) << "the freed index is taken again";
    EXPECT_EQ(p->seen[3].pos, Vec2(540, 480));
    // Fingers 99 and 55 are still down; 77 and the mouse button were released.
    EXPECT_EQ(ui.touches_down(), 2);

    int escapes = 0;
    ui.unhandled_key.connect([&](int k, std::uint16_t) { escapes += k == SDLK_ESCAPE; });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    w.handle(key, ui);
    EXPECT_EQ(escapes, 1);

    EXPECT_TRUE(w.metrics().safe_area_px.empty()) << "a desktop window has no safe area";
    // Checked before the close event as well, so the second check proves that this event made the
    // change.
    EXPECT_FALSE(w.quit_requested());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    w.handle(close, ui);
    EXPECT_TRUE(w.quit_requested());
}

TEST_P(GlTest, AWideWindowShowsTheCanvasCentred) {
    window->set_window_size(960, 540);
    if (window->width_px() != 960) GTEST_SKIP() << "this video driver does not resize windows";
    EXPECT_EQ(UiRoot::canvas_for_window(960, 540), Vec2(1080, 1920));
    const float k = window->design_to_px();
    // Height is the tighter side here: 540 / 1920 gives 0.28125, which makes the canvas 303.75
    // pixels wide. The space left over is halved and rounded down, so the canvas starts at x =
    // 328.
    EXPECT_FLOAT_EQ(k, 540.f / 1920);
    EXPECT_FLOAT_EQ(window->canvas_origin_px().x, std::floor((960 - 1080 * k) / 2));
    Scheduler sched;
    UiRoot ui(sched, window.get());
    auto* p = ui.root().add<Pointer>();
    p->fill_parent();
    ui.update();
    window->handle(mouse_button(SDL_MOUSEBUTTONDOWN, 480, 270), ui);
    ASSERT_EQ(p->seen.size(), 1u);
    // The rounded origin shifts the result slightly: (480 - 328) / 0.28125 is about 540.4, hence
    // the wider tolerance for x. The y value has no such offset and comes out at 960.
    EXPECT_NEAR(p->seen[0].pos.x, 540, 2);
    EXPECT_NEAR(p->seen[0].pos.y, 960, 0.01);
}

// Alpha is the highest byte of a packed pixel, the one px leaves out.
int alpha_at(const Image& img, int x, int y) {
    return static_cast<int>(img.pixels[static_cast<std::size_t>(y) * img.width + x] >> 24);
}

TEST_P(GlTest, AHalfTransparentTargetOverWhiteShowsNoDarkFringe) {
    GlRenderer& r = window->renderer();
    struct Case {
        RenderTargetOptions opts;
        const char* what;
    };
    const Case cases[] = {{{}, "colour only"}, {{true, 1}, "with depth"}, {{true, 2}, "2x multisampled"}};
    for (const Case& c : cases) {
        std::string err;
        auto target = RenderTarget::create(64, 32, c.opts, &err);
        ASSERT_TRUE(target) << c.what << ": " << err;
        EXPECT_EQ(target->has_depth(), c.opts.depth) << c.what;
        EXPECT_EQ(target->samples(), c.opts.samples) << c.what;
        r.begin_frame(540, 960, 1);
        r.clear(Color(1, 1, 1));
        // Drawing goes to the target until end_target, after which the same frame goes on with the
        // screen, still white from the clear.
        r.begin_target(*target);
        r.draw_rect({{0, 0}, {32, 32}}, Color(1, 0, 0, 0.5f));  // left half: half-transparent red
        StyleBox round;
        round.bg = Color(0, 0, 1);
        round.radius = 12;
        r.draw_box({{36, 4}, {24, 24}}, round);  // right half: a disc with an anti-aliased rim
        r.end_target();
        const Image inside = target->read_pixels();
        // Drawn at the target's own size, so its pixel (x, y) lands on the screen at (100 + x, 100
        // + y).
        r.draw_texture(target->texture(), {{100, 100}, {64, 32}}, {}, Color());
        r.end_frame();
        const Image shot = r.read_pixels();

        // The target stores colour already multiplied by alpha, so red at 0.5 is kept as (128, 0,
        // 0) with alpha 128.
        expect_near(px(inside, 8, 8), {128, 0, 0}, c.what, 2);
        EXPECT_NEAR(alpha_at(inside, 8, 8), 128, 2) << c.what << ": kept premultiplied with its alpha";
        EXPECT_EQ(alpha_at(inside, 33, 2), 0) << c.what << ": the rest stays transparent";
        // Over white, the stored 128 red is added to half of the white behind it, giving 255,
        // while green and blue keep only that half, 128.
        expect_near(px(shot, 108, 108), {255, 128, 128}, c.what, 2);
        expect_near(px(shot, 100 + 34, 100 + 2), {255, 255, 255}, c.what, 1);
        // Across the disc's rim every pixel is a mix of blue and white: red and green stay
        // equal and blue stays full (a straight-alpha target darkens the rim).
        int rim = 0;
        // The disc spans x 136 to 160 on the screen. Starting at 136 leaves out the red square,
        // which ends at 132 and would break the test for equal red and green.
        for (int x = 136; x < 164; ++x)
            for (int y = 100; y < 132; ++y) {
                const Rgb p = px(shot, x, y);
                EXPECT_NEAR(p.b, 255, 2) << c.what << " at " << x << "," << y;
                EXPECT_NEAR(p.r, p.g, 2) << c.what << " at " << x << "," << y;
                rim += p.r > 10 && p.r < 245;
            }
        // Plain white and plain blue pass the checks above as well, so this makes sure that mixed
        // pixels were among them.
        EXPECT_GT(rim, 10) << c.what << ": the rim was looked at";
    }
}

TEST_P(GlTest, SceneTargetsTakeOneSampleOnlyOnASoftwareGl) {
    // glGetString needs a current context, which the window opened in SetUp provides.
    const bool software = software_renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(RenderTarget::scene_samples(4), software ? 1 : 4);
    // A request for no samples is raised to one.
    EXPECT_EQ(RenderTarget::scene_samples(0), 1);
}

TEST_P(GlTest, ATargetResizesAndOtherGlCodeCanDrawIntoIt) {
    auto target = RenderTarget::create(16, 16, {true, 2});
    ASSERT_TRUE(target);
    // Both the handle and the GL name are taken before the resize, to be compared with what the
    // target reports afterwards.
    const TextureRef handle = target->texture();
    const unsigned gl_name = target->gl_texture();
    EXPECT_EQ(target->samples(), 2);
    ASSERT_TRUE(target->resize(40, 20));
    EXPECT_EQ(target->gl_texture(), gl_name) << "GL code that keeps the name sees the new size";
    EXPECT_EQ(target->width(), 40);
    EXPECT_EQ(handle.get(), target->texture().get()) << "the batch's handle stays the same object";
    EXPECT_EQ(handle->size(), Vec2(40, 20));
    EXPECT_FALSE(target->resize(0, 20));
    EXPECT_EQ(target->width(), 40) << "a refused size keeps the old one";
    EXPECT_NE(target->gl_texture(), 0u);

    // Plain GL, as the 3D layer draws: bind, clear, unbind.
    target->bind();
    EXPECT_TRUE(target->bound());
    target->clear(Color(0, 1, 0, 1));
    target->unbind();
    const Image img = target->read_pixels();
    ASSERT_EQ(img.width, 40);
    // The last pixel of the 40 by 20 picture lies outside the old 16 by 16 area, so it is green
    // only if the clear reached the whole new size.
    expect_near(px(img, 39, 19), {0, 255, 0}, "cleared through its own framebuffer", 1);
}

// Top half red, bottom half blue, so a flipped picture shows.
void draw_two_halves(Renderer& r, RenderTarget& t) {
    r.begin_target(t);
    r.draw_rect({{0, 0}, {static_cast<float>(t.width()), t.height() * 0.5f}}, Color(1, 0, 0));
    r.draw_rect({{0, t.height() * 0.5f}, {static_cast<float>(t.width()), t.height() * 0.5f}}, Color(0, 0, 1));
    r.end_target();
}

TEST_P(GlTest, AViewportShowsItsTargetUprightAndTapsLandInTheTargetsPixels) {
    // Made before ui, so it is destroyed after the tree whose before_draw callback refers to it.
    auto target = RenderTarget::create(100, 50);
    ASSERT_TRUE(target);
    Scheduler sched;
    UiRoot ui(sched, window.get());
    auto* view = ui.root().add<ViewportWidget>(target->texture());
    view->set_rect({{100, 200}, {400, 200}});  // twice the target's size in design units
    std::vector<Vec2> taps;
    view->on_pointer = [&](const InputEvent& e, Vec2 at) {
        if (e.type == EventType::PRESS) taps.push_back(at);
        return true;
    };
    int draws_into = 0;
    // Fills the target while the tree is being rendered, before the widget shows it. The counter
    // proves that this happens once per render.
    view->before_draw = [&](Renderer& rr) {
        ++draws_into;
        draw_two_halves(rr, *target);
    };
    ui.update();
    GlRenderer& r = window->renderer();
    r.begin_frame(540, 960, window->design_to_px(), window->canvas_origin_px());
    r.clear(Color(0, 0, 0));
    ui.render(r);
    r.end_frame();
    const Image shot = r.read_pixels();
    EXPECT_EQ(draws_into, 1);
    // The widget covers pixels (50, 100) to (250, 200) at half scale.
    expect_near(px(shot, 150, 110), {255, 0, 0}, "top of the target at the top");
    expect_near(px(shot, 150, 190), {0, 0, 255}, "bottom at the bottom");
    expect_near(px(shot, 40, 150), {0, 0, 0}, "outside the widget");

    ui.tap({300, 250});
    ui.tap({100, 200});
    ASSERT_EQ(taps.size(), 2u);
    // The tap is 200 of 400 units across and 50 of 200 down. On a target of 100 by 50 pixels that
    // gives (50, 12.5).
    EXPECT_NEAR(taps[0].x, 50, 1e-3);
    EXPECT_NEAR(taps[0].y, 12.5, 1e-3);
    // The widget's own top left corner counts as inside and maps to the target's origin.
    EXPECT_EQ(taps[1], Vec2(0, 0));
}

TEST_P(GlTest, AWidgetSubtreeDrawnIntoATargetReadsBack) {
    // A card face: a panel with a coloured band and a word, never added to the screen.
    Widget face;
    face.set_rect({{500, 700}, {200, 100}});
    face.set_scale({3, 3});  // its own placement is left out
    auto* band = face.add<ColorRect>(Color(0, 1, 0));
    band->set_rect({{0, 0}, {200, 50}});
    auto* word = face.add<Label>(game_font(), "ABC", 40.f);
    word->set_rect({{10, 55}, {180, 45}});
    word->set_color(Color(1, 1, 1));
    // The face belongs to no UiRoot, so no frame update lays it out and it has to be done by hand
    // before drawing.
    face.layout_now();

    // The target is half the face's size in each direction, so the band of 50 units fills rows 0
    // to 24 and the word lies below them.
    auto target = RenderTarget::create(100, 50, {false, 2});
    ASSERT_TRUE(target);
    GlRenderer& r = window->renderer();
    r.begin_frame(540, 960, 1);
    r.clear(Color(0, 0, 0));
    r.draw_rect({{0, 0}, {10, 10}}, Color(1, 1, 0));
    render_widget_to_target(r, face, *target);
    // Queued after the detour into the target. The probe at (15, 5) falls in this square, so it
    // shows that drawing returned to the screen.
    r.draw_rect({{10, 0}, {10, 10}}, Color(1, 1, 0));
    r.end_frame();
    const Image img = target->read_pixels();
    expect_near(px(img, 50, 10), {0, 255, 0}, "the band over the top half", 1);
    EXPECT_EQ(alpha_at(img, 50, 10), 255);
    int letter = 0, clear = 0;
    // Starts at row 26, just past the band, so that only the word and the empty space around it
    // are counted.
    for (int y = 26; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            letter += alpha_at(img, x, y) > 200 && px(img, x, y).r > 200;
            clear += alpha_at(img, x, y) == 0;
        }
    EXPECT_GT(letter, 30) << "the word's letters";
    EXPECT_GT(clear, 500) << "and transparent around them";
    const Image shot = r.read_pixels();
    expect_near(px(shot, 15, 5), {255, 255, 0}, "the screen's batch goes on after the target");
}

TEST_P(GlTest, AQuadWithItsOwnProgramBreaksTheBatchOnlyThere) {
    auto vertex = read_shader_file("quad.vert");
    ASSERT_TRUE(vertex);
    // The same text is built for both dialects and names no GLSL version, so build, which is told
    // the dialect, has to supply what differs. The picture branch leaves out v_color, so the tint
    // acts on the left half only.
    const char* fragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform vec4 u_left;
uniform sampler2D u_pic;
uniform vec4 u_pic_uv;  // where the picture lies in what is bound
out vec4 frag;
void main() { frag = v_uv.x < 0.5 ? u_left * v_color : texture(u_pic, mix(u_pic_uv.xy, u_pic_uv.zw, v_uv)); }
)";
    std::string log;
    auto program = ShaderProgram::build(GetParam(), *vertex, fragment, &log);
    ASSERT_TRUE(program) << log;
    GlRenderer& r = window->renderer();
    r.begin_frame(540, 960, 1);
    r.clear(Color(0, 0, 0));
    r.draw_rect({{0, 0}, {100, 100}}, Color(1, 1, 1));
    r.draw_rect({{0, 100}, {100, 100}}, Color(1, 1, 1));
    r.push_clip({{200, 0}, {150, 100}});
    // The quad spans x 200 to 400 and changes from colour to picture at 300. The clip ends at 350,
    // so the probe at 370 stays black.
    r.draw_with_program(*program, {{200, 0}, {200, 100}},
                        Uniforms()
                            .set("u_left", Color(0, 1, 0))
                            .texture("u_pic", std::make_shared<Texture>(Image(4, 4, Color(1, 0, 1)))),
                        Color(1, 1, 1, 0.5f));
    r.pop_clip();
    r.draw_rect({{0, 200}, {100, 100}}, Color(1, 1, 1));
    r.end_frame();
    EXPECT_EQ(r.stats().draw_calls, 3) << "the boxes before, the program's quad, the box after";
    const Image shot = r.read_pixels();
    // Full green at half opacity over black gives 128.
    expect_near(px(shot, 250, 50), {0, 128, 0}, "uniform colour times the half-transparent tint", 2);
    expect_near(px(shot, 320, 50), {255, 0, 255}, "the program's picture");
    expect_near(px(shot, 370, 50), {0, 0, 0}, "clipped");
    expect_near(px(shot, 50, 250), {255, 255, 255}, "the batch after it");

    // The unknown name stands on the third line of this text, which is the number looked for in
    // the log.
    const char* broken = "out vec4 frag;\nvoid main() {\n  frag = vec4(nonsense);\n}\n";
    EXPECT_FALSE(ShaderProgram::build(GetParam(), *vertex, broken, &log, {}, "broken.frag"));
    EXPECT_NE(log.find("broken.frag (fragment) does not compile"), std::string::npos) << log;
    EXPECT_NE(log.find('3'), std::string::npos) << "the log names the file's line: " << log;
}

TEST_P(GlTest, SmallPicturesShareAnAtlasPageWithoutBleedingIntoEachOther) {
    GlRenderer& r = window->renderer();
    // Neighbours in the page, drawn shrunk (mipmapped) and in part (a region).
    const Color colours[] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 0)};
    std::vector<TextureRef> pics;
    for (Color c : colours) pics.push_back(std::make_shared<Texture>(Image(64, 64, c)));
    Image halves(64, 64, Color(1, 0, 1));
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 64; ++x) halves.at(x, y) = Color(0, 1, 1).packed();
    pics.push_back(std::make_shared<Texture>(std::move(halves)));
    // The renderer may already hold pictures, so the later counts are compared with this one.
    const int before = r.atlas_pictures();
    r.begin_frame(540, 960, 1);
    r.clear(Color(0, 0, 0));
    // Each picture of 64 texels shrinks to 8 pixels, so one pixel averages an 8 by 8 block.
    // Without room between neighbours in the page, that averaging would pull in their colours.
    for (int i = 0; i < 4; ++i) r.draw_texture(pics[i], {{i * 20.f, 0}, {8, 8}}, {}, Color());
    // The source region begins at row 32, right below the magenta half. Any magenta in the rows
    // near the top edge would mean that sampling had left the region.
    r.draw_texture(pics[4], {{0, 100}, {100, 50}}, {{0, 32}, {64, 32}}, Color());  // the lower half
    r.end_frame();
    EXPECT_EQ(r.atlas_pictures(), before + 5);
    EXPECT_EQ(r.stats().draw_calls, 1);
    const Image shot = r.read_pixels();
    for (int i = 0; i < 4; ++i) {
        const Color c = colours[i];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                expect_near(px(shot, i * 20 + x, y),
                            {static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255)},
                            "a shrunk picture keeps to its own texels", 1);
    }
    expect_near(px(shot, 50, 101), {0, 255, 255}, "the region's top edge", 1);
    expect_near(px(shot, 50, 148), {0, 255, 255}, "its bottom edge", 1);

    // Moved to a texture of its own for GL code outside the batch.
    ASSERT_TRUE(r.prepare(pics[0]));
    r.begin_frame(540, 960, 1);
    r.end_frame();
    // One picture fewer than before: pics[0] has left the page while the other four stay.
    EXPECT_EQ(r.atlas_pictures(), before + 4);
    r.begin_frame(540, 960, 1);
    // The same handle is drawn again after the move, so code that holds it need not know where the
    // picture lies.
    r.draw_texture(pics[0], {{0, 200}, {8, 8}}, {}, Color());
    r.end_frame();
    expect_near(px(r.read_pixels(), 4, 204), {255, 0, 0}, "drawn from its own texture");
}

// Runs every test twice, with false for desktop GL and true for OpenGL ES, and puts the dialect in
// the test's name.
INSTANTIATE_TEST_SUITE_P(Dialects, GlTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "GLES" : "Core"; });

}  // namespace
}  // namespace zatra::gfx::test
