// Real drawing on Mesa through SDL's offscreen driver: draw, read the pixels back and look
// at them. Skipped, with the reason, where no GL context can be made.
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/label.hpp"
#include "gfx_test_util.hpp"

#include <SDL.h>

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
    DriverWork() { __lsan_disable(); }
    ~DriverWork() { __lsan_enable(); }
#endif
};

struct Rgb {
    int r, g, b;
};
Rgb px(const Image& img, int x, int y) {
    const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
}
void expect_near(Rgb got, Rgb want, const char* what, int tol = 12) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

// Desktop GL (core profile) and OpenGL ES 3.0, the dialect phones run.
class GlTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void SetUp() override {
        WindowOptions o;
        o.hidden = true;
        o.gles_only = GetParam();
        o.icon = resource_path(GetParam() ? "art/ui/app_icon.png" : "art/ui/no_such_icon.png");
        std::string err;
        {
            [[maybe_unused]] DriverWork driver;
            window = Window::open(o, err);
            if (window) {
                GlRenderer& r = window->renderer();
                r.begin_frame(window->width_px(), window->height_px(), 1);
                r.draw_rect({{0, 0}, {1, 1}}, Color());
                r.end_frame();
            }
        }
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
    ASSERT_FLOAT_EQ(window->design_to_px(), 0.5f);
    r.begin_frame(540, 960, window->design_to_px(), window->canvas_origin_px());
    r.clear(Color(0, 0, 0));
    r.draw_rect({{0, 0}, {200, 200}}, Color(1, 0, 0));

    StyleBox box;
    box.bg = Color(0, 0, 1);
    box.border = Color(1, 1, 0);
    box.border_width = 20;
    box.radius = 80;
    r.draw_box({{400, 0}, {400, 400}}, box);

    r.push_clip({{0, 600}, {100, 100}});
    r.draw_rect({{0, 500}, {1080, 400}}, Color(0, 1, 0));
    r.pop_clip();

    Image img(2, 2);
    img.at(0, 0) = Color(1, 0, 0).packed();
    img.at(1, 0) = Color(0, 1, 0).packed();
    img.at(0, 1) = Color(0, 0, 1).packed();
    img.at(1, 1) = Color(1, 1, 1).packed();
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
    expect_near(px(shot, 203, 100), {255, 255, 0}, "box border");
    expect_near(px(shot, 202, 2), {0, 0, 0}, "rounded corner left empty");
    expect_near(px(shot, 25, 325), {0, 255, 0}, "inside the clip");
    expect_near(px(shot, 75, 325), {0, 0, 0}, "outside the clip");
    expect_near(px(shot, 25, 525), {255, 0, 0}, "picture, top left texel");
    expect_near(px(shot, 75, 525), {0, 255, 0}, "picture, top right texel");
    expect_near(px(shot, 25, 575), {0, 0, 255}, "picture, bottom left texel");
    expect_near(px(shot, 450, 550), {255, 0, 255}, "second picture");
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
    loop.set_fixed_step(1.0 / 60);
    loop.set_clear_color(Color(0, 0, 1));
    loop.record_stats = true;
    const auto path = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / (GetParam() ? "gl_shot_es.png" : "gl_shot.png");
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
    SDL_PushEvent(&quit);
    EXPECT_FALSE(loop.frame()) << "a quit request ends the loop";
}

// Records the pointer events that reach it.
struct Pointer : Widget {
    std::vector<InputEvent> seen;
    bool on_input(InputEvent& e) override {
        seen.push_back(e);
        return true;
    }
};

SDL_Event mouse_button(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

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
    ui.update();
    Window& w = *window;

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
    w.handle(finger(SDL_FINGERUP, 77, 0.25f, 0.5f), ui);
    w.handle(finger(SDL_FINGERDOWN, 55, 0.5f, 0.25f), ui);
    ASSERT_EQ(p->seen.size(), 4u);
    EXPECT_EQ(p->seen[0].touch, 0);
    EXPECT_EQ(p->seen[0].pos, Vec2(270, 960));
    EXPECT_EQ(p->seen[1].touch, 1);
    EXPECT_EQ(p->seen[1].pos, Vec2(810, 960));
    EXPECT_EQ(p->seen[3].touch, 0) << "the freed index is taken again";
    EXPECT_EQ(p->seen[3].pos, Vec2(540, 480));
    EXPECT_EQ(ui.touches_down(), 2);

    int escapes = 0;
    ui.unhandled_key.connect([&](int k, std::uint16_t) { escapes += k == SDLK_ESCAPE; });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    w.handle(key, ui);
    EXPECT_EQ(escapes, 1);

    EXPECT_TRUE(w.metrics().safe_area_px.empty()) << "a desktop window has no safe area";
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
    EXPECT_FLOAT_EQ(k, 540.f / 1920);
    EXPECT_FLOAT_EQ(window->canvas_origin_px().x, std::floor((960 - 1080 * k) / 2));
    Scheduler sched;
    UiRoot ui(sched, window.get());
    auto* p = ui.root().add<Pointer>();
    p->fill_parent();
    ui.update();
    window->handle(mouse_button(SDL_MOUSEBUTTONDOWN, 480, 270), ui);
    ASSERT_EQ(p->seen.size(), 1u);
    EXPECT_NEAR(p->seen[0].pos.x, 540, 2);
    EXPECT_NEAR(p->seen[0].pos.y, 960, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Dialects, GlTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "GLES" : "Core"; });

}  // namespace
}  // namespace zatra::gfx::test
