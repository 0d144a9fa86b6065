/*
 * Shows the battle pass as a scrolling list of tiers, with a free reward on the left, a road of
 * tier markers in the middle and a premium reward on the right, under a header with progress and
 * offers. The widgets take their content from the player profile while they are made, so a changed
 * profile shows only after another build(). The actions therefore change the profile first and
 * then call build(), which makes a new header and list and queues the old ones for deletion. The
 * feedback label and the particle bursts sit outside those two, so a rebuild leaves them alone.
 */
#include "scenes/battle_pass/battle_pass_panel.hpp"

#include "data/battle_pass.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/shop/piece_skin_preview.hpp"
#include "ui/game_services.hpp"
#include "ui/rewards_dialog.hpp"
#include "ui/shop_widgets.hpp"

#include <algorithm>
#include <memory>

namespace zatra {

using namespace gfx;
using T = UITheme;
using BP = BattlePassPanel;

namespace {

constexpr Color BANNER = Color::hex(0x2A1A4A);
constexpr Color MARKER = Color::hex(0x5B2FA0);
constexpr Color XP_FILL = Color::hex(0x4FA3FF);
constexpr Color NEXT_TEXT = Color::hex(0x3B2A05);
constexpr Color UNLOCK_GLOW = Color::hex(0xC9A6FF);

// The margin applies to all four sides of the content. A radius of half the side makes a square
// box round: the tier badge is 150 wide with radius 75, the road's markers are 100 wide with
// radius 50.
StyleRef box(Color bg, Color border, float width, float radius, float margin, Color glow = {}, float glow_size = 0) {
    StyleBox s;
    s.bg = bg;
    s.border = border;
    s.border_width = width;
    s.radius = radius;
    s.content = Margins::all(margin);
    s.shadow = glow;
    s.shadow_size = glow_size;
    return make_style(s);
}

// An empty widget that only takes up room; it ignores the mouse so that presses and drags are not
// caught by it.
std::unique_ptr<Widget> fixed(Vec2 size) {
    auto w = std::make_unique<Widget>();
    w->set_custom_min_size(size);
    w->set_mouse_filter(MouseFilter::IGNORE);
    return w;
}

bool contains(const std::vector<int>& list, int tier) {
    return std::find(list.begin(), list.end(), tier) != list.end();
}

}  // namespace

BattlePassPanel::BattlePassPanel(GameServices& services) : MenuPanel(services) { name = "battle_pass_panel"; }

BattlePassPanel::~BattlePassPanel() = default;

std::string BattlePassPanel::get_title() const { return services_.loc.t("PASSE DE BATALHA", "BATTLE PASS"); }

// The cast holds because build() is what sets list_, always from a ScrollArea. The result is null
// before the first build, so callers have to check it.
ScrollArea* BattlePassPanel::list() const { return static_cast<ScrollArea*>(list_.get()); }

// Row t starts at (t - 1) * ROW_H, so this leaves half a row of the tier before it in view: tier 5
// scrolls to 3.5 rows while its own row starts at 4. Tier 1 would give -0.5 rows and is held at 0.
float BattlePassPanel::scroll_for_tier(int tier) { return std::max(0.f, (static_cast<float>(tier) - 1.5f) * ROW_H); }

void BattlePassPanel::build_content() {
    // Made once here and not in build(), so a message set just before a rebuild stays on screen.
    auto feedback = services_.ui_theme.make_label("", 26, T::POSITIVE);
    feedback->name = "pass_feedback";
    feedback->set_autowrap(true);
    feedback_ = content->add_child(std::move(feedback));
    build();
    // Once the rows have their heights, the reached tier comes near the top.
    scroll_later(scroll_for_tier(services_.player_profile.bp_tier()), 10);
}

// Waits, one frame at a time, until the list can scroll as far as y, then scrolls once and
// disconnects. With tries at 10, a list that stays too short makes nine frames wait and the tenth
// scrolls anyway, so the wait always ends.
void BattlePassPanel::scroll_later(float y, int tries) {
    // Checked after each frame's timers, and so after the layout of the frame before.
    auto left = std::make_shared<int>(tries);
    // A weak reference to this particular list: if a rebuild frees it while the wait is still on,
    // the callback finds null and ends itself instead of touching a dead widget or scrolling the
    // newer list.
    const WidgetRef me = list_;
    scroll_ = services_.scheduler.frame.connect([this, me, y, left](double) {
        auto* s = static_cast<ScrollArea*>(me.get());
        if (!s) {
            scroll_ = {};
            return;
        }
        // Until it is laid out the list has no height to scroll through.
        if (s->max_scroll().y < y && --*left > 0) return;
        // From here on the player scrolls freely; the connection is dropped right after, or the
        // list would be pulled back to y on every frame.
        s->set_scroll({0, y});
        scroll_ = {};
    });
}

// Replaces the header and the list as a whole. On the first call both references are empty and
// there is nothing to remove. Pointers to rows, cells or buttons must not be kept across a call.
void BattlePassPanel::build() {
    // Stays -1 when there was no list, so the first build leaves the scrolling to build_content().
    // A list standing at its top gives 0 and is not scrolled back either.
    float keep = -1;
    for (WidgetRef* r : {&header_, &list_})
        if (Widget* w = r->get()) {
            if (r == &list_) keep = static_cast<ScrollArea*>(w)->scroll().y;
            // It may hold the button whose press got us here: it goes at the end of the frame.
            w->set_visible(false);
            w->queue_free();
        }
    ++builds_;
    Widget* header = content->add_child(build_header());
    // add_child put the header behind the feedback label, so it is moved to the front. The list is
    // added afterwards, which gives the order header, feedback, list.
    content->move_child(header, 0);
    header_ = header->ref();

    auto* scroll = content->add<ScrollArea>(true, false);
    scroll->name = "pass_list";
    scroll->set_v_flags(FILL | EXPAND);
    auto* rows = scroll->add<VBox>(0.f);
    rows->set_h_flags(FILL | EXPAND);
    // claim() finds a row as child(tier - 1) of this box, so the rows must go in by tier from 1,
    // with nothing else among them.
    for (int tier = 1; tier <= BattlePass::TIERS; ++tier) rows->add_child(build_row(tier));
    list_ = scroll->ref();
    // The new list has no height yet, so the old position cannot be set at once and has to wait
    // for the layout.
    if (keep > 0) scroll_later(keep, 10);
}

// Builds the header from the profile as it is now. The premium offer and the claim-all button are
// left out when they do not apply, so the header's height can change between builds.
std::unique_ptr<Widget> BattlePassPanel::build_header() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& p = services_.player_profile;
    const int reached = p.bp_tier();

