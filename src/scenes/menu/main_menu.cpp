/*
 * Runs the main menu's shell: a top bar, an area with one page, a navigation bar and a layer for
 * overlays. The bar's buttons, swipes and open_shop_at change current_ and call show_page, which
 * builds the new page and, when a direction is given, enters both pages in slides_ for step_slides
 * to move on each frame. refresh_stats copies the profile's values into labels and badges after
 * profile or account changes and after each page switch. build can run again, so pointers into the
 * former widget tree are cleared at its start, while the overlays are followed through WidgetRefs.
 */
#include "scenes/menu/main_menu.hpp"

#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/battle_pass/battle_pass_panel.hpp"
#include "scenes/decks/collection_screen.hpp"
#include "scenes/decks/deck_builder.hpp"
#include "scenes/decks/rules_screen.hpp"
#include "scenes/menu/battle_page.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/menu/menu_panel.hpp"
#include "scenes/menu/profile_view.hpp"
#include "scenes/online/account_screen.hpp"
#include "scenes/online/lobby_screen.hpp"
#include "scenes/shop/shop_panel.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

#include <charconv>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr Color NAV_FILL = Color::hex(0x14202B);
constexpr Color NAV_CURRENT = Color::hex(0x2C5B8C);

struct PageTitle {
    const char* key;
    const char* pt;
    const char* en;
};
constexpr PageTitle PAGE_TITLES[] = {
    {"shop", "LOJA", "SHOP"},    {"cards", "CARTAS", "CARDS"}, {"battle", "BATALHA", "BATTLE"},
    {"deck", "BARALHO", "DECK"}, {"pass", "PASSE", "PASS"},
};

const PageTitle& title_of(const std::string& key) {
    for (const PageTitle& t : PAGE_TITLES)
        if (key == t.key) return t;
    // An unknown key gets the battle entry, which stands at index 2; reordering the table would
    // change this fallback.
    return PAGE_TITLES[2];
}

// A bar along one edge with a gold line on its inner side.
std::unique_ptr<Widget> bar(Color fill, bool line_at_bottom) {
    auto w = std::make_unique<Widget>();
    w->add<ColorRect>(fill)->fill_parent();
    auto* line = w->add<ColorRect>(T::GOLD_BORDER);
    if (line_at_bottom) {
        line->set_anchors(0, 1, 1, 1);
        line->set_offsets(0, -4, 0, 0);
    } else {
        line->set_anchors(0, 0, 1, 0);
        line->set_offsets(0, 0, 0, 4);
    }
    return w;
}

// True only when the whole text is one number: "1200" passes, while an empty text, "1.2K" and "12
// " fail. from_chars stops at the first character it cannot use, so the end has to be compared as
// well. For "1.2K" it still writes 1 to out, so out means nothing when the result is false.
bool whole_number(const std::string& s, long long& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}

}  // namespace

// One value for every MainMenu of the running program, so a menu made later, for instance after a
// match, opens on the page shown last.
std::string& MainMenu::start_page() {
    static std::string page = "battle";
    return page;
}

// Lasts as long as the program runs: once on_back has closed an optional update dialog, a menu
// made later still finds it dismissed.
bool& MainMenu::update_dismissed() {
    static bool dismissed = false;
    return dismissed;
}

bool MainMenu::valid_page(const std::string& key) {
    for (const char* p : PAGES)
        if (key == p) return true;
    return false;
}

MainMenu::MainMenu(GameServices& services, std::string page) : Screen("menu"), services_(services) {
    // A page name that is not valid leaves the remembered page alone; a valid one also becomes the
    // start page of later menus.
    if (valid_page(page)) start_page() = page;
    // start_page() hands out a writable reference, so its content is checked again before it is
    // used.
    current_ = valid_page(start_page()) ? start_page() : "battle";
    rebuild_on(services_.loc.language_changed);
    listening_ += services_.player_profile.profile_changed.connect([this] { refresh_stats(); });
    listening_ += services_.account.changed.connect([this] { on_account_changed(); });
    slide_clock_ = services_.scheduler.frame.connect([this](double dt) { step_slides(dt); });
}

