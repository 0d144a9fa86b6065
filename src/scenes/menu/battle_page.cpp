/*
 * Builds a menu page of ordinary widgets around a 3D board that is rendered into a texture.
 * build_page creates the parts once, and their buttons call back into MainMenu, which does the
 * navigation. On each scheduler frame the board and its contents advance; when the viewport widget
 * is about to be drawn, draw_showcase renders the board into target_, whose texture that widget
 * shows. The profile's numbers are read while the parts are built, so they stay as they are until
 * a new page is made, while set_badges can change the two badges at any time.
 */
#include "scenes/menu/battle_page.hpp"

#include "data/arenas.hpp"
#include "data/ranks.hpp"
#include "engine/cpu_clock.hpp"
#include "engine/gfx/viewport.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/showcase_board.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/menu/profile_view.hpp"
#include "ui/game_services.hpp"

#include <chrono>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr Color RANKED_PURPLE = Color::hex(0x7B3FE4);
constexpr Color RANKED_GLOW = Color::hex(0xB98CFF);
constexpr Color ONLINE_BLUE = Color::hex(0x1F5FA8);
constexpr Color BATTLE_GOLD = Color::hex(0xF2B71B);
constexpr Color BATTLE_GLOW = Color::hex(0xFFD34D);
constexpr Color BATTLE_TEXT = Color::hex(0x3B2A05);
constexpr Color BATTLE_TEXT_HOVER = Color::hex(0x2A1D02);

// A widget placed by its edges: `top` below the page's top (or above its bottom when
// negative), `height` tall, `side` in from the left and right.
void place(Widget& w, float top, float height, float side = 0) {
    // A negative top is measured from the parent's bottom edge: -300 with a height of 200 spans
    // from 300 to 100 above it. The right offset is -side because it counts from the right edge.
    if (top >= 0) {
        w.set_anchors(0, 0, 1, 0);
        w.set_offsets(side, top, -side, top + height);
    } else {
        w.set_anchors(0, 1, 1, 1);
        w.set_offsets(side, top, -side, top + height);
    }
}

// A transparent button that holds other widgets: the whole area is one tap target while
// the texts on it stay readable to scripts.
Button* tap_area(Widget& parent, const std::string& name) {
    // The callers set the boxes they put inside to IGNORE, so that a touch on the content counts
    // for this button.
    auto* b = parent.add<Button>();
    b->name = name;
    b->set_style(Button::State::NORMAL, T::flat_style(Color(0, 0, 0, 0)));
    b->set_style(Button::State::HOVER, T::flat_style(Color(1, 1, 1, 0.04f), Color(0, 0, 0, 0), 0, 18));
    b->set_style(Button::State::PRESSED, T::flat_style(Color(1, 1, 1, 0.08f), Color(0, 0, 0, 0), 0, 18));
    return b;
}

// The holder carries the fixed size, and both the bar and the label fill it, which puts the text
// over the bar. It is returned unattached and the caller adds it to a container.
std::unique_ptr<Widget> bar_with_text(UITheme& theme, Vec2 size, double lo, double hi, double value, StyleRef bg,
                                      StyleRef fill, const std::string& text, int text_size) {
    auto holder = std::make_unique<Widget>();
    holder->set_mouse_filter(MouseFilter::IGNORE);
    holder->set_custom_min_size(size);
    holder->set_h_flags(SHRINK_CENTER);
    auto* bar = holder->add<ProgressBar>(std::move(bg), std::move(fill));
    bar->set_mouse_filter(MouseFilter::IGNORE);
    bar->fill_parent();
    // An empty range is shown as a full bar: with lo and hi both 400 the range becomes 400 to 401
    // and the value 401. build_arena_header relies on this for the last arena, where it passes the
    // floor as both ends.
    bar->set_range(lo, hi > lo ? hi : lo + 1);
    bar->set_value(hi > lo ? value : lo + 1);
    if (!text.empty()) {
        auto* label = holder->add_child(theme.make_label(text, text_size, T::TEXT_PRIMARY));
        label->fill_parent();
        label->set_v_align(VAlign::CENTER);
        label->set_outline(3, Color(0, 0, 0, 0.6f));
    }
    return holder;
}

}  // namespace

BattlePage::BattlePage(GameServices& services, MainMenu& menu) : services_(services), menu_(menu) {
    set_mouse_filter(MouseFilter::PASS);
}

BattlePage::~BattlePage() {
    // The frame callback uses board_ and contents_, so it is cut off before either of them goes.
    frame_.disconnect();
    // The target's GL names go before the board that drew into it.
    target_.reset();
    // The contents keep a reference to the board and therefore go before it.
    contents_.reset();
    board_.reset();
}

std::string BattlePage::badge_text(int claimable) { return claimable >= 10 ? "9+" : std::to_string(claimable); }