    auto head = std::make_unique<VBox>(12.f);
    head->name = "pass_header";

    // Banner: the tier badge, the season, the experience bar and how experience is earned.
    auto* banner = head->add<Panel>(box(BANNER, LEGEND, 4, 24, 18, LEGEND.with_alpha(0.25f), 12));
    auto* row = banner->add<HBox>(18.f);
    auto* badge = row->add<Panel>(box(MARKER, LEGEND, 5, 75, 0));
    badge->set_custom_min_size({150, 150});
    badge->set_v_flags(SHRINK_CENTER);
    auto* badge_col = badge->add<VBox>(0.f);
    badge_col->set_alignment(BoxAlign::CENTER);
    badge_col->add_child(theme.make_label(loc.t("NÍVEL", "TIER"), 22, T::TEXT_MUTED));
    Label* tier_label = badge_col->add_child(theme.make_label(std::to_string(reached), 64, Color(1, 1, 1, 1)));
    tier_label->name = "pass_tier";

    auto* right = row->add<VBox>(10.f);
    right->set_h_flags(FILL | EXPAND);
    right->set_alignment(BoxAlign::CENTER);
    auto* season = right->add<HBox>(10.f);
    season->add_child(menu::icon(services_, "pass", 56));
    Label* name = season->add_child(theme.make_label(BattlePass::season_name(loc), 30, LEGEND, HAlign::LEFT));
    name->set_autowrap(true);
    name->set_h_flags(FILL | EXPAND);
    name->set_v_align(VAlign::CENTER);