MainMenu::~MainMenu() { *alive_ = false; }

// Ends the profile and account callbacks and makes the closed handlers of open panels do nothing,
// although the object itself still exists.
void MainMenu::leave() {
    *alive_ = false;
    listening_.clear();
}

// Gives -1 for an unknown key. Callers compare two indices to find the slide's direction, which
// fits the screen because the navigation bar is built from PAGES in the same order.
int MainMenu::page_index(const std::string& key) const {
    for (std::size_t i = 0; i < PAGES.size(); ++i)
        if (key == PAGES[i]) return static_cast<int>(i);
    return -1;
}

void MainMenu::build() {
    UITheme& theme = services_.ui_theme;
    const float inset = theme.safe_top();
    // The count already includes the build in progress, so the music, the account refresh and the
    // update check start with the first build and not again after a rebuild.
    const bool first = builds() == 1;
    // The pages of the shell built before go with it.
    slides_.clear();
    shown_page_ = {};
    // The entries and labels are set to null until the new bars fill them; style_nav, nav_badge
    // and refresh_stats test for that, so they cannot reach a widget of the former shell.
    for (NavEntry& e : nav_) e = NavEntry{};
    gold_ = gems_ = trophies_ = name_ = nullptr;

    // Every press and release over the shell passes here first, for the swipe.
    auto* shell = page().add<InputArea>([this](InputEvent& e) { return track_swipe(e); },
                                        [this](InputEvent& e) {
                                            // The result is dropped and false returned here.
                                            // Should both callbacks see the same release, the
                                            // first one has already cleared press_may_swipe_, so
                                            // the page changes once.
                                            track_swipe(e);
                                            return false;
                                        });
    shell->name = "menu_shell";
    shell->fill_parent();
    shell->add<MenuBackground>(theme, services_.player_profile)->fill_parent();

    page_area_ = shell->add<Widget>();
    page_area_->name = "page_area";
    page_area_->set_anchors(0, 0, 1, 1);
    // The area takes what the two bars leave free. The top bar is taller by the safe inset, so the
    // same inset is added here.
    page_area_->set_offsets(0, TOP_H + inset, 0, -NAV_H);
    page_area_->set_clip_children(true);
    page_area_->set_mouse_filter(MouseFilter::PASS);

    build_top_bar(*shell, inset);
    build_nav_bar(*shell);

    // Added after the page area and the bars so that overlays lie above them. IGNORE keeps the
    // empty layer from taking touches meant for what is below.
    overlays_ = shell->add<Widget>();
    overlays_->name = "overlays";
    overlays_->fill_parent();
    overlays_->set_mouse_filter(MouseFilter::IGNORE);

    style_nav();
    // Direction 0 puts the page in place at once. It comes after style_nav and the bars because
    // show_page ends by refreshing labels and badges, which must exist by then.
    show_page(0);
    refresh_stats();
    if (first) {
        services_.sfx.play_music("music_menu");
        // The account is passed as a parameter and not captured: the lambda object is gone at the
        // end of this statement, while the coroutine may go on and keeps its own copy of the
        // reference. Nothing waits for the task, and it does not use the menu.
        static_cast<void>([](Account& account) -> Task<> { co_await account.refresh(); }(services_.account));
        check_update();
    }
}