void BattlePage::set_badges(int claimable, bool gift) {
    // The badge pointers are null until build_side_buttons has run; a call before that changes
    // nothing.
    if (pass_badge_) {
        pass_badge_->set_visible(claimable > 0);
        pass_label_->set_text(badge_text(claimable));
    }
    if (gift_badge_) gift_badge_->set_visible(gift);
}

void BattlePage::build_page() {
    // A second call finds the children in place and returns, so the frame callback and the button
    // handlers are connected once.
    if (child_count() > 0) return;
    build_showcase();
    build_arena_header();
    build_side_buttons();
    build_ranked_card();
    build_play_buttons();
}

void BattlePage::build_showcase() {
    const int arena = Arenas::index_for(menu::read_stats(services_.player_profile).trophies);
    board_ = std::make_unique<Board3D>(services_, true);
    // Applied here so that the board has its arena from its first update on; the contents fill the
    // board only after that update.
    board_->apply_arena(arena);
    contents_ = std::make_unique<ShowcaseBoard>(services_, *board_);
    auto* view = add<ViewportWidget>();
    view->name = "showcase";
    view->set_anchors(0, 0, 1, 1);
    // The insets follow the neighbours: 150 is where the arena header ends, and -456 stops 6 units
    // above the ranked card, whose top is at -450.
    view->set_offsets(0, 150, 0, -456);
    // Decoration only: every touch goes to the page beneath (and so to the swipe).
    view->set_mouse_filter(MouseFilter::IGNORE);
    view->before_draw = [this](Renderer& r) { draw_showcase(r); };
    showcase_ = view;
    frame_ = services_.scheduler.frame.connect([this](double dt) {
        // draw_showcase drops the board and its contents together when no target can be made, so
        // this one test covers both.
        if (!board_) return;
        board_->update(dt);
        contents_->after_frame(dt);
    });
}

void BattlePage::draw_showcase(Renderer& r) {
    // A renderer that only counts (tests, no GL context) gets no target.
    if (!board_ || dynamic_cast<NullRenderer*>(&r)) return;
    // The target is sized in real pixels, rounded to the nearest: a width of 1000.4 at a scale of
    // 1.5 is 1500.6 and becomes 1501. The minimum of 1 covers a widget that has no size yet.
    const float k = r.design_to_px();
    const int w = std::max(1, static_cast<int>(showcase_->size().x * k + 0.5f));
    const int h = std::max(1, static_cast<int>(showcase_->size().y * k + 0.5f));
    if (!target_) {
        std::string error;
        target_ = RenderTarget::create(w, h, {.depth = true, .samples = RenderTarget::scene_samples()}, &error);
        // Without a target the board is given up for good: later frames leave at the first test,
        // the message is printed once, and the rest of the page works without its decoration.
        if (!target_) {
            std::fprintf(stderr, "zatra: no target for the showcase board: %s\n", error.c_str());
            contents_.reset();
            board_.reset();
            return;
        }
        static_cast<ViewportWidget*>(showcase_)->set_picture(target_->texture());
    } else if (target_->width() != w || target_->height() != h) {
        target_->resize(w, h);
    }
    const double start = thread_cpu_ms();
    board_->draw(r, *target_);
    // The 3D drawing is GL work on the same context (the target's binds, clears and resolve
    // included): all of it but the draw list joins the frame's driver time.
    const BoardFrameStats& s = board_->frame_stats();
    const double ms = thread_cpu_ms() - start;
    // What the building did not use counts as driver time: of 3.0 ms in total with 1.2 ms of
    // building, 1.8 ms are reported, unless the board itself measured a larger driver_ms.
    r.add_external(s.scene.draw_calls, std::max(s.driver_ms, ms - s.build_ms));
}

void BattlePage::build_arena_header() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const long long trophies = menu::read_stats(services_.player_profile).trophies;
    const int index = Arenas::index_for(trophies);
    // A negative result marks the last arena, which has no next goal. Otherwise floor and next are
    // the ends of the bar: if they were 400 and 800, 600 trophies would fill half of it.
    const int next = Arenas::next_threshold(trophies);
    const int floor = Arenas::get_arena(index).trophies;

    Button* area = tap_area(*this, "arena_header");
    area->set_anchors(0.2f, 0, 0.8f, 0);
    area->set_offsets(0, 12, 0, 150);
    area->pressed.connect([this] { menu_.open_trophy_road(); });
    auto* col = area->add<VBox>(2.f);
    col->fill_parent();
    col->set_alignment(BoxAlign::CENTER);
    col->set_mouse_filter(MouseFilter::IGNORE);
    col->add_child(theme.make_label(loc.tf("ARENA %d", "ARENA %d", index + 1), 28, T::TEXT_MUTED));
    auto* name = col->add_child(theme.make_label(menu::caps(Arenas::display_name(index, loc)), 54, T::GOLD_BRIGHT));
    name->set_outline(4, Color(0, 0, 0, 0.5f));
    const std::string text =
        next < 0 ? loc.t("ARENA MÁXIMA", "TOP ARENA") : loc.tf("%lld / %d", "%lld / %d", trophies, next);
    col->add_child(bar_with_text(theme, {620, 34}, floor, next < 0 ? floor : next,
                                 next < 0 ? floor : static_cast<double>(trophies),
                                 T::flat_style(T::SURFACE.with_alpha(0.9f), T::GOLD_BORDER, 2, 17),
                                 T::flat_style(T::MANA.darkened(0.15f), Color(0, 0, 0, 0), 0, 17), text, 22));
}