    auto* bar_holder = right->add<Widget>();
    bar_holder->set_custom_min_size({0, 46});
    auto* bar = bar_holder->add<ProgressBar>(box(Color(0, 0, 0, 0.45f), LEGEND.darkened(0.3f), 2, 23, 0),
                                             box(XP_FILL, Color(0, 0, 0, 0), 0, 23, 0));
    bar->name = "pass_xp";
    bar->fill_parent();
    // The bar takes bp_tier_progress() without converting it, so this range has to match
    // BattlePass::XP_PER_TIER, which the text over the bar prints.
    bar->set_range(0, 100);
    bar->set_value(0);
    const int progress = p.bp_tier_progress();
    {
        // The tween runs for 0.9 and a claim may rebuild the header in that time, so the callback
        // looks the bar up through a reference and does nothing once it is gone. Each rebuild
        // fills the new bar from 0 again.
        const WidgetRef me = bar->ref();
        Tween& t = bar->create_tween(services_.scheduler);
        t.method<float>(
             [me](float v) {
                 if (auto* b = static_cast<ProgressBar*>(me.get())) b->set_value(v);
             },
             0.f, static_cast<float>(progress), 0.9)
            .trans(Trans::CUBIC)
            .ease(Ease::OUT);
    }
    const std::string bar_text = reached >= BattlePass::TIERS
                                     ? loc.t("PASSE COMPLETO!", "PASS COMPLETE!")
                                     : loc.tf("%d / %d XP", "%d / %d XP", progress, BattlePass::XP_PER_TIER);
    Label* bar_label = bar_holder->add_child(theme.make_label(bar_text, 26, Color(1, 1, 1, 1)));
    bar_label->name = "pass_xp_text";
    bar_label->fill_parent();
    bar_label->set_v_align(VAlign::CENTER);
    bar_label->set_outline(3, Color(0, 0, 0, 0.6f));
    Label* how =
        right->add_child(theme.make_label(loc.tf("Vitória +%d · Derrota +%d · 1ª vitória do dia +%d XP",
                                                 "Win +%d · Loss +%d · First win of the day +%d XP", BattlePass::XP_WIN,
                                                 BattlePass::XP_LOSS, BattlePass::XP_FIRST_WIN_OF_DAY),
                                          22, T::TEXT_MUTED, HAlign::LEFT));
    how->set_autowrap(true);

    // The premium offer, while the premium track is locked.
    if (!p.bp_premium()) {
        auto* offer = head->add<Panel>(box(PREMIUM_BG, LEGEND, 4, 22, 16));
        offer->name = "premium_offer";
        auto* col = offer->add<VBox>(10.f);
        col->set_alignment(BoxAlign::CENTER);
        Label* title = col->add_child(theme.make_label(
            loc.t("PASSE PREMIUM — 3 SKINS LENDÁRIAS EXCLUSIVAS", "PREMIUM PASS — 3 EXCLUSIVE LEGENDARY SKINS"), 28,
            LEGEND));
        title->set_autowrap(true);
        auto* previews_center = col->add<CenterContainer>();
        auto* previews = previews_center->add<HBox>(14.f);
        // The offer's title counts three skins and these three tiers supply the previews, so a
        // change to the premium rewards at 10, 20 or 30 has to be matched here and in the title.
        for (int tier : {10, 20, 30}) {
            const Reward r = BattlePass::premium_reward(tier);
            if (r.skin_type == "piece") {
                // Made at the first piece preview and kept in the panel, so the previews of this
                // header and of later ones share a single shading object.
                if (!shading_) shading_ = std::make_shared<PieceShading>();
                previews->add_child(piece_skin_preview(services_, r.id, {290, 150}, shading_, T::PLAYER1));
            } else {
                previews->add_child(ShopWidgets::skin_preview(services_, r.skin_type, r.id, {290, 150}));
            }
        }
        auto* button_center = col->add<CenterContainer>();
        Button* unlock = button_center->add_child(theme.make_button(
            loc.tf("DESBLOQUEAR PREMIUM — %d GEMAS", "UNLOCK PREMIUM — %d GEMS", BattlePass::PREMIUM_COST_GEMS),
            T::BUTTON_PURPLE, {760, 100}, 34));
        unlock->name = "unlock_premium";
        theme.make_cta(*unlock, UNLOCK_GLOW);
        unlock->pressed.connect([this] { unlock_premium(); });
    }

