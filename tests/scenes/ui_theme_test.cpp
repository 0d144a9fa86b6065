/*
 * Checks the theme's colours, text helpers, styles, ready-made widgets and animations against
 * expected values. The plain tests call static functions of UITheme, while those on ThemeTest can
 * take theme() from the scene fixture, with its scheduler and sound. A widget is put under
 * ui->root() when layout or touches matter; otherwise it stands alone. Animations move when the
 * test advances the scheduler, so their values can be checked at set times, and sounds are checked
 * by counting plays in Sfx.
 */
#include "engine/gfx/widgets.hpp"
#include "scene_fixture.hpp"

namespace zatra::test {
namespace {

using namespace gfx;
using T = UITheme;

// For colours that are calculated, where the last digits may differ; constants are compared with
// == instead. Alpha counts too.
bool same(Color a, Color b, float eps = 1e-4f) {
    return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps &&
           std::abs(a.a - b.a) < eps;
}

Color pixel(const Texture& t, int x, int y) {
    // Rows lie one after another, and the index is widened before multiplying so that it is not
    // worked out in int. Red is the lowest byte and alpha the highest: 0xFF0000FF is opaque red.
    const std::uint32_t p = t.image().pixels[static_cast<std::size_t>(y) * t.width() + x];
    return {(p & 0xFF) / 255.f, ((p >> 8) & 0xFF) / 255.f, ((p >> 16) & 0xFF) / 255.f, ((p >> 24) & 0xFF) / 255.f};
}

TEST(ThemeColours, HpColorThresholds) {
    struct Case {
        int hp, max;
        Color want;
    };
    // The steps lie between 66 and 67 percent and between 33 and 34. A max of 0 must still give an
    // answer: 0/0 is low and 5/0 high. Health below zero counts as low.
    const Case cases[] = {
        {67, 100, T::HP_HIGH}, {100, 100, T::HP_HIGH}, {66, 100, T::HP_MID}, {34, 100, T::HP_MID},
        {33, 100, T::HP_LOW},  {0, 0, T::HP_LOW},      {5, 0, T::HP_HIGH},   {-3, 10, T::HP_LOW},
    };
    for (const Case& c : cases) EXPECT_EQ(T::hp_color(c.hp, c.max), c.want) << c.hp << "/" << c.max;
}

TEST(ThemeColours, PlayerAndCategory) {
    EXPECT_EQ(T::player_color(1), T::PLAYER1);
    EXPECT_EQ(T::player_color(2), T::PLAYER2);
    EXPECT_EQ(T::player_color(0), T::PLAYER2);
    EXPECT_EQ(T::category_color(CardBase::Category::TACTICIAN), T::TACTICIAN_CARD_BORDER);
    EXPECT_EQ(T::category_color(CardBase::Category::SUPPORTER), T::SUPPORTER_CARD_BORDER);
    EXPECT_EQ(T::category_color("item"), T::ITEM_CARD_BORDER);
    EXPECT_EQ(T::category_color("tool"), T::TOOL_CARD_BORDER);
    EXPECT_EQ(T::category_color("fielder"), T::FIELDER_CARD_BORDER);
    EXPECT_EQ(T::category_color("dragon"), T::SURFACE);
    EXPECT_EQ(T::category_color(static_cast<CardBase::Category>(99)), T::SURFACE);
}

TEST(ThemeTextures, GlowsAndRingsAreSharedPerColoursAndSize) {
    const Color gold = UITheme::GOLD_BRIGHT, clear = UITheme::GOLD_BRIGHT.with_alpha(0);
    const gfx::TextureRef glow = UITheme::radial_texture(gold, clear);
    EXPECT_EQ(glow, UITheme::radial_texture(gold, clear));
    const gfx::TextureRef others[] = {UITheme::radial_texture(clear, gold), UITheme::radial_texture(gold, clear, 64),
                                      UITheme::ring_texture(gold), UITheme::ring_texture(UITheme::PLAYER1)};
    // The order of the two colours, the size and the kind of texture each make a different
    // texture; equal arguments give the shared one back.
    for (const auto& t : others) EXPECT_NE(t, glow);
    EXPECT_EQ(others[2], UITheme::ring_texture(gold));
    EXPECT_EQ(others[1]->width(), 64);
    // A ring is clear in its middle and coloured on its rim; a glow the other way round.
    const gfx::Image& ring = others[2]->image();
    const gfx::Image& disc = glow->image();
    // The top byte is alpha. At the default size of 128 the centre is 64, and 51 pixels out is
    // about 0.8 of the radius, where the ring has its full colour.
    EXPECT_EQ(ring.at(64, 64) >> 24, 0u);
    EXPECT_GT(ring.at(64, 64 + 51) >> 24, 100u);
    EXPECT_GT(disc.at(64, 64) >> 24, 200u);
}

TEST(ThemeText, BoldNumbers) {
    // A run of digits is wrapped as one number. An opening bracket becomes [lb], so the input
    // cannot start a tag of its own: "[b]" is shown as written. A closing bracket needs no escape
    // and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"12 coins", "[b]12[/b] coins"},
        {"hit 3, heal 45", "hit [b]3[/b], heal [b]45[/b]"},
        {"[x] 7]", "[lb]x] [b]7[/b]]"},
        {"no digits [here]", "no digits [lb]here]"},
        {"[b]", "[lb]b]"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(T::bold_numbers(in), want) << in;
}

TEST(ThemeText, FormatCount) {
    struct Case {
        const char* fmt;
        long long n;
        const char* want;
    };
    // A usable format has one integer placeholder, with flags or width if wanted, or none at all.
    // Others, such as "%s", "%n" or two placeholders, give the bare number instead of being acted
    // on: "%d %d" with 1 gives "1".
    const Case cases[] = {
        {"%d", 5, "5"},        {"%+d", 5, "+5"},    {"%+d", -2, "-2"}, {"x%d!", 3, "x3!"},
        {"%05d", 42, "00042"}, {"%d%%", 50, "50%"}, {"%s", 1, "1"},    {"%d %d", 1, "1"},
        {"%n", 7, "7"},        {"gold", 9, "gold"}, {"%#x", 3, "3"},   {"%-4d|", 7, "7   |"},
    };
    for (const Case& c : cases) EXPECT_EQ(T::format_count(c.fmt, c.n), c.want) << c.fmt;
}

class ThemeTest : public SceneTest {};

TEST_F(ThemeTest, FontAndBoldAreLoaded) {
    ASSERT_NE(theme().font, nullptr);
    ASSERT_NE(theme().font_bold, nullptr);
    EXPECT_TRUE(theme().font_bold->bold());
    EXPECT_EQ(default_font(), theme().font);
}

TEST_F(ThemeTest, LabelOutlineFollowsSize) {
    // A tenth of the size, rounded down, but at least 2: 54 gives 5, while 15 would give 1 and is
    // raised to 2.
    const std::pair<int, float> cases[] = {{15, 2}, {54, 5}, {32, 3}, {9, 2}, {100, 10}};
    for (const auto& [size, outline] : cases) {
        auto l = theme().make_label("Olá", size);
        EXPECT_EQ(l->outline_width(), outline) << size;
        EXPECT_FLOAT_EQ(l->outline_color().a, 0.6f);
        EXPECT_EQ(l->font_size(), static_cast<float>(size));
    }
    auto l = theme().make_label("x", 32, T::MANA, HAlign::LEFT);
    EXPECT_EQ(l->color(), T::MANA);
    EXPECT_EQ(l->h_align(), HAlign::LEFT);
    EXPECT_EQ(l->v_align(), VAlign::CENTER);
    EXPECT_EQ(l->mouse_filter(), MouseFilter::IGNORE);
    EXPECT_GT(l->min_size().x, 0.f);  // measured with the default font
}

TEST_F(ThemeTest, RichTextCentredAndPassingInput) {
    auto r = theme().make_rich("[b]12[/b] dano", 30, T::TEXT_MUTED, true);
    // Centring is done by wrapping the markup, so it appears in markup() but not in plain_text().
    EXPECT_EQ(r->markup(), "[center][b]12[/b] dano[/center]");
    EXPECT_EQ(r->plain_text(), "12 dano");
    EXPECT_EQ(r->default_color(), T::TEXT_MUTED);
    EXPECT_EQ(r->mouse_filter(), MouseFilter::IGNORE);
    EXPECT_EQ(theme().make_rich("a", 30, T::TEXT_MUTED)->markup(), "a");
}

TEST_F(ThemeTest, ButtonStyles) {
    auto b = theme().make_button("OK", T::BUTTON_GREEN);
    EXPECT_EQ(b->custom_min_size(), Vec2(560, 120));
    EXPECT_EQ(b->font_size(), 44.f);
    EXPECT_FALSE(b->focusable());
    const StyleBox& n = *b->style(Button::State::NORMAL);
    EXPECT_EQ(n.bg, T::BUTTON_GREEN);
    EXPECT_EQ(n.border, T::GOLD_BORDER);
    EXPECT_EQ(n.border_width, 4.f);
    EXPECT_EQ(n.radius, 18.f);
    EXPECT_TRUE(same(n.shadow, Color(0, 0, 0, 0.35f)));
    EXPECT_EQ(n.shadow_size, 6.f);
    EXPECT_EQ(n.shadow_offset, Vec2(0, 5));
    EXPECT_TRUE(same(b->style(Button::State::HOVER)->bg, T::BUTTON_GREEN.lightened(0.12f)));
    EXPECT_EQ(b->style(Button::State::HOVER)->border, T::GOLD_BRIGHT);
    EXPECT_TRUE(same(b->style(Button::State::PRESSED)->bg, T::BUTTON_GREEN.darkened(0.2f)));
    EXPECT_EQ(b->style(Button::State::DISABLED)->bg, T::DISABLED);
    EXPECT_TRUE(same(b->style(Button::State::DISABLED)->border, T::DISABLED.darkened(0.3f)));
    EXPECT_EQ(b->text_color(Button::State::NORMAL), T::TEXT_PRIMARY);
    EXPECT_EQ(b->text_color(Button::State::HOVER), Color(1, 1, 1, 1));
    EXPECT_EQ(b->text_color(Button::State::PRESSED), T::GOLD_BRIGHT);
    EXPECT_EQ(b->text_color(Button::State::DISABLED), T::TEXT_MUTED);
    EXPECT_EQ(b->outline_width(), 4.f);
    // make_button() has already wired the press effects and left this mark, which keeps them from
    // being added again.
    EXPECT_TRUE(b->has_meta(T::JUICED));

    // Styled directly, a button gets 40 as its default font size; the 44 above comes from
    // make_button().
    Button plain;
    theme().style_button(plain, T::BUTTON_BLUE);
    EXPECT_EQ(plain.font_size(), 40.f);
}

TEST_F(ThemeTest, StylesAndPanels) {
    const StyleRef flat = T::flat_style(T::SURFACE);
    const StyleBox& f = *flat;
    EXPECT_EQ(f.bg, T::SURFACE);
    EXPECT_EQ(f.border.a, 0.f);
    EXPECT_EQ(f.border_width, 0.f);
    EXPECT_EQ(f.radius, 14.f);
    EXPECT_TRUE(f.anti_aliased);
    auto p = theme().make_panel();
    const StyleBox& s = *p->style();
    EXPECT_EQ(s.bg, T::SURFACE);
    EXPECT_EQ(s.border, T::GOLD_BORDER);
    EXPECT_EQ(s.border_width, 5.f);
    EXPECT_EQ(s.radius, 22.f);
    EXPECT_EQ(s.content.left, 24.f);
    EXPECT_EQ(s.content.bottom, 24.f);
}

TEST_F(ThemeTest, GradientTextures) {
    auto radial = T::radial_texture(Color(1, 0, 0, 1), Color(0, 0, 1, 1), 64);
    ASSERT_EQ(radial->width(), 64);
    EXPECT_GT(pixel(*radial, 32, 32).r, 0.9f);
    EXPECT_GT(pixel(*radial, 63, 32).b, 0.9f);
    EXPECT_EQ(T::radial_texture(Color(), Color())->width(), 128);

    // With a size of 200 the radius is 100, so a pixel offset from the centre reads as a
    // percentage of it. The corner at 0, 0 lies about 1.41 radii out, past the ring.
    auto ring = T::ring_texture(Color(0, 1, 0, 1), 200);
    EXPECT_LT(pixel(*ring, 100, 100).a, 0.05f);       // centre: clear
    EXPECT_LT(pixel(*ring, 100 + 50, 100).a, 0.05f);  // 0.5: still clear
    EXPECT_GT(pixel(*ring, 100 + 80, 100).a, 0.9f);   // 0.8: the full colour
    EXPECT_LT(pixel(*ring, 199, 100).a, 0.1f);        // the edge: clear again
    EXPECT_LT(pixel(*ring, 0, 0).a, 0.05f);
}

TEST_F(ThemeTest, ModalRecord) {
    // The record hands over ownership of root; panel and content are pointers into that tree. The
    // dimming layer is child 0 of root and the title child 0 of content.
    UITheme::Modal m = theme().make_modal("Recompensa");
    ASSERT_NE(m.root, nullptr);
    EXPECT_EQ(m.root->mouse_filter(), MouseFilter::STOP);
    auto* dim = dynamic_cast<ColorRect*>(m.root->child(0));
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(same(dim->color, Color(0, 0, 0, 0.72f)));
    EXPECT_EQ(m.panel->custom_min_size().x, 940.f);
    EXPECT_EQ(m.panel->style()->border_width, 6.f);
    EXPECT_EQ(m.panel->style()->radius, 26.f);
    EXPECT_EQ(m.content->separation(), 22.f);
    auto* title = dynamic_cast<Label*>(m.content->child(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Recompensa");
    EXPECT_EQ(title->font_size(), 54.f);
    EXPECT_EQ(title->color(), T::GOLD_BRIGHT);

    // An empty title adds no label, so the content starts with nothing in it.
    UITheme::Modal bare = theme().make_modal("", 600);
    EXPECT_EQ(bare.content->child_count(), 0);
    EXPECT_EQ(bare.panel->custom_min_size().x, 600.f);
}

TEST_F(ThemeTest, ModalBlocksTouchesBeneathIt) {
    Button* under = ui->root().add_child(theme().make_button("Under", T::BUTTON_GREY));
    under->set_position({100, 1500});
    int presses = 0;
    under->pressed.connect([&] { ++presses; });
    ui->update();
    const Vec2 at = under->canvas_rect().center();
    ui->tap(at);
    EXPECT_EQ(presses, 1);

    UITheme::Modal m = theme().make_modal("Title");
    Button* ok = m.content->add_child(theme().make_button("OK", T::BUTTON_GREEN));
    int oks = 0;
    ok->pressed.connect([&] { ++oks; });
    // Moves the tree out of the record. m.panel and m.content stay usable, since the widgets
    // themselves do not move in memory.
    Widget* root = ui->root().add_child(std::move(m.root));
    ui->update();
    EXPECT_EQ(root->size(), Vec2(1080, 1920));
    // The panel is centred on the screen and grows with its content.
    const Rect pr = m.panel->canvas_rect();
    EXPECT_NEAR(pr.center().x, 540, 1);
    EXPECT_NEAR(pr.center().y, 960, 1);
    ui->tap(at);
    // The panel is 940 wide and centred, so it starts at x = 70 and this point lies on the dimmed
    // area beside it. Touches there must be swallowed too.
    ui->tap({20, 20});
    ui->wheel(at, {0, -3});
    EXPECT_EQ(presses, 1);
    tap(ok);
    EXPECT_EQ(oks, 1);

    root->queue_free();
    // queue_free() only marks the modal; this update removes it, and the button can be reached
    // again.
    ui->update();
    ui->tap(at);
    EXPECT_EQ(presses, 2);
}

TEST_F(ThemeTest, JuiceButtonWiredOnce) {
    Button* b = ui->root().add_child(theme().make_button("Go", T::BUTTON_GREEN));
    // make_button() has wired it once already, so this makes three calls in all. Without the mark,
    // each tap would sound three times.
    theme().juice_button(*b);
    theme().juice_button(*b);
    int presses = 0;
    b->pressed.connect([&] { ++presses; });
    ui->update();
    const int before = clicks();
    tap(b);
    tap(b);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(clicks() - before, 2);
}

TEST_F(ThemeTest, JuiceButtonScales) {
    Button* b = ui->root().add_child(theme().make_button("Go", T::BUTTON_GREEN));
    b->set_position({100, 100});
    ui->update();
    EXPECT_EQ(b->pivot(), b->size() * 0.5f);
    const Vec2 at = b->canvas_rect().center();
    ui->touch_down(0, at);
    frame(0.2);
    EXPECT_NEAR(b->scale().x, 0.93f, 1e-4);
    ui->touch_up(0, at);
    frame(0.08);
    EXPECT_NEAR(b->scale().x, 1.06f, 1e-3);
    frame(0.5);
    EXPECT_NEAR(b->scale().x, 1.0f, 1e-4);

    // A button that rests at another scale springs back to it.
    b->set_meta(T::REST_SCALE, 1.5);
    b->set_scale(Vec2(1.5f));
    ui->update();
    ui->touch_down(0, b->canvas_rect().center());
    frame(0.2);
    ui->touch_up(0, b->canvas_rect().center());
    frame(1.0);
    EXPECT_NEAR(b->scale().x, 1.5f, 1e-4);

    // A disabled button does not shrink and makes no sound.
    b->set_meta(T::REST_SCALE, 1.0);
    b->set_scale(Vec2(1));
    b->set_disabled(true);
    const int before = clicks();
    ui->touch_down(0, b->canvas_rect().center());
    frame(0.2);
    EXPECT_EQ(b->scale(), Vec2(1));
    ui->touch_up(0, b->canvas_rect().center());
    frame(1.0);
    EXPECT_EQ(clicks(), before);
}

TEST_F(ThemeTest, CountToTicksOnTheManualClock) {
    auto l = theme().make_label("?", 40);
    theme().count_to(*l, 0, 10, 0.8, "%+d", "coin");
    EXPECT_EQ(l->text(), "+0");
    auto played = [&] {
        auto it = sfx().played_counts().find("coin");
        return it == sfx().played_counts().end() ? 0 : it->second;
    };
    EXPECT_EQ(played(), 0);
    int ticks = 0;
    int last_shown = 0;
    for (int i = 0; i < 60; ++i) {
        gs->scheduler.advance(1.0 / 60);
        const int shown = std::stoi(l->text());
        EXPECT_GE(shown, last_shown);  // a count never goes back
        // A frame may skip over several numbers but still counts as one change, and each change
        // must match one sound.
        if (shown != last_shown) ++ticks;
        last_shown = shown;
    }
    EXPECT_EQ(l->text(), "+10");
    EXPECT_EQ(played(), ticks);
    EXPECT_GT(ticks, 3);
    // The last tick sounds at the top pitch, with no random variation.
    const auto& last = sfx().pool((sfx().next_index() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE);
    EXPECT_NEAR(last.pitch(), 1.5, 1e-9);
    EXPECT_NEAR(last.volume_db(), -12.0, 1e-9);
}

TEST_F(ThemeTest, CountFromZeroToZeroIsSilent) {
    auto l = theme().make_label("?", 40);
    theme().count_to(*l, 0, 0, 0.8, "%d", "coin");
    gs->scheduler.advance(1.0);
    EXPECT_EQ(l->text(), "0");
    EXPECT_EQ(sfx().played_counts().count("coin"), 0u);
}

TEST_F(ThemeTest, CountToStopsWithItsLabel) {
    auto l = theme().make_label("?", 40);
    theme().count_to(*l, 0, 100, 0.8, "%d", "coin");
    gs->scheduler.advance(0.1);
    // The count is cut off with 0.7 s to go. The animation has to end with its label, or the next
    // advance would write to a destroyed object.
    l.reset();
    gs->scheduler.advance(1.0);  // nothing left to touch
    SUCCEED();
}

TEST_F(ThemeTest, PulseAndPop) {
    auto w = std::make_unique<Panel>();
    w->set_size({200, 100});
    // A full beat takes 0.7 s: the peak of 1 + 0.15 comes at 0.35 s and rest at 0.7 s. The panel
    // is in no tree, so the scheduler alone drives it.
    theme().attention_pulse(*w, 0.15f, 0.7);
    EXPECT_EQ(w->pivot(), Vec2(100, 50));
    gs->scheduler.advance(0.35);
    EXPECT_NEAR(w->scale().x, 1.15f, 1e-3);
    gs->scheduler.advance(0.35);
    EXPECT_NEAR(w->scale().x, 1.0f, 1e-3);
    gs->scheduler.advance(0.35);
    EXPECT_NEAR(w->scale().x, 1.15f, 1e-3);  // endless
    w->set_size({400, 100});
    EXPECT_EQ(w->pivot(), Vec2(200, 50));  // the pivot follows the centre

    auto p = std::make_unique<Panel>();
    p->set_size({100, 100});
    theme().pop(*p, 0.25f);
    // The peak is at 0.08 s; after 0.33 s the scale is back and the tween has ended rather than
    // staying registered.
    gs->scheduler.advance(0.08);
    EXPECT_NEAR(p->scale().x, 1.25f, 1e-3);
    gs->scheduler.advance(0.25);
    EXPECT_NEAR(p->scale().x, 1.0f, 1e-3);
    EXPECT_EQ(p->running_tweens(), 0u);
}

TEST_F(ThemeTest, CallToActionShinesAndGlows) {
    auto b = theme().make_button("PLAY", T::BUTTON_GREEN);
    // Holding the old style lets the test show that make_cta() leaves it alone; other buttons
    // could be using the same one.
    const StyleRef before = b->style(Button::State::NORMAL);
    theme().make_cta(*b);
    EXPECT_TRUE(b->clip_children());
    ASSERT_EQ(b->child_count(), 1);
    Widget* shine = b->child(0);
    EXPECT_EQ(shine->mouse_filter(), MouseFilter::IGNORE);
    EXPECT_EQ(shine->size(), Vec2(120, 400));
    // 20 degrees in radians.
    EXPECT_NEAR(shine->rotation(), 0.349066f, 1e-5);
    EXPECT_EQ(shine->position(), Vec2(-300, -100));
    const StyleRef glow = b->style(Button::State::NORMAL);
    EXPECT_NE(glow, before);  // a copy replaces the normal style
    EXPECT_EQ(before->shadow_size, 6.f);
    EXPECT_TRUE(same(glow->shadow, T::DEFAULT_GLOW.with_alpha(0.55f)));
    EXPECT_EQ(glow->shadow_offset, Vec2(0, 0));
    EXPECT_TRUE(same(glow->border, T::DEFAULT_GLOW.lightened(0.4f)));

    gs->scheduler.advance(0.8);
    EXPECT_EQ(glow->shadow_size, 26.f);
    gs->scheduler.advance(0.6);  // 1.4 s: the shine waits at its start
    EXPECT_EQ(shine->position().x, -220.f);
    // 2.15 s in all: the shine has crossed from -220 to 900, past the right edge of the button.
    gs->scheduler.advance(0.75);
    EXPECT_NEAR(shine->position().x, 900.f, 1e-3);
    EXPECT_EQ(std::fmod(glow->shadow_size, 1.f), 0.f);  // whole numbers only
}

TEST_F(ThemeTest, SafeTop) {
    EXPECT_EQ(theme().safe_top(), 70.f);  // no window yet
    struct Case {
        int w, h;
        float safe_top_px;
        float canvas_h;
        float want;
    };
    // A notch is scaled by canvas height over window height and gets 12 added: 44 px at 2340/1170
    // is 88, plus 12 is 100. Without a notch, or with a zero height that would spoil the division,
    // the result is 70.
    const Case cases[] = {
        {1080, 1920, 0, 1920, 70},     // no notch
        {1080, 2340, 200, 2340, 212},  // a notch of 200 px
        {540, 1170, 44, 2340, 100},    // a window at half the canvas resolution
        {1080, 0, 100, 1920, 70},      // no height
        {1080, 1920, 100, 0, 70},      // no canvas
    };
    for (const Case& c : cases) {
        DisplayMetrics m;
        m.window_w_px = c.w;
        m.window_h_px = c.h;
        m.canvas = {1080, c.canvas_h};
        if (c.safe_top_px > 0) m.safe_area_px = {{0, c.safe_top_px}, {static_cast<float>(c.w), c.h - c.safe_top_px}};
        // Captured by copy, since m ends with this round of the loop while the theme keeps the
        // function.
        theme().set_display_source([m] { return m; });
        EXPECT_FLOAT_EQ(theme().safe_top(), c.want) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace zatra::test