// Makes one of two mirrored buttons at the page's edges. The badge's label comes back through the
// reference parameter, and the label's parent is the badge itself, so callers can read that parent
// only after this call.
Button* BattlePage::side_button(const std::string& icon, const std::string& text, bool left, Label*& badge) {
    UITheme& theme = services_.ui_theme;
    Button* b = add_child(theme.make_button("", T::SURFACE.with_alpha(0.88f), {160, 170}, 22));
    b->name = "side_" + icon;
    if (left) {
        // Both anchors lie on the same edge, so the offsets alone give the size: 18 to 178 is 160
        // wide and 170 to 340 is 170 tall, the same as the button's minimum size.
        b->set_anchors(0, 0, 0, 0);
        b->set_offsets(18, 170, 178, 340);
    } else {
        b->set_anchors(1, 0, 1, 0);
        b->set_offsets(-178, 170, -18, 340);
    }
    auto* col = b->add<VBox>(6.f);
    col->fill_parent();
    col->set_alignment(BoxAlign::CENTER);
    col->set_mouse_filter(MouseFilter::IGNORE);
    col->add_child(menu::icon(services_, icon, 84, T::GOLD_BRIGHT));
    col->add_child(theme.make_label(text, 22, T::TEXT_PRIMARY));
    badge = menu::corner_badge(theme, *b, {48, 48}, 24, 0.22f);
    return b;
}

void BattlePage::build_side_buttons() {
    const Loc& loc = services_.loc;
    Button* pass = side_button("pass", loc.t("PASSE", "PASS"), true, pass_label_);
    pass_badge_ = pass_label_->parent();
    pass->pressed.connect([this] { menu_.navigate("pass"); });
    Button* gift = side_button("gift", loc.t("PRESENTE", "GIFT"), false, gift_label_);
    gift_badge_ = gift_label_->parent();
    gift->pressed.connect([this] { menu_.open_shop_at("offers"); });
}

