// The simple widgets: where a picture lands for each stretch mode, progress ratios, custom
// drawing, and particle bursts that free themselves.
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/widgets.hpp"
#include "gfx_test_util.hpp"

#include <fstream>

namespace zatra::gfx::test {
namespace {

TEST(TextureRectTest, StretchModesPlaceAndCropThePicture) {
    auto tex = std::make_shared<Texture>(Image(200, 100));
    // With a 200 by 100 picture in a 400 by 400 box, fitting scales by 2 and leaves 200 of height,
    // hence the offset of 100 when centred. Covering scales by 4, where a 100 by 100 part fills
    // the box, cut from x = (200 - 100) / 2 = 50.
    struct Case {
        Stretch mode;
        Rect dst, src;
    } cases[] = {
        {Stretch::SCALE, {{0, 0}, {400, 400}}, {{0, 0}, {200, 100}}},
        {Stretch::KEEP, {{0, 0}, {200, 100}}, {{0, 0}, {200, 100}}},
        {Stretch::KEEP_CENTERED, {{100, 150}, {200, 100}}, {{0, 0}, {200, 100}}},
        {Stretch::KEEP_ASPECT, {{0, 0}, {400, 200}}, {{0, 0}, {200, 100}}},
        {Stretch::KEEP_ASPECT_CENTERED, {{0, 100}, {400, 200}}, {{0, 0}, {200, 100}}},
        {Stretch::KEEP_ASPECT_COVERED, {{0, 0}, {400, 400}}, {{50, 0}, {100, 100}}},
    };
    for (const auto& c : cases) {
        TextureRect r(tex, c.mode);
        r.set_size({400, 400});
        Rect dst, src;
        r.placement(dst, src);
        EXPECT_EQ(dst, c.dst) << static_cast<int>(c.mode);
        EXPECT_EQ(src, c.src) << static_cast<int>(c.mode);
    }
    TextureRect sized(tex);
    // By default the picture sets no minimum, so a layout can shrink it freely.
    EXPECT_EQ(sized.min_size(), Vec2(0, 0));
    sized.set_use_texture_size(true);
    EXPECT_EQ(sized.min_size(), Vec2(200, 100));
}

TEST(PictureTest, LoadsGamePicturesAndRefusesMissingOrBrokenFiles) {
    const auto dir = std::filesystem::path(ZATRA_TEST_BINARY_DIR);
    // Starts like a PNG but goes on as plain text, so a look at the first bytes is not enough to
    // refuse it.
    std::ofstream(dir / "broken.png") << "\x89PNG this is not a picture";
    EXPECT_FALSE(load_texture(dir / "broken.png"));
    EXPECT_FALSE(load_texture(dir / "missing.png"));
    EXPECT_FALSE(load_texture(dir)) << "a folder is no picture";
    EXPECT_FALSE(Font::load(dir / "broken.png")) << "nor a font";
    Image img(3, 2, Color(1, 0, 0));
    img.at(2, 1) = Color(0, 0, 1, 0.5f).packed();
    ASSERT_TRUE(save_png(img, dir / "small.png"));
    TextureRef back = load_texture(dir / "small.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Vec2(3, 2));
    // Pixels are stored row by row: x 2, y 1 in a picture 3 wide is 1 * 3 + 2 = 5. The half-clear
    // blue must come back exactly as it was saved.
    EXPECT_EQ(back->image().pixels[5], img.pixels[5]);
    EXPECT_EQ(back->image().pixels[0], Color(1, 0, 0).packed());
}

TEST(PictureTest, APictureReadAheadIsCheckedNowAndDecodedWhenAskedFor) {
    const auto dir = std::filesystem::path(ZATRA_TEST_BINARY_DIR);
    EXPECT_FALSE(load_texture_packed(dir / "broken.png"));
    EXPECT_FALSE(load_texture_packed(dir / "missing.png"));
    Image img(5, 3, Color(0, 0, 1));
    img.at(4, 2) = Color(1, 1, 0, 0.25f).packed();
    ASSERT_TRUE(save_png(img, dir / "ahead.png"));
    // Compared again after loading, to show that a packed picture adds no decoded pixels, although
    // its size is already known.
    const std::size_t before = Texture::held_bytes();
    TextureRef t = load_texture_packed(dir / "ahead.png");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Vec2(5, 3));
    EXPECT_FALSE(t->holds_pixels());
    EXPECT_EQ(Texture::held_bytes(), before);
    // The file's bytes came along: the picture decodes even with the file gone.
    std::filesystem::remove(dir / "ahead.png");
    EXPECT_EQ(t->image().pixels, img.pixels);
    // Dropping the pixels keeps the packed bytes, so the picture can be decoded a second time with
    // the file already removed.
    t->drop_pixels();
    EXPECT_EQ(t->copy_pixels().pixels, img.pixels);
}

TEST(PictureTest, APictureShownSmallIsScaledDownOnLoad) {
    const auto dir = std::filesystem::path(ZATRA_TEST_BINARY_DIR);
    // Four 2x2 blocks: red, green, blue, and one half red, half clear.
    Image img(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // In the last block the odd columns have alpha 0, so a 2x2 square there is half solid
            // and half clear.
            const Color block[] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 0, 0, x % 2 ? 0.f : 1.f)};
            img.at(x, y) = block[x / 2].packed();
        }
    ASSERT_TRUE(save_png(img, dir / "big.png"));
    // A limit of 0 means none. The shape is kept and the tighter limit wins: 4 by 4 allows half
    // the width, giving 4 by 2. A picture is not enlarged to reach a limit, and no side falls
    // below 1, although 8 by 4 at an eighth would be half a texel high.
    struct Case {
        int max_w, max_h, w, h;
    } cases[] = {{0, 0, 8, 4}, {4, 0, 4, 2}, {0, 2, 4, 2}, {100, 100, 8, 4}, {4, 4, 4, 2}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        TextureRef t = load_texture(dir / "big.png", c.max_w, c.max_h);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->size(), Vec2(c.w, c.h)) << c.max_w << "x" << c.max_h;
    }
    const Image half = load_texture(dir / "big.png", 4, 2)->image();
    ASSERT_EQ(half.width, 4);
    EXPECT_EQ(half.at(0, 0), Color(1, 0, 0).packed());
    EXPECT_EQ(half.at(1, 1), Color(0, 1, 0).packed());
    EXPECT_EQ(half.at(2, 0), Color(0, 0, 1).packed());
    // The clear texels lend no colour: still red, at half cover.
    EXPECT_EQ(half.at(3, 0) & 0xFFFFFFu, Color(1, 0, 0).packed() & 0xFFFFFFu);
    // Alpha is the top byte. The mean of 255 and 0 is 127.5, so either rounding passes.
    EXPECT_NEAR(static_cast<int>(half.at(3, 0) >> 24), 128, 1);
}