void MainMenu::build_top_bar(Widget& parent, float inset) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* top = parent.add_child(bar(T::SURFACE.with_alpha(0.92f), true));
    top->name = "top_bar";
    top->set_anchors(0, 0, 1, 0);
    top->set_offsets(0, 0, 0, TOP_H + inset);
    top->set_mouse_filter(MouseFilter::PASS);
    // The bar's background reaches up under the safe inset, while its content starts 8 units below
    // it.
    auto* margin = top->add<MarginContainer>(Margins{20, inset + 8, 20, 12});
    margin->fill_parent();
    auto* row = margin->add<HBox>(14.f);

    // Avatar, name and trophies: one tap area that opens the account screen.
    auto* who = row->add<Button>();
    who->name = "account_area";
    who->set_custom_min_size({460, 140});
    who->set_v_flags(SHRINK_CENTER);
    who->set_style(Button::State::NORMAL, T::flat_style(Color(0, 0, 0, 0)));
    who->set_style(Button::State::HOVER, T::flat_style(Color(1, 1, 1, 0.04f), Color(0, 0, 0, 0), 0, 18));
    who->set_style(Button::State::PRESSED, T::flat_style(Color(1, 1, 1, 0.08f), Color(0, 0, 0, 0), 0, 18));
    who->pressed.connect([this] { open_account(""); });
    auto* inner = who->add<HBox>(16.f);
    inner->fill_parent();
    inner->set_mouse_filter(MouseFilter::IGNORE);
    // Created in the first build and kept through later ones, so a rebuild of the shell uses the
    // same program again.
    if (!preview_program_) preview_program_ = std::make_shared<menu::PiecePreviewProgram>();
    inner->add_child(menu::avatar(services_, 124.f, theme.pictures.get("art/pieces/Cavaleiro.png"), preview_program_));
    auto* texts = inner->add<VBox>(6.f);
    texts->set_h_flags(FILL | EXPAND);
    texts->set_alignment(BoxAlign::CENTER);
    texts->set_mouse_filter(MouseFilter::IGNORE);
    auto name = theme.make_label("", 36, T::TEXT_PRIMARY, HAlign::LEFT);
    name->set_clip_children(true);
    name->set_custom_min_size({300, 0});
    name->set_h_flags(FILL);
    name_ = texts->add_child(std::move(name));
    auto* trophy_row = texts->add<HBox>(8.f);
    trophy_row->set_mouse_filter(MouseFilter::IGNORE);
    trophy_row->add_child(menu::icon(services_, "trophy", 40, T::MANA));
    trophies_ = trophy_row->add_child(theme.make_label("0", 32, T::MANA, HAlign::LEFT));
    trophies_->name = "trophies";

    // An empty widget that takes all the free width, which pushes the money column and the gear to
    // the right.
    row->add<Widget>()->set_h_flags(FILL | EXPAND);

    auto* money = row->add<VBox>(10.f);
    money->set_v_flags(SHRINK_CENTER);
    for (const char* currency : {"gold", "gems"}) {
        auto* line = money->add<HBox>(8.f);
        menu::Pill pill = menu::currency_pill(services_, currency, 30);
        pill.root->set_custom_min_size({240, 0});
        // The pill moves into the line here, so the pointer that add_child returns is kept for the
        // animation in set_count. pill.label stays usable because the label was not moved itself;
        // its owner is the subtree.
        Widget* root = line->add_child(std::move(pill.root));
        Button* plus = line->add_child(theme.make_button("", T::BUTTON_GREEN, {52, 52}, 20));
        plus->name = std::string("plus_") + currency;
        auto* cross = plus->add_child(menu::icon(services_, "plus", 40, Color(1, 1, 1, 1)));
        cross->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
        cross->set_offsets(-20, -20, 20, 20);
        cross->set_mouse_filter(MouseFilter::IGNORE);
        // One side has to be a std::string: comparing two char pointers would compare addresses
        // and not the texts.
        const std::string tab = currency == std::string("gold") ? "offers" : "gems";
        plus->pressed.connect([this, tab] { open_shop_at(tab); });
        if (currency == std::string("gold")) {
            gold_ = pill.label;
            gold_pill_ = root;
            gold_->name = "gold";
        } else {
            gems_ = pill.label;
            gems_pill_ = root;
            gems_->name = "gems";
        }
    }

    Button* gear = row->add_child(theme.make_button("", T::SURFACE_LIGHT, {110, 110}, 20));
    gear->name = "gear";
    gear->set_v_flags(SHRINK_CENTER);
    auto* wheel = gear->add_child(menu::icon(services_, "gear", 72, T::TEXT_PRIMARY));
    wheel->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    wheel->set_offsets(-36, -36, 36, 36);
    wheel->set_mouse_filter(MouseFilter::IGNORE);
    gear->pressed.connect([this] { open_settings(); });
    (void)loc;
}