    // The number on the button comes from the profile, while claim_all() walks the tiers itself
    // with bp_can_claim(); the two have to agree on what counts as claimable.
    const int claimable = p.bp_claimable_count();
    if (claimable > 0) {
        auto* center = head->add<CenterContainer>();
        Button* all = center->add_child(theme.make_button(loc.tf("RECEBER TUDO (%d)", "CLAIM ALL (%d)", claimable),
                                                          T::BUTTON_GREEN, {560, 96}, 36));
        all->name = "claim_all";
        theme.make_cta(*all, T::POSITIVE);
        all->pressed.connect([this] { claim_all(); });
    }

    // Column heads over the two tracks, with the road's width between them.
    auto* heads = head->add<HBox>(0.f);
    Label* free_head = heads->add_child(theme.make_label(loc.t("GRÁTIS", "FREE"), 30, T::TEXT_PRIMARY));
    free_head->set_h_flags(FILL | EXPAND);
    heads->add_child(fixed({ROAD_W, 0}));
    Label* premium_head = heads->add_child(theme.make_label("PREMIUM", 30, LEGEND));
    premium_head->set_h_flags(FILL | EXPAND);
    return head;
}

std::unique_ptr<Widget> BattlePassPanel::build_row(int tier) {
    auto row = std::make_unique<HBox>(0.f);
    row->name = "tier_" + std::to_string(tier);
    row->set_custom_min_size({0, ROW_H});
    // claim() relies on this order of children: 0 the free cell, 1 the road, 2 the premium cell.
    // Both cells expand and the road has a fixed width.
    Widget* left = row->add_child(build_cell(tier, false));
    left->set_h_flags(FILL | EXPAND);
    row->add_child(build_road(tier, services_.player_profile.bp_tier()));
    Widget* right = row->add_child(build_cell(tier, true));
    right->set_h_flags(FILL | EXPAND);
    return row;
}

// Draws one row's piece of the road. With 4 tiers reached, rows 1 to 4 get the lit bar and marker,
// row 5 gets the tag for the next tier, and the rest stay muted. Once the last tier is reached no
// row is tagged.
std::unique_ptr<Widget> BattlePassPanel::build_road(int tier, int reached) {
    UITheme& theme = services_.ui_theme;
    const bool on = tier <= reached;
    auto road = std::make_unique<Widget>();
    road->set_custom_min_size({ROAD_W, ROW_H});
    road->set_mouse_filter(MouseFilter::IGNORE);
    auto* bar = road->add<ColorRect>(on ? LEGEND : Color(1, 1, 1, 0.15f));
    bar->set_anchors(0.5f, 0, 0.5f, 1);
    // A strip 12 wide over the full height of the row. The rows' box has no spacing, so the strips
    // join into one unbroken line.
    bar->set_offsets(-6, 0, 6, 0);
    auto* marker = road->add<Panel>(box(on ? MARKER : T::SURFACE, on ? LEGEND : T::DISABLED, 4, 50, 0));
    marker->name = "marker";
    marker->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    marker->set_offsets(-50, -50, 50, 50);
    Label* number =
        marker->add_child(theme.make_label(std::to_string(tier), 40, on ? Color(1, 1, 1, 1) : T::TEXT_MUTED));
    number->fill_parent();
    number->set_v_align(VAlign::CENTER);
    if (tier == reached + 1 && reached < BattlePass::TIERS) {
        theme.attention_pulse(*marker, 0.1f, 0.9);
        auto* tag = road->add<Panel>(box(LEGEND, Color(1, 1, 1, 1), 2, 12, 2));
        tag->name = "next_tag";
        tag->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
        // The marker ends 50 below the centre, so the tag starts 2 under it and is 116 by 32.
        // ROW_H has to leave at least 84 below the centre for it.
        tag->set_offsets(-58, 52, 58, 84);
        Label* text = tag->add_child(theme.make_label(services_.loc.t("PRÓXIMO", "NEXT"), 20, NEXT_TEXT));
        text->set_v_align(VAlign::CENTER);
    }
    return road;
}

