// A card face drawn into render targets at the two sizes the 3D board uses, read back.
#include "../scenes/scene_fixture.hpp"
#include "data/skins.hpp"
#include "engine/gfx/gl_renderer.hpp"
#include "engine/gfx/window.hpp"
#include "ui/card_view.hpp"
#include "ui/ui_colors.hpp"

#include <SDL.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zatra::test {
namespace {

using namespace gfx;

class CardGlTest : public SceneTest {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void SetUp() override {
        WindowOptions o;
        o.hidden = true;
        std::string err;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        window = Window::open(o, err);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        if (!window) GTEST_SKIP() << "no GL context under SDL_VIDEODRIVER=offscreen: " << err;
    }
    std::unique_ptr<Window> window;
};

struct Rgba {
    int r, g, b, a;
};
Rgba at(const Image& img, int x, int y) {
    const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF),
            static_cast<int>(p >> 24)};
}

TEST_F(CardGlTest, AFaceFillsATargetAtBothSizes) {
    CardView face(*gs);
    face.setup_id("Mago", false, "classic");
    face.set_scale({0.4f, 0.4f});  // its place on screen is left out of the texture
    const Color frame = to_color(Skins::card_frame("classic"));
    for (auto [w, h] : {std::pair{CardView::TEXTURE_SMALL_W, CardView::TEXTURE_SMALL_H},
                        std::pair{CardView::TEXTURE_LARGE_W, CardView::TEXTURE_LARGE_H}}) {
        auto target = RenderTarget::create(w, h, {false, 2});
        ASSERT_TRUE(target);
        GlRenderer& r = window->renderer();
        // Mesa keeps a few small blocks of the program variant it compiles at the first draw
        // until the process ends; the leak checker looks away for the first size only.
        const bool first = w == CardView::TEXTURE_SMALL_W;
#if defined(__SANITIZE_ADDRESS__)
        if (first) __lsan_disable();
#endif
        r.begin_frame(window->width_px(), window->height_px(), 1);
        r.clear(Color(0, 0, 0));
        face.render_to(r, *target);
        r.end_frame();
#if defined(__SANITIZE_ADDRESS__)
        if (first) __lsan_enable();
#else
        (void)first;
#endif
        EXPECT_FLOAT_EQ(face.scale().x, 0.4f);
        const Image img = target->read_pixels();
        ASSERT_EQ(img.width, w);
        const float k = static_cast<float>(w) / 300.f;
        // The frame's border on the left edge, half way down.
        const Rgba border = at(img, static_cast<int>(3 * k), h / 2);
        EXPECT_NEAR(border.r, static_cast<int>(frame.r * 255), 16) << w;
        EXPECT_NEAR(border.g, static_cast<int>(frame.g * 255), 16) << w;
        EXPECT_EQ(border.a, 255) << w;
        // The rounded corner stays transparent.
        EXPECT_LT(at(img, 0, 0).a, 40) << w;
        // The art box holds the picture, not a blank: its pixels vary.
        int lo = 255, hi = 0;
        for (int y = static_cast<int>(90 * k); y < static_cast<int>(220 * k); y += 3)
            for (int x = static_cast<int>(40 * k); x < static_cast<int>(260 * k); x += 3) {
                const int v = at(img, x, y).g;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        EXPECT_GT(hi - lo, 60) << w;
    }
}

}  // namespace
}  // namespace zatra::test