void MainMenu::build_nav_bar(Widget& parent) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* nav = parent.add_child(bar(NAV_FILL, false));
    nav->name = "nav_bar";
    nav->set_anchors(0, 1, 1, 1);
    nav->set_offsets(0, -NAV_H, 0, 0);
    nav->set_mouse_filter(MouseFilter::PASS);
    auto* margin = nav->add<MarginContainer>(Margins{8, 14, 8, 10});
    margin->fill_parent();
    auto* row = margin->add<HBox>(6.f);
    for (std::size_t i = 0; i < PAGES.size(); ++i) {
        const std::string key = PAGES[i];
        // nav_ and PAGES share their index; nav_badge and pop_nav_icon find an entry through
        // page_index and depend on that.
        NavEntry& e = nav_[i];
        e.key = key;
        e.button = row->add<Button>();
        e.button->name = "nav_" + key;
        e.button->set_h_flags(FILL | EXPAND);
        theme.juice_button(*e.button);
        auto* col = e.button->add<VBox>(2.f);
        col->fill_parent();
        col->set_alignment(BoxAlign::CENTER);
        col->set_mouse_filter(MouseFilter::IGNORE);
        e.icon = col->add_child(menu::icon(services_, key, 86, Color(1, 1, 1, 1)));
        e.icon->set_pivot_centered(true);
        const PageTitle& t = title_of(key);
        e.title = col->add_child(theme.make_label(loc.t(t.pt, t.en), 24, T::TEXT_MUTED));
        // corner_badge returns the label inside the badge; refresh_stats shows and hides the whole
        // badge, hence the parent.
        e.badge = menu::corner_badge(theme, *e.button, {44, 44}, 22, 0.2f)->parent();
        e.button->pressed.connect([this, key] { navigate(key); });
    }
}

void MainMenu::style_nav() {
    for (NavEntry& e : nav_) {
        if (!e.button) continue;
        const bool on = e.key == current_;
        const StyleRef style =
            on ? T::flat_style(NAV_CURRENT, T::GOLD_BRIGHT, 3, 18) : T::flat_style(Color(0, 0, 0, 0));
        // All four states get the same style, so the highlight shows which page is current and
        // does not change under a finger.
        for (auto s : {Button::State::NORMAL, Button::State::HOVER, Button::State::PRESSED, Button::State::DISABLED})
            e.button->set_style(s, style);
        // A pop still running from pop_nav_icon would go on writing the scale, so it is ended
        // before the resting size is set.
        e.icon->kill_tweens();
        e.icon->set_scale(Vec2(on ? 1.18f : 0.92f));
        e.title->set_color(on ? T::GOLD_BRIGHT : T::TEXT_MUTED);
    }
}

Widget* MainMenu::nav_badge(const std::string& key) const {
    const int i = page_index(key);
    return i < 0 ? nullptr : nav_[static_cast<std::size_t>(i)].badge;
}

BattlePage* MainMenu::battle_page() const {
    // Both tests matter: current_ changes before show_page replaces the widget, so for a moment
    // the key and the page shown can disagree.
    return current_ == "battle" ? dynamic_cast<BattlePage*>(shown_page_.get()) : nullptr;
}

// ---- pages

void MainMenu::navigate(const std::string& key) {
    if (!valid_page(key) || key == current_) return;
    // 1 when the target lies further along in PAGES, -1 when it lies before the current page;
    // show_page brings the new page in from that side.
    const int direction = page_index(key) > page_index(current_) ? 1 : -1;
    current_ = key;
    start_page() = key;
    style_nav();
    show_page(direction);
    services_.sfx.play("swipe");
    // Has to come after style_nav, which ends the icon's tweens and would stop this one.
    pop_nav_icon(key);
}

void MainMenu::pop_nav_icon(const std::string& key) {
    const int i = page_index(key);
    if (i < 0) return;
    Widget* icon = nav_[static_cast<std::size_t>(i)].icon;
    if (!icon) return;
    Tween& t = icon->create_tween(services_.scheduler);
    icon->tween_scale(t, Vec2(1.4f), 0.1);
    // Ends at the size style_nav gives the current page's icon, so the icon stays at its resting
    // size after the pop.
    icon->tween_scale(t, Vec2(1.18f), 0.25).trans(Trans::BACK).ease(Ease::OUT);
}