// Builds one reward cell, which is claimable, claimed, locked or simply not reached yet. A
// claimable cell gets the glowing border and a button, claimed and locked ones a dimmed reward
// with a mark, and one not reached just the plain frame.
std::unique_ptr<Widget> BattlePassPanel::build_cell(int tier, bool premium) {
    UITheme& theme = services_.ui_theme;
    const PlayerProfile& p = services_.player_profile;
    const Reward r = premium ? BattlePass::premium_reward(tier) : BattlePass::free_reward(tier);
    const bool claimed = contains(premium ? p.bp_claimed_premium() : p.bp_claimed_free(), tier);
    // Locked means only that the premium track has not been bought; a free cell is never locked,
    // even when its tier has not been reached.
    const bool locked = premium && !p.bp_premium();
    const bool claimable = p.bp_can_claim(tier, premium);

    auto holder = std::make_unique<MarginContainer>(Margins{6, 10, 6, 10});
    holder->name = premium ? "premium_cell" : "free_cell";
    StyleRef style;
    const Color fill = premium ? PREMIUM_BG : T::SURFACE;
    // Tested before the track, so that a claimable premium cell gets the green border rather than
    // the gold one.
    if (claimable)
        style = box(fill, T::POSITIVE, 5, 20, 10, T::POSITIVE.with_alpha(0.45f), 14);
    else if (premium)
        style = box(fill, r.type == "skin" ? LEGEND : LEGEND.darkened(0.2f), 3, 20, 10);
    else
        style = box(fill, T::GOLD_BORDER.darkened(0.2f), 3, 20, 10);
    auto* frame = holder->add<Panel>(style);
    auto* center = frame->add<CenterContainer>();
    auto* col = center->add<VBox>(6.f);
    col->set_alignment(BoxAlign::CENTER);
    auto* view_box = col->add<StackLayer>();
    view_box->set_mouse_filter(MouseFilter::IGNORE);
    // A claimable cell gives up 30 of the reward's height towards the button of height 60 that
    // goes under it.
    Widget* view = view_box->add_child(ShopWidgets::reward_view(services_, r, {300, claimable ? 140.f : 170.f}));
    if (claimed || locked) {
        // Only the reward is dimmed. The mark is added to the layer beside it, not inside it, and
        // so keeps its full strength.
        view->set_modulate(Color(1, 1, 1, 0.4f));
        auto* mark_center = view_box->add<CenterContainer>();
        mark_center->set_mouse_filter(MouseFilter::IGNORE);
        // Claimed wins over locked, so a cell that is both would show the check.
        Widget* mark = mark_center->add_child(menu::icon(services_, claimed ? "check" : "lock", 74));
        mark->name = claimed ? "claimed_mark" : "locked_mark";
    }
    if (claimable) {
        Button* b =
            col->add_child(theme.make_button(services_.loc.t("RECEBER", "CLAIM"), T::BUTTON_GREEN, {240, 60}, 26));
        b->name = std::string(premium ? "claim_premium_" : "claim_free_") + std::to_string(tier);
        b->set_h_flags(SHRINK_CENTER);
        theme.make_cta(*b, T::POSITIVE);
        b->pressed.connect([this, tier, premium] { claim(tier, premium); });
        theme.attention_pulse(*frame, 0.03f, 1.0);
    }
    return holder;
}

// ---- actions

void BattlePassPanel::show_message(const std::string& text, bool ok) {
    // There is no label until build_content() has run; a message before that is dropped.
    if (!feedback_) return;
    feedback_->set_text(text);
    feedback_->set_color(ok ? T::POSITIVE : T::DAMAGE_TEXT);
}