void BattlePage::build_ranked_card() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const long long points = menu::read_stats(services_.player_profile).rank_points;
    const int league = Ranks::rank_for(points);
    // The league is used as an index without a check, so rank_for has to return a position that
    // exists in the list.
    const RankInfo& info = Ranks::LIST()[static_cast<std::size_t>(league)];
    const Color color = menu::color_of(info.color).with_alpha(1);
    // From LEGENDARY on the bar is drawn full and the text gives the points gained since that
    // league's start; below it, both show the progress within the current division.
    const bool legendary = league >= Ranks::LEGENDARY;

    auto* card = add_child(theme.make_panel(T::SURFACE.with_alpha(0.92f), color, 3, 22));
    card->name = "ranked_card";
    card->set_anchors(0, 1, 1, 1);
    card->set_offsets(40, -450, -40, -316);
    // The style is copied, changed and set as a new one, so whatever else uses the panel's first
    // style keeps its margins.
    StyleBox s = *card->style();
    s.content = Margins{14, 10, 14, 10};
    card->set_style(make_style(s));
    card->set_mouse_filter(MouseFilter::PASS);
    auto* row = card->add<HBox>(12.f);

    // The card holds two separate targets: this area takes all the width that is left and opens
    // the leagues, while the button at its right starts a ranked match.
    Button* left = tap_area(*row, "ranked_leagues");
    left->set_h_flags(FILL | EXPAND);
    left->pressed.connect([this] { menu_.open_leagues(); });
    auto* inner = left->add<HBox>(14.f);
    inner->fill_parent();
    inner->set_mouse_filter(MouseFilter::IGNORE);
    inner->add_child(menu::rank_badge(services_, league, 104));
    auto* col = inner->add<VBox>(6.f);
    col->set_h_flags(FILL | EXPAND);
    col->set_alignment(BoxAlign::CENTER);
    col->set_mouse_filter(MouseFilter::IGNORE);
    auto* title = col->add_child(theme.make_label("RANKED · " + menu::caps(Ranks::full_name(points, loc)), 30,
                                                  color.lightened(0.2f), HAlign::LEFT));
    // Clipping together with the small minimum width lets a long league name be cut off instead of
    // widening the column and squeezing the play button.
    title->set_clip_children(true);
    title->set_custom_min_size({10, 0});
    const long long progress = Ranks::progress_in_division(points);
    // The flags of 0 replace the centring that bar_with_text gives its holder, since the texts in
    // this column are aligned to the left.
    col->add_child(bar_with_text(theme, {500, 30}, 0, 100, legendary ? 100 : static_cast<double>(progress),
                                 T::flat_style(Color(0, 0, 0, 0.35f), Color(0, 0, 0, 0), 0, 15),
                                 T::flat_style(color, Color(0, 0, 0, 0), 0, 15), "", 20))
        ->set_h_flags(0);
    const std::string amount = legendary ? loc.tf("%lld pontos", "%lld points",
                                                  points - static_cast<long long>(Ranks::rank_start(Ranks::LEGENDARY)))
                                         : loc.tf("%lld / %d", "%lld / %d", progress, Ranks::POINTS_PER_DIVISION);
    col->add_child(
        theme.make_label(amount + "  ·  " + loc.tf("baralho de %d cartas", "%d-card deck", Ranks::deck_size(points)),
                         22, T::TEXT_MUTED, HAlign::LEFT));

    // Only the caption depends on this value. The press goes to play_ranked, which asks the
    // account again and opens the account panel when nobody is logged in.
    const bool logged_in = services_.account.is_logged_in();
    ranked_ = row->add_child(theme.make_button(logged_in ? loc.t("JOGAR", "PLAY") : loc.t("ENTRAR", "LOG IN"),
                                               RANKED_PURPLE, {220, 100}, 36));
    ranked_->name = "ranked_play";
    ranked_->set_v_flags(SHRINK_CENTER);
    theme.make_cta(*ranked_, RANKED_GLOW);
    ranked_->pressed.connect([this] { menu_.play_ranked(); });
}

void BattlePage::build_play_buttons() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* row = add<HBox>(18.f);
    row->name = "play_row";
    row->set_alignment(BoxAlign::CENTER);
    place(*row, -300, 200);
    row->set_mouse_filter(MouseFilter::PASS);

    Button* online = row->add_child(theme.make_button("ONLINE", ONLINE_BLUE, {220, 170}, 30));
    online->name = "play_online";
    online->set_v_flags(SHRINK_CENTER);
    online->pressed.connect([this] { menu_.open_lobby(false); });

    Button* battle = row->add_child(theme.make_button(loc.t("BATALHA", "BATTLE"), BATTLE_GOLD, {480, 190}, 66));
    battle->name = "play_ai";
    battle->set_v_flags(SHRINK_CENTER);
    battle->set_text_color(Button::State::NORMAL, BATTLE_TEXT);
    battle->set_text_color(Button::State::HOVER, BATTLE_TEXT_HOVER);
    battle->set_text_color(Button::State::PRESSED, BATTLE_TEXT_HOVER);
    battle->set_outline(4, Color(1, 1, 1, 0.5f));
    theme.make_cta(*battle, BATTLE_GLOW);
    battle->set_pivot_centered(true);
    {
        // One pass takes 2.1 seconds: a wait of 1.6, then wide and flat, narrow and tall, and an
        // elastic return to the normal size. The last step has to end at {1, 1}, where the next
        // pass begins. The centred pivot makes the button swell around its middle.
        Tween& t = battle->create_tween(services_.scheduler);
        t.set_loops(0);
        t.interval(1.6);
        battle->tween_scale(t, {1.07f, 0.95f}, 0.1);
        battle->tween_scale(t, {0.97f, 1.05f}, 0.1);
        battle->tween_scale(t, {1, 1}, 0.3).trans(Trans::ELASTIC).ease(Ease::OUT);
    }
    battle->pressed.connect([this] { menu_.play_local(true); });

    Button* two =
        row->add_child(theme.make_button(loc.t("2\nJOGADORES", "2\nPLAYERS"), T::BUTTON_TEAL, {220, 170}, 30));
    two->name = "play_local";
    two->set_v_flags(SHRINK_CENTER);
    two->pressed.connect([this] { menu_.play_local(false); });

    auto* hint = add_child(theme.make_label(
        loc.t("BATALHA = contra a IA · 2 JOGADORES = no mesmo telemóvel", "BATTLE = vs AI · 2 PLAYERS = same phone"),
        24, T::TEXT_MUTED));
    // Spans from 90 to 50 above the bottom edge, just under the play row, which ends at 100.
    place(*hint, -90, 40, 20);
    hint->set_v_align(VAlign::CENTER);
}

}  // namespace zatra