void MainMenu::open_shop_at(const std::string& tab) {
    if (current_ == "shop") {
        // The shop page is already showing: only its tab changes, in place, without a slide.
        if (auto* shop = dynamic_cast<ShopPanel*>(shown_page_.get())) {
            shop->_show_tab(tab);
            // Read back from the panel, so shop_tab_ holds the tab it really shows.
            shop_tab_ = shop->tab();
        } else if (tab != shop_tab_) {
            // Without a ShopPanel to switch, the page is built again on the wanted tab, but only
            // if that differs from the one remembered.
            show_page(0, tab);
        }
        return;
    }
    // The same steps as in navigate, with the tab passed along and without the sound and the
    // icon's pop.
    const int direction = page_index("shop") > page_index(current_) ? 1 : -1;
    current_ = "shop";
    start_page() = "shop";
    style_nav();
    show_page(direction, tab);
}

std::unique_ptr<Widget> MainMenu::make_page(const std::string& key, const std::string& shop_tab) {
    if (key == "battle") return std::make_unique<BattlePage>(services_, *this);
    if (key == "shop" || key == "pass") {
        std::unique_ptr<MenuPanel> panel;
        if (key == "shop")
            panel = std::make_unique<ShopPanel>(services_, shop_tab);
        else
            panel = std::make_unique<BattlePassPanel>(services_);
        // Marks a panel that lives in the page area; open_panel sets the flag to false for panels
        // that cover the whole menu.
        panel->embedded = true;
        return panel;
    }
    if (key == "deck" || key == "cards") {
        std::unique_ptr<MenuPanel> panel;
        if (key == "deck")
            panel = std::make_unique<DeckBuilderPanel>(services_);
        else
            panel = std::make_unique<CollectionPanel>(services_);
        panel->embedded = true;
        return panel;
    }
    // Catches a key with no branch above: a page added to PAGES shows this panel until it has a
    // screen of its own. Its title is the battle one unless PAGE_TITLES gets an entry too.
    const PageTitle& t = title_of(key);
    auto panel = std::make_unique<SoonPanel>(services_, t.pt, t.en);
    panel->embedded = true;
    (void)shop_tab;
    return panel;
}

void MainMenu::show_page(int direction, const std::string& shop_tab) {
    if (!page_area_) return;
    // Taken before shown_page_ is set to the new page further down; from then on this pointer is
    // the way to the page that leaves.
    Widget* old = shown_page_.get();
    // On the shop page an empty tab stands for "offers"; on other pages the remembered tab is
    // cleared.
    shop_tab_ = current_ == "shop" ? (shop_tab.empty() ? std::string("offers") : shop_tab) : std::string();
    std::unique_ptr<Widget> fresh = make_page(current_, shop_tab);
    fresh->name = "page_" + current_;
    Widget* page = page_area_->add_child(std::move(fresh));
    page->set_anchors(0, 0, 1, 1);
    page->set_offsets(0, 0, 0, 0);
    // Both calls wait until add_child has put the page into the page area, because build_page
    // expects to be there.
    if (auto* panel = dynamic_cast<MenuPanel*>(page)) panel->show();
    if (auto* battle = dynamic_cast<BattlePage*>(page)) battle->build_page();
    shown_page_ = page->ref();
    if (direction == 0 || !old) {
        // Queued and not deleted on the spot, since the call can come from a button on the very
        // page that is being replaced.
        if (old) old->queue_free();
        refresh_stats();
        return;
    }
    // The page area has no width before its first layout; the screen's own width stands in for it
    // then.
    const float w = page_area_->size().x > 0 ? page_area_->size().x : size().x;
    slide(*page, w * static_cast<float>(direction), 0, false);
    // The old page leaves from where it stands, so one caught in the middle of a slide does not
    // jump. With a width of 1080 and direction 1, the new page runs from 1080 to 0 and a resting
    // old one from 0 to -1080.
    const float from = old->rect().pos.x;
    slide(*old, from, -w * static_cast<float>(direction), true);
    refresh_stats();
}

