/*
 * Covers two backdrops: the drifting lattice of card backs behind the menu, and the layer that
 * cross-fades between named pictures. The lattice functions are static and are checked as plain
 * arithmetic on a size and a time. The widget tests build the backdrops in a headless UI, move the
 * clock with frame() and read back textures, alpha and placement. Both backdrops must let touches
 * through.
 */
#include "data/skins.hpp"
#include "progression/profile_setup.hpp"
#include "scene_fixture.hpp"
#include "ui/background_layer.hpp"
#include "ui/menu_background.hpp"

namespace zatra::test {
namespace {

using namespace gfx;

// Is `p` (pattern frame) inside a lattice cell: a tile with half the gap around it?
bool covered(const std::vector<Rect>& tiles, Vec2 p) {
    // Tiles in a row are 150 wide and 196 apart, so growing each by half of the 46 between them
    // makes neighbours meet. The extra 0.01 absorbs float rounding along the seam.
    const float g = MenuBackground::GAP * 0.5f + 0.01f;
    for (const Rect& r : tiles)
        if (r.grown(g).contains(p)) return true;
    return false;
}

TEST(MenuBackgroundPattern, CoversTheWidgetAtAnySizeAndTime) {
    const Vec2 sizes[] = {{1080, 1920}, {1080, 2400}, {1920, 1080}, {300, 300}, {1080, 5000}};
    const double times[] = {0, 7.25, 1000.5, 123456.0};
    for (Vec2 size : sizes) {
        for (double t : times) {
            const auto tiles = MenuBackground::pattern(size, t);
            // Read from right to left: the translation moves the widget's centre to the origin,
            // then the inverse rotation undoes the tilt. The tiles are laid out around that
            // origin, so the point can be compared with them directly.
            const Affine to_pattern =
                Affine::rotation(MenuBackground::ANGLE).inverse() * Affine::translation(-size * 0.5f);
            for (float y = 0; y <= size.y; y += size.y / 40)
                for (float x = 0; x <= size.x; x += size.x / 24)
                    ASSERT_TRUE(covered(tiles, to_pattern.apply({x, y})))
                        << "size " << size.x << "x" << size.y << " t " << t << " at " << x << "," << y;
        }
    }
}

TEST(MenuBackgroundPattern, LatticeShape) {
    const Vec2 tile = MenuBackground::tile_size(), step = MenuBackground::step();
    EXPECT_FLOAT_EQ(tile.x, 150.f);
    EXPECT_NEAR(tile.y, 150.f * 470 / 323, 1e-3);
    EXPECT_FLOAT_EQ(step.x, 196.f);
    const Vec2 size{1080, 1920};
    const auto tiles = MenuBackground::pattern(size, 0);
    // Half the diagonal, about 1101 here, reaches the corners at any tilt, and the length of one
    // step is added as margin. Rows run from -rows to rows, hence the 2 * rows + 1 in the count.
    const float reach = glm::length(size) * 0.5f + glm::length(step);
    const int rows = static_cast<int>(reach / step.y) + 1, cols = static_cast<int>(reach / step.x) + 2;
    ASSERT_EQ(tiles.size(), static_cast<std::size_t>((2 * rows + 1) * (2 * cols + 1)));
    // Row r, column k sits at index (r + rows) * (2 cols + 1) + (k + cols); odd rows (negative
    // ones too) are shifted by half a step.
    auto at = [&](int r, int k) { return tiles[static_cast<std::size_t>((r + rows) * (2 * cols + 1) + (k + cols))]; };
    EXPECT_EQ(at(0, 0).pos, -tile * 0.5f);
    EXPECT_FLOAT_EQ(at(1, 0).pos.x - at(0, 0).pos.x, step.x / 2);
    // A negative odd row needs its own check: in C++ -1 % 2 is -1, so a test for a remainder of 1
    // would miss it.
    EXPECT_FLOAT_EQ(at(-1, 0).pos.x - at(0, 0).pos.x, step.x / 2);
    EXPECT_FLOAT_EQ(at(2, 0).pos.x, at(0, 0).pos.x);
    EXPECT_FLOAT_EQ(at(0, 1).pos.x - at(0, 0).pos.x, step.x);
    EXPECT_FLOAT_EQ(at(1, 0).pos.y - at(0, 0).pos.y, step.y);
}

TEST(MenuBackgroundPattern, DriftWrapsAndIsNeverNegative) {
    const Vec2 step = MenuBackground::step();
    struct Case {
        double t;
        Vec2 want;
    };
    // The drift is 9 across and 6 down per second. Across it wraps at two steps, 392: after 50
    // seconds 450 becomes 58. The negative time checks that the remainder is brought back into
    // range, as fmod would keep the minus sign.
    const Case cases[] = {
        {0, {0, 0}},
        {1, {9, 6}},
        {50, {450 - 2 * step.x, 300 - step.y}},
        {-1, {2 * step.x - 9, step.y - 6}},
    };
    for (const Case& c : cases) {
        const Vec2 s = MenuBackground::shift(c.t);
        EXPECT_NEAR(s.x, c.want.x, 1e-2) << c.t;
        EXPECT_NEAR(s.y, c.want.y, 1e-2) << c.t;
        EXPECT_GE(s.x, 0.f);
        EXPECT_GE(s.y, 0.f);
    }
}

class BackgroundsTest : public SceneTest {};

TEST_F(BackgroundsTest, MenuBackgroundLayersAndTime) {
    auto* bg = ui->root().add<MenuBackground>(theme(), gs->player_profile);
    ui->update();
    EXPECT_EQ(bg->size(), Vec2(1080, 1920));
    // Children are drawn in order: gradient, card lattice, vignette.
    ASSERT_EQ(bg->child_count(), 3);
    auto* grad = dynamic_cast<GradientRect*>(bg->child(0));
    ASSERT_NE(grad, nullptr);
    EXPECT_EQ(grad->from, MenuBackground::TOP);
    EXPECT_EQ(grad->to, MenuBackground::BOTTOM);
    EXPECT_NE(dynamic_cast<TextureRect*>(bg->child(2)), nullptr);  // the vignette on top
    EXPECT_EQ(bg->card_skin(), "classic");
    ASSERT_NE(bg->card_back(), nullptr);
    EXPECT_EQ(bg->card_back()->width(), 355);

    NullRenderer r;
    r.begin_frame(1080, 1920, 1);
    ui->render(r);
    const auto tiles = MenuBackground::pattern(bg->size(), 0).size();
    // One quad for each tile plus one each for the gradient and the vignette, so tiles outside the
    // widget are drawn too.
    EXPECT_EQ(static_cast<std::size_t>(r.stats().quads), tiles + 2);

    frame(0.5);
    frame(1.0);
    EXPECT_NEAR(bg->elapsed(), 1.5, 1e-9);
    // Touches go through to what lies beneath.
    EXPECT_EQ(ui->hit_test({540, 960}), nullptr);
}

TEST_F(BackgroundsTest, EquippingACardSkinChangesTheBacks) {
    auto* bg = ui->root().add<MenuBackground>(theme(), gs->player_profile);
    const TextureRef first = bg->card_back();
    // The skin is put straight into the owned list, so that equipping it needs no purchase.
    ProfileSetup(gs->player_profile).data().owned_skins.at(Skins::TYPE_CARD).push_back("ruby");
    // No frame runs between this call and the checks, so the new card back must be there without
    // waiting for one.
    gs->player_profile.equip_skin(Skins::TYPE_CARD, "ruby");
    EXPECT_EQ(bg->card_skin(), "ruby");
    ASSERT_NE(bg->card_back(), nullptr);
    EXPECT_NE(bg->card_back(), first);
    // Another change of the profile that keeps the skin keeps the picture.
    const TextureRef ruby = bg->card_back();
    ProfileSetup(gs->player_profile).data().gold += 1;
    gs->player_profile.save_profile();
    EXPECT_EQ(bg->card_back(), ruby);
}

TEST_F(BackgroundsTest, ShowBackgroundInstantAndRepeated) {
    auto* layer = ui->root().add<BackgroundLayer>(theme());
    ui->update();
    EXPECT_EQ(layer->current_id(), "");
    layer->show_background("forest");  // nothing in front yet: no fade
    EXPECT_EQ(layer->current_id(), "forest");
    const TextureRef forest = layer->front().texture();
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(layer->front().modulate().a, 1.f);
    // Asking for the picture already shown must neither reload it nor start a fade.
    layer->show_background("forest");
    EXPECT_EQ(layer->front().texture(), forest);
    EXPECT_EQ(layer->front().running_tweens(), 0u);
    // The second argument skips the fade, so the new picture is opaque at once even though another
    // was in front.
    layer->show_background("night", true);
    EXPECT_NE(layer->front().texture(), forest);
    EXPECT_EQ(layer->front().modulate().a, 1.f);
    EXPECT_EQ(ui->hit_test({540, 960}), nullptr);
}

TEST_F(BackgroundsTest, CrossFadeAndAFadeInterrupted) {
    auto* layer = ui->root().add<BackgroundLayer>(theme());
    ui->update();
    layer->show_background("default", true);
    const TextureRef def = layer->front().texture();
    layer->show_background("night");
    const TextureRef night = layer->front().texture();
    // On a change the old front picture moves to the back, and the new one starts above it fully
    // transparent.
    EXPECT_EQ(layer->back().texture(), def);
    EXPECT_EQ(layer->front().modulate().a, 0.f);
    frame(0.3);
    const float half = layer->front().modulate().a;
    // The bounds are wide on purpose: they show that the fade is under way without fixing its
    // curve.
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.8f);
    // A second change within the fade starts from the picture in front at that moment.
    layer->show_background("dragon");
    EXPECT_EQ(layer->back().texture(), night);
    EXPECT_EQ(layer->front().modulate().a, 0.f);
    frame(0.3);
    // Together 0.65 seconds, enough for the restarted fade to finish. The interrupted one must not
    // disturb the final alpha.
    frame(0.35);
    EXPECT_EQ(layer->front().modulate().a, 1.f);
    EXPECT_EQ(layer->current_id(), "dragon");
}

TEST_F(BackgroundsTest, PictureCoversAndCrops) {
    auto* layer = ui->root().add<BackgroundLayer>(theme());
    ui->set_canvas_size({1080, 2400});
    ui->update();
    layer->show_background("default", true);
    Rect dst, src;
    // Covering 2400 of height scales the 1920 picture by 1.25. The 1080 of width then shows only
    // 1080 / 1.25 = 864 picture pixels, which cuts 108 from each side.
    layer->front().placement(dst, src);
    EXPECT_EQ(dst, Rect({0, 0}, {1080, 2400}));
    // A 1080 x 1920 picture on a taller screen: the sides are cut, the height is whole.
    EXPECT_NEAR(src.size.y, 1920, 0.5);
    EXPECT_NEAR(src.size.x, 1080 * 1920 / 2400.f, 0.5);
    EXPECT_NEAR(src.pos.x, (1080 - 1080 * 1920 / 2400.f) / 2, 0.5);
    EXPECT_EQ(src.pos.y, 0.f);
}

TEST_F(BackgroundsTest, PictureReadAtTheSizeOfASmallerWindow) {
    struct Case {
        int window_w, window_h;  // 0: no window
        int want_w, want_h;
    };
    // The larger of the two ratios decides. For 400 x 960 they are 0.37 and 0.5, so the picture is
    // read at half size, 540 x 960, wider than the window but tall enough. Ratios above 1 leave
    // the picture at its own size.
    const Case cases[] = {
        {0, 0, 1080, 1920},                                  // nothing to fit: the whole picture
        {540, 960, 540, 960},                                // half the size: read at half
        {400, 960, 540, 960},                                // narrower: still covers the height
        {1080, 1920, 1080, 1920}, {1440, 2560, 1080, 1920},  // a larger window never gets a larger picture
    };
    for (const Case& c : cases) {
        // The case is captured by value because the theme keeps the function after this pass of
        // the loop ends. It is set before the picture is shown, since the size is chosen when the
        // picture is read.
        theme().set_display_source([c] { return DisplayMetrics{c.window_w, c.window_h, {}, {1080, 1920}}; });
        auto* layer = ui->root().add<BackgroundLayer>(theme());
        layer->show_background("default", true);
        ASSERT_NE(layer->front().texture(), nullptr) << c.window_w;
        EXPECT_EQ(layer->front().texture()->width(), c.want_w) << c.window_w;
        EXPECT_EQ(layer->front().texture()->height(), c.want_h) << c.window_w;
        layer->queue_free();
    }
    // Takes the last case's window away again, so the theme no longer holds a function from this
    // test.
    theme().set_display_source({});
}

TEST_F(BackgroundsTest, UnknownOrPathIdsShowNoPicture) {
    auto* layer = ui->root().add<BackgroundLayer>(theme());
    // An id that looks like a path must give no picture, just like an unknown name.
    layer->show_background("../../etc/passwd", true);
    EXPECT_EQ(layer->front().texture(), nullptr);
    layer->show_background("nonexistent", true);
    EXPECT_EQ(layer->front().texture(), nullptr);
    // A failed id must not leave the layer stuck: the next known one still loads.
    layer->show_background("forest");
    EXPECT_NE(layer->front().texture(), nullptr);
}

}  // namespace
}  // namespace zatra::test
