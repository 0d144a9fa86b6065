/*
 * Drives the gallery screen without a window: it is laid out, tapped by its visible texts and
 * rendered to renderers that only gather statistics. Each test calls open() first, which puts a
 * new Gallery on a new navigator over the ui inherited from SceneTest. Texts start out in
 * Portuguese, so after a language switch the lookups must use the other language. Widgets low on
 * the page have to be scrolled into view with reveal() before a tap can reach them.
 */
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "scene_fixture.hpp"
#include "scenes/gallery/gallery.hpp"
#include "ui/background_layer.hpp"
#include "ui/menu_background.hpp"

#include <SDL_keycode.h>

namespace zatra::test {
namespace {

using namespace gfx;

class GalleryTest : public SceneTest {
protected:
    // The navigator takes ownership of the screen, so the test keeps only a plain pointer to it.
    // The update() lays the page out before anything is looked up or tapped.
    Gallery& open() {
        nav = std::make_unique<ScreenNavigator>(*ui);
        gallery = static_cast<Gallery*>(nav->show(std::make_unique<Gallery>(*gs)));
        ui->update();
        return *gallery;
    }
    // Scrolls the page until `w` is fully on screen.
    void reveal(Widget* w) {
        // A fatal assertion in a helper returns from the helper only, and the calling test carries
        // on.
        ASSERT_NE(w, nullptr);
        // The bound turns a widget that can never fit, such as one taller than 1920, into a
        // failure instead of an endless loop.
        for (int i = 0; i < 200; ++i) {
            const Rect r = w->canvas_rect();
            if (r.top() >= 0 && r.bottom() <= 1920) return;
            // One wheel step at the middle of the 1080 x 1920 canvas. A top above the screen
            // scrolls by +1, otherwise the bottom is too low and it scrolls by -1.
            ui->wheel({540, 960}, {0, r.top() < 0 ? 1.f : -1.f});
            ui->update();
        }
        FAIL() << "cannot scroll to the widget";
    }
    std::unique_ptr<ScreenNavigator> nav;
    Gallery* gallery = nullptr;
};

TEST_F(GalleryTest, BuildsOverTheMenuBackdrop) {
    Gallery& g = open();
    EXPECT_NE(g.backdrop(), nullptr);
    EXPECT_EQ(g.child(0), static_cast<Widget*>(g.backdrop()));
    EXPECT_NE(find("GALERIA DO TEMA"), nullptr);
    EXPECT_NE(find("Toques: 0"), nullptr);
    NullRenderer r;
    r.begin_frame(1080, 1920, 1);
    ui->render(r);
    // Quads are counted even though nothing is put on a screen.
    EXPECT_GT(r.stats().quads, 500);
}

TEST_F(GalleryTest, PressingAButtonChangesTheCounter) {
    Gallery& g = open();
    tap(find("Confirmar"));
    EXPECT_EQ(g.presses(), 1);
    EXPECT_NE(find("Toques: 1"), nullptr);
    // The disabled button takes no press.
    tap(find("Indisponível"));
    EXPECT_EQ(g.presses(), 1);
}

TEST_F(GalleryTest, ModalOpensBlocksAndCloses) {
    Gallery& g = open();
    Widget* opener = find("Abrir janela");
    reveal(opener);
    tap(opener);
    EXPECT_TRUE(g.modal_open());
    // Sampled after the dialog opened, so the check below doesn't depend on whether opening it
    // counted as a press.
    const int presses = g.presses();
    ASSERT_NE(find("Recompensa"), nullptr);
    // The opener lies beneath the dim layer now.
    ui->tap(opener->canvas_rect().center());
    ui->update();
    EXPECT_EQ(g.presses(), presses);
    EXPECT_TRUE(g.modal_open());
    tap(find("OK"));
    EXPECT_FALSE(g.modal_open());
    EXPECT_EQ(find("Recompensa"), nullptr);
    // This is the pointer found before the dialog was shown, so the page must keep its widgets
    // while a dialog opens and closes.
    tap(opener);
    EXPECT_TRUE(g.modal_open());
    // The back key closes the dialog, and then leaves the gallery as it is.
    ui->key(SDLK_ESCAPE, 0);
    ui->update();
    EXPECT_FALSE(g.modal_open());
    EXPECT_EQ(find("Recompensa"), nullptr);
    ui->key(SDLK_AC_BACK, 0);
    ui->update();
    EXPECT_EQ(nav->top(), &g);
    EXPECT_NE(find("Abrir janela"), nullptr);
}

TEST_F(GalleryTest, LanguageSwitchRebuildsInEnglishAndSaves) {
    Gallery& g = open();
    tap(find("English"));
    frame();
    EXPECT_TRUE(gs->loc.is_en());
    EXPECT_EQ(gs->player_profile.language(), "en");
    EXPECT_NE(find("THEME GALLERY"), nullptr);
    EXPECT_EQ(find("GALERIA DO TEMA"), nullptr);
    EXPECT_NE(find("Presses: 1"), nullptr);  // the count survives the rebuild
    tap(find("Português"));
    frame();
    EXPECT_FALSE(gs->loc.is_en());
    // Each language tap counts as a press, so two taps give 2, read through the same Gallery after
    // both rebuilds.
    EXPECT_EQ(g.presses(), 2);
}

TEST_F(GalleryTest, SoundSwitchesFlipTheProfile) {
    open();
    tap(find("Som: sim"));
    frame();
    EXPECT_FALSE(gs->player_profile.sfx_on());
    EXPECT_NE(find("Som: não"), nullptr);
    tap(find("Música: sim"));
    frame();
    EXPECT_FALSE(gs->player_profile.music_on());
    EXPECT_NE(find("Música: não"), nullptr);
}

TEST_F(GalleryTest, CountAndBackgroundButtons) {
    Gallery& g = open();
    Widget* count = find("Contar");
    reveal(count);
    tap(count);
    // The number is animated, so it gets sixty frames to arrive at its final value.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NE(find("250"), nullptr);
    Widget* thumb = InputScript::find_text(ui->root(), "Mesa Clássica");
    ASSERT_NE(thumb, nullptr);
    ASSERT_NE(g.background(), nullptr);
    EXPECT_EQ(g.background()->current_id(), "default");
}

TEST_F(GalleryTest, DrawsInFewBatchesEverywhere) {
    Gallery& g = open();
    BatchRenderer r(std::make_unique<RecordingBackend>());
    auto frame_draws = [&] {
        frame();
        // Half scale: the 1080 x 1920 canvas drawn to 540 x 960.
        r.begin_frame(540, 960, 0.5f);
        ui->render(r);
        r.end_frame();
        return r.stats().draw_calls;
    };
    const float bottom = g.scroll()->max_scroll().y;
    ASSERT_GT(bottom, 1920.f);
    // Steps of a quarter screen, so neighbouring views overlap. With bottom at 2000 the stops are
    // 0, 480, 960, 1440 and 1920.
    for (float at = 0; at <= bottom + 1; at += 480) {
        g.scroll()->set_scroll({0, at});
        const int draws = frame_draws();
        EXPECT_GT(draws, 0);
        EXPECT_LE(draws, 30) << "scrolled to " << at;
    }
    // Once every text has been drawn, the glyph atlas keeps them.
    const int resets = r.atlas_resets();
    // Nothing scrolls here, so the last view is drawn ten times.
    for (int i = 0; i < 10; ++i) frame_draws();
    EXPECT_EQ(r.atlas_resets(), resets);
}

}  // namespace
}  // namespace zatra::test