void MainMenu::slide(Widget& w, float from, float to, bool free_after) {
    // A page has one slide at a time: if it is sent out while still coming in, two entries would
    // write its offsets in turn.
    std::erase_if(slides_, [&w](const PageSlide& s) { return s.page.get() == &w; });
    // Equal left and right offsets shift the page without changing its width.
    w.set_offsets(from, 0, from, 0);
    slides_.push_back({w.ref(), from, to, 0.0, free_after});
}

void MainMenu::step_slides(double dt) {
    if (slides_.empty()) return;
    // Pages that went out are freed after the walk, which must not change the list.
    std::vector<WidgetRef> done;
    for (PageSlide& s : slides_) {
        Widget* p = s.page.get();
        if (!p || p->free_queued()) continue;
        // A negative dt is taken as 0, so a slide cannot run backwards.
        s.elapsed += std::max(0.0, dt);
        const double k = std::min(1.0, s.elapsed / SLIDE_TIME);
        // Halfway through the time, a cubic ease-out has covered 0.875 of the way: from 1080 to 0
        // the page stands at 135. At the end the target itself is used, so no rounding error is
        // left for self_check to find.
        const float x = k >= 1.0 ? s.to : static_cast<float>(interpolate(s.from, s.to, Trans::CUBIC, Ease::OUT, k));
        p->set_offsets(x, 0, x, 0);
        if (k >= 1.0 && s.free_after) done.push_back(s.page);
    }
    // The time limit is the same as in the loop, so an entry goes in the frame that gave its page
    // the final offset.
    std::erase_if(slides_, [](const PageSlide& s) {
        const Widget* p = s.page.get();
        return !p || p->free_queued() || s.elapsed >= SLIDE_TIME;
    });
    for (const WidgetRef& r : done)
        if (Widget* p = r.get()) p->queue_free();
}

bool MainMenu::sliding() const {
    // An entry whose page is gone or waiting to be freed does not count, even though step_slides
    // has yet to remove it.
    for (const PageSlide& s : slides_)
        if (const Widget* p = s.page.get(); p && !p->free_queued()) return true;
    return false;
}

// ---- swipes

bool MainMenu::swipe_allowed_at(Vec2 p) const {
    if (!page_area_ || overlay_open()) return false;
    if (!page_area_->canvas_rect().contains(p)) return false;
    // The panel shown has the last word and can refuse a swipe at a given point.
    if (auto* panel = dynamic_cast<MenuPanel*>(shown_page_.get()); panel && panel->blocks_swipe_at(p)) return false;
    return true;
}

bool MainMenu::track_swipe(InputEvent& e) {
    // Only the first finger swipes; a second one cannot overwrite the stored starting point.
    if (e.touch != 0) return false;
    if (e.type == EventType::PRESS) {
        press_at_ = e.pos;
        // Decided when the finger goes down: a touch that starts on a bar, or where the panel
        // refuses, does not become a swipe wherever it ends.
        press_may_swipe_ = swipe_allowed_at(e.pos);
        return true;
    }
    if (e.type == EventType::CANCEL) return false;
    // Presses and releases of the first finger return true whether or not they become a swipe;
    // other events return false.
    if (e.type != EventType::RELEASE || !press_may_swipe_) return e.type == EventType::RELEASE;
    press_may_swipe_ = false;
    const Vec2 d = e.pos - press_at_;
    // The sideways way must be longer than SWIPE_MIN and more than twice the vertical one: if the
    // minimum is met, 200 across with 99 down is a swipe, and 200 with 100 is not.
    if (std::abs(d.x) <= SWIPE_MIN || std::abs(d.y) >= 0.5f * std::abs(d.x)) return true;
    // Asked again because an overlay may have opened between the press and the release.
    if (overlay_open()) return true;
    // A finger moving right brings in the page before the current one. The range test stops at
    // both ends, so the last page does not lead on to the first.
    const int next = page_index(current_) + (d.x > 0 ? -1 : 1);
    if (next >= 0 && next < static_cast<int>(PAGES.size())) navigate(PAGES[static_cast<std::size_t>(next)]);
    return true;
}