// Takes a point in canvas coordinates, as canvas_rect() gives them. The particles are a child of
// the panel and not of the list, so the build() that follows a claim does not remove them.
void BattlePassPanel::burst(Vec2 canvas_point) {
    BurstParams params;
    params.count = 60;
    params.color = LEGEND;
    params.speed = 700;
    params.size = 12;
    params.life = 1.1f;
    params.pull = {0, 900};
    params.spread = 3.14159265f;
    // Minus a quarter turn points straight up, since y grows downwards; the positive y of the pull
    // then brings the particles back down.
    params.direction = -1.5707963f;
    auto* b = add<ParticleBurst>(services_.scheduler, params, static_cast<std::uint64_t>(services_.scheduler.msec()));
    b->set_mouse_filter(MouseFilter::IGNORE);
    b->set_position(to_local(canvas_point));
}

void BattlePassPanel::claim(int tier, bool premium) {
    // Asked again at the press, because the button shows the state of the last build and the
    // profile may have changed since.
    if (!services_.player_profile.bp_can_claim(tier, premium)) return;
    // The cell's centre, before the rows are built again.
    Vec2 at = canvas_rect().center();
    // Each step may yield null, and then the burst stays at the centre of the panel. The place
    // must be read before build(), which hides this row and puts a new one without a layout in its
    // stead.
    if (ScrollArea* s = list())
        if (Widget* rows = s->content())
            if (Widget* row = rows->child(tier - 1))
                if (Widget* cell = row->child(premium ? 2 : 0)) at = cell->canvas_rect().center();
    const Reward r = services_.player_profile.bp_claim(tier, premium);
    // An empty reward means that nothing was granted, so there is no sound, no dialog and no
    // rebuild.
    if (r.empty()) return;
    services_.sfx.play("reward");
    burst(at);
    RewardsDialog* d = ShopWidgets::show_rewards(services_, *this, services_.loc.t("RECOMPENSA!", "REWARD!"), {r});
    dialogs_.push_back(d->ref());
    build();
}

// Claims tier by tier, the free reward before the premium one, and shows everything in a single
// dialog instead of one for each reward.
void BattlePassPanel::claim_all() {
    PlayerProfile& p = services_.player_profile;
    std::vector<Reward> got;
    // Tiers above the reached one are not asked about. Each claim goes through the same
    // bp_can_claim() test as a single one, so claimed and locked rewards are skipped.
    for (int tier = 1; tier <= p.bp_tier(); ++tier)
        for (bool premium : {false, true})
            if (p.bp_can_claim(tier, premium)) {
                Reward r = p.bp_claim(tier, premium);
                if (!r.empty()) got.push_back(std::move(r));
            }
    if (!got.empty()) {
        services_.sfx.play("level_up");
        RewardsDialog* d =
            ShopWidgets::show_rewards(services_, *this, services_.loc.t("RECOMPENSAS!", "REWARDS!"), got);
        dialogs_.push_back(d->ref());
    }
    // Runs even when nothing was granted, which brings the buttons back in line with the profile.
    build();
}

void BattlePassPanel::unlock_premium() {
    // Read before the call, because an empty result alone does not tell a new purchase from a
    // track that was already unlocked; only the first gets the message, the sound and the burst.
    const bool was = services_.player_profile.bp_premium();
    const std::string result = services_.player_profile.bp_unlock_premium();
    if (result.empty()) {
        if (!was) {
            show_message(
                services_.loc.t("Premium desbloqueado! Recebe as recompensas premium dos níveis já alcançados.",
                                "Premium unlocked! Claim the premium rewards for tiers already reached."),
                true);
            services_.sfx.play("purchase");
            burst(canvas_rect().center());
        }
    } else {
        // A result that is not empty is the reason for the refusal, shown to the player word for
        // word.
        show_message(result, false);
        services_.sfx.play("error");
    }
    // After a purchase this removes the offer, takes the locks off the premium cells and adds
    // buttons for the tiers already reached.
    build();
}

// References to dialogs that are gone stay in the list and give null. A dialog queued for deletion
// counts as closed already, although it still exists until it is freed.
bool BattlePassPanel::dialog_open() const {
    for (const WidgetRef& r : dialogs_)
        if (Widget* w = r.get(); w && !w->free_queued()) return true;
    return false;
}

// The point does not matter: while a rewards dialog is open, swipes are blocked over the whole
// panel.
bool BattlePassPanel::blocks_swipe_at(Vec2) const { return dialog_open(); }

}  // namespace zatra