TEST(GradientTest, RadialAndRingTexturesFollowTheirStops) {
    TextureRef radial = radial_gradient(Color(1, 1, 1), Color(0, 0, 0), 64);
    // The row length is fixed at 64, so this works just for textures that wide, as the three here
    // are.
    auto at = [](const TextureRef& t, int x, int y) { return t->image().pixels[static_cast<std::size_t>(y) * 64 + x]; };
    // Texel centres: the middle texel is 0.02 out, the last one of a row 0.98.
    EXPECT_GT(at(radial, 32, 32) & 0xFF, 245u) << "white at the centre";
    EXPECT_LT(at(radial, 63, 32) & 0xFF, 6u) << "black at the middle of the edge";
    // A corner lies further out than 1, where the colour of the last stop goes on.
    EXPECT_EQ(at(radial, 0, 0) & 0xFF, 0u) << "and beyond, in the corners";
    const Color ring_c(0.2f, 0.9f, 0.5f);
    // The stops share one colour and differ in alpha alone, so the ring fades without changing
    // hue.
    TextureRef ring = radial_gradient_stops(
        {{0, ring_c.with_alpha(0)}, {0.62f, ring_c.with_alpha(0)}, {0.8f, ring_c}, {0.98f, ring_c.with_alpha(0)}}, 64);
    EXPECT_EQ(at(ring, 32, 32) >> 24, 0u);
    // The texel centre is 25.5 / 32 = 0.797 out, just short of the peak, so the alpha is near 251
    // and not quite full.
    EXPECT_GT(at(ring, 32 + 25, 32) >> 24, 240u);  // 0.8 of the half size out
    EXPECT_EQ(at(ring, 63, 32) >> 24, 0u);
    TextureRef linear = linear_gradient({{0, Color(0, 0, 0)}, {1, Color(1, 1, 1)}}, 64, 8);
    EXPECT_LT(at(linear, 0, 0) & 0xFF, 5u);
    EXPECT_GT(at(linear, 63, 0) & 0xFF, 250u);
}

TEST(ProgressBarTest, RatioIsClampedAndAnEmptyRangeIsZero) {
    ProgressBar bar(nullptr, nullptr);
    struct Case {
        double min, max, value, ratio;
    } cases[] = {{0, 100, 25, 0.25}, {0, 100, 150, 1}, {0, 100, -5, 0}, {10, 20, 15, 0.5}, {5, 5, 5, 0}, {9, 1, 5, 0}};
    for (auto c : cases) {
        bar.set_range(c.min, c.max);
        bar.set_value(c.value);
        EXPECT_DOUBLE_EQ(bar.ratio(), c.ratio);
    }
}

TEST(CustomDrawTest, DrawsInItsOwnCoordinates) {
    Tree t;
    int calls = 0;
    Vec2 seen{0, 0};
    auto* c = t.root().add<CustomDraw>([&](Renderer& r, const Widget& w) {
        ++calls;
        seen = w.size();
        // Drawn from (0, 0) although the widget sits at (10, 10): the position is applied before
        // the callback runs, and the callback needs just the size.
        r.draw_line({0, 0}, w.size(), 4, Color());
    });
    c->set_rect({{10, 10}, {300, 200}});
    t.ui.update();
    NullRenderer r;
    r.begin_frame(1080, 1920, 1);
    t.ui.render(r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, Vec2(300, 200));
    // A line counts as one quad.
    EXPECT_EQ(r.stats().quads, 1);
}

TEST(ParticleTest, ABurstFadesAndFreesItself) {
    Tree t;
    BurstParams p;
    p.count = 30;
    p.life = 0.5f;
    auto* burst = t.root().add<ParticleBurst>(t.sched, p, 7);
    // The particles exist as soon as the burst is made, before any frame.
    EXPECT_EQ(burst->alive(), 30);
    t.frame(0.1);
    NullRenderer r;
    r.begin_frame(1080, 1920, 1);
    t.ui.render(r);
    // After 0.1 of a life of 0.5 seconds, more than 20 of the 30 still have to be drawn.
    EXPECT_GT(r.stats().quads, 20);
    // The limit of 120 frames, two seconds, makes a burst that never ends fail the test and not
    // hang it. The burst pointer must not be used from here on, as the widget frees itself in this
    // loop.
    for (int i = 0; i < 120 && t.root().child_count() > 0; ++i) t.frame(1.0 / 60);
    EXPECT_EQ(t.root().child_count(), 0) << "gone once every particle has faded";
}

}  // namespace
}  // namespace zatra::gfx::test