// ---- overlays

Widget& MainMenu::overlay_host() { return overlays_ ? *overlays_ : page(); }

Widget* MainMenu::add_modal(std::unique_ptr<Widget> root, WidgetRef& slot) {
    Widget* w = overlay_host().add_child(std::move(root));
    w->fill_parent();
    // The caller's slot is how overlay_open and close_modal find the dialog later; the overlay
    // layer owns the widget.
    slot = w->ref();
    return w;
}

void MainMenu::close_modal(WidgetRef& slot) {
    if (Widget* w = slot.get()) w->queue_free();
    // Emptied at once, though the widget itself goes later, so the dialog no longer counts as open
    // from here on.
    slot = {};
}

bool MainMenu::overlay_open() const {
    for (const WidgetRef* r : {&settings_, &road_, &leagues_, &update_modal_, &panel_})
        if (Widget* w = r->get(); w && !w->free_queued()) return true;
    // A dialog that the page itself opened: a full-size layer that catches every touch.
    if (Widget* p = shown_page_.get())
        for (const auto& c : p->children())
            if (c->name == "modal" && !c->free_queued() && c->visible()) return true;
    return false;
}

MenuPanel* MainMenu::open_panel(std::unique_ptr<MenuPanel> panel) {
    // One panel at a time: a panel still open makes way for the new one.
    if (Widget* old = panel_.get()) old->queue_free();
    panel->embedded = false;
    MenuPanel* p = overlay_host().add_child(std::move(panel));
    p->show();
    panel_ = p->ref();
    // The panel covers the page: hidden, the page (the battle page's 3D board) costs no frame time.
    if (page_area_) page_area_->set_visible(false);
    // The handler keeps its own share of the flag, so it can find out that the menu is gone or
    // left before it touches a member.
    const std::shared_ptr<bool> alive = alive_;
    p->closed.connect([this, alive] {
        if (!*alive) return;
        if (page_area_) page_area_->set_visible(true);
        services_.sfx.play("ui_back", -4.0);
        refresh_stats();
    });
    return p;
}

void MainMenu::open_account(const std::string& reason) {
    open_panel(std::make_unique<AccountPanel>(services_, reason));
}

void MainMenu::open_lobby(bool ranked) {
    auto panel = std::make_unique<LobbyPanel>(services_, ranked);
    // An empty result means that the match opened; otherwise the lobby gets a translated sentence
    // for the player, while the technical reason goes to stderr.
    panel->open_match = [this]() -> std::string {
        ScreenNavigator* nav = navigator();
        // Remains the reason when there is no navigator or no registered match screen, since
        // nav->open is not called then.
        std::string error = "no match screen";
        if (nav && nav->registry() && nav->registry()->has("match") && nav->open("match", {"--online"}, error))
            return {};
        std::fprintf(stderr, "zatra: cannot start the online match: %s\n", error.c_str());
        return services_.loc.t("Não foi possível abrir a partida.", "Couldn't open the match.");
    };
    open_panel(std::move(panel));
}

void MainMenu::open_rules() { open_panel(std::make_unique<RulesPanel>(services_)); }

void MainMenu::play_ranked() {
    if (!services_.account.is_logged_in()) {
        open_account(services_.loc.t("Inicia sessão para jogar ranked online.", "Log in to play ranked online."));
        return;
    }
    open_lobby(true);
}

void MainMenu::play_local(bool vs_ai) {
    services_.game_manager.vs_ai = vs_ai;
    // Cleared as well, so that a value left by an online match does not carry over into this one.
    services_.game_manager.online = false;
    ScreenNavigator* nav = navigator();
    if (nav && nav->registry() && nav->registry()->has("match")) {
        std::string error;
        // The level chosen in the settings; the match screen refuses anything else.
        const std::string level = menu::ai_level(services_.player_profile) == "hard" ? "hard" : "normal";
        if (nav->open("match", {"--vs", vs_ai ? "ai" : "local", "--ai", level}, error)) return;
        std::fprintf(stderr, "zatra: cannot start the match: %s\n", error.c_str());
    }
    // Reached when the match screen is not registered or did not open, so the press still gets a
    // visible answer.
    open_panel(std::make_unique<SoonPanel>(services_, "PARTIDA", "MATCH"));
}

void MainMenu::on_account_changed() {
    refresh_stats();
    // The ranked button's caption is fixed when the page is built, so a login change needs a new
    // page. This is not done under an overlay, as a dialog owned by the page would go with it, nor
    // during a slide, which it would cut short.
    if (current_ == "battle" && !overlay_open() && !sliding()) show_page(0);
}

BackAction MainMenu::on_back() {
    // The top dialog closes as its own closing button would; a required update stays.
    if (Widget* p = panel_.get(); p && !p->free_queued()) {
        // Goes through close() because the handler connected in open_panel has to show the page
        // area again.
        static_cast<MenuPanel*>(p)->close();
        return BackAction::HANDLED;
    }
    if (settings_) {
        close_settings();
        return BackAction::HANDLED;
    }
    for (WidgetRef* slot : {&road_, &leagues_}) {
        if (*slot) {
            close_modal(*slot);
            return BackAction::HANDLED;
        }
    }
    if (Widget* u = update_modal_.get(); u && !u->has_meta("required")) {
        update_dismissed() = true;
        close_modal(update_modal_);
        return BackAction::HANDLED;
    }
    // Either nothing was open or only a required update is, so the caller decides what the key
    // does.
    return BackAction::IGNORED;
}

std::string MainMenu::self_check() const {
    if (!valid_page(current_)) return "the current page '" + current_ + "' is no page";
    // During a slide or before a pending rebuild, two pages or one standing aside are normal, so
    // only a settled menu is tested. An empty result means that nothing was found wrong.
    if (!sliding() && !rebuild_pending()) {
        const Widget* p = shown_page_.get();
        if (!p) return "no page is shown";
        // Laid out only while the page area shows (a full-screen panel hides it).
        if (page_area_->visible_in_tree() && std::abs(p->rect().pos.x) > 0.5f)
            return "the page stands aside after its slide";
        int pages = 0;
        // Adds 1 for each page that stays; one already queued for freeing may still be in the
        // list.
        for (const auto& c : page_area_->children()) pages += !c->free_queued();
        if (pages != 1) return std::to_string(pages) + " pages in the page area after the slides";
    }
    return {};
}

// ---- numbers

void MainMenu::set_count(Label* label, Widget* pill, long long& shown, long long value) {
    if (!label) return;
    long long written = 0;
    // A label that does not hold a number yet (just built) takes the value as it is.
    if (!whole_number(label->text(), written)) {
        // No counting, pop or coin here, so building the shell, for instance after a language
        // change, stays quiet.
        label->set_text(std::to_string(value));
        shown = value;
        return;
    }
    // Compared with the last value set and not with the text, which may still be on its way there
    // during a count.
    if (value == shown) return;
    services_.ui_theme.count_to(*label, static_cast<double>(shown), static_cast<double>(value), 0.7);
    if (pill) services_.ui_theme.pop(*pill, 0.12f);
    // Only a gain plays the coin: 500 to 620 sounds, while 620 to 500 counts down in silence.
    if (value > shown) services_.sfx.play("coin", -6.0);
    shown = value;
}

void MainMenu::refresh_stats() {
    // All numbers come from one reading of the profile. Each target is tested for null, so this
    // can run before the bars exist and on pages other than the battle page.
    const menu::ProfileStats s = menu::read_stats(services_.player_profile);
    set_count(gold_, gold_pill_, gold_value_, s.gold);
    set_count(gems_, gems_pill_, gems_value_, s.gems);
    if (trophies_) trophies_->set_text(std::to_string(s.trophies));
    if (name_) name_->set_text(s.name);
    if (Widget* b = nav_badge("pass")) b->set_visible(s.bp_claimable > 0);
    if (Widget* b = nav_badge("shop")) b->set_visible(s.gift);
    if (BattlePage* page = battle_page()) page->set_badges(s.bp_claimable, s.gift);
}

}  // namespace zatra
