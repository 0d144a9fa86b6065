// The main menu shell, its battle page and dialogs, and the loading screen, headless: the
// widget tree is laid out and tapped without a GL context, on the scheduler's manual clock.
#include "data/arenas.hpp"
#include "data/ranks.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/text_field.hpp"
#include "progression/profile_setup.hpp"
#include "scene_fixture.hpp"
#include "scenes/loading/loading_screen.hpp"
#include "scenes/menu/battle_page.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/menu/menu_panel.hpp"

#include <SDL_keycode.h>

#include <random>
#include <set>

namespace zatra::test {
namespace {

using namespace gfx;

// Adds a navigator and a menu to the services and ui of SceneTest. The menu pointer is null until
// open() runs, so page_middle(), page_low() and direct uses of the menu need that call first.
// Waiting is done in simulated frames with run(), never in real time.
class MenuTest : public SceneTest {
protected:
    // The start page and the dismissed flag are reached through static functions and outlive a
    // single menu. Without this reset, a test would begin on the page where an earlier test in the
    // same process stopped.
    MenuTest() {
        MainMenu::start_page() = "battle";
        MainMenu::update_dismissed() = false;
        // Nothing listens here: every version check answers "offline" at once.
        gs->account.set_api_base("http://127.0.0.1:9");
    }
    // An empty page leaves the choice to MainMenu::start_page(), while a given name wins over it.
    // It may be called again within a test: the new navigator is built before the old one is
    // released, and menu then points at the new screen. Widget pointers taken earlier belong to
    // the old menu.
    MainMenu& open(const std::string& page = "") {
        nav = std::make_unique<ScreenNavigator>(*ui);
        menu = static_cast<MainMenu*>(nav->show(std::make_unique<MainMenu>(*gs, page)));
        run(0.1);
        return *menu;
    }
    // Steps of 1/60 s, rounded up to whole frames: run(0.04) makes three, at t = 0, 0.017 and
    // 0.033.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) frame();
    }
    // The tap goes through the ui at the widget's centre, as a finger would, instead of calling
    // the button. When the text can't be reached, the search puts its reason in `why`, which ends
    // up in the failure message.
    void tap_text(const std::string& text) {
        std::string why;
        Widget* w = InputScript::find_reachable_text(*ui, text, why);
        ASSERT_NE(w, nullptr) << "no reachable '" << text << "': " << why;
        ui->tap(w->canvas_rect().center());
        run(0.05);
    }
    // Uses the same search as tap_text(), so a text accepted here is one that can be tapped. The
    // update() refreshes the layout without advancing the clock, which allows a check right after
    // a change.
    bool shows(const std::string& text) {
        std::string why;
        ui->update();
        return InputScript::find_reachable_text(*ui, text, why) != nullptr;
    }
    // One finger goes down, moves halfway, moves the whole way and lifts, with no frame in
    // between. The half second afterwards lets the page slide play out.
    void swipe(Vec2 from, Vec2 by) {
        ui->touch_down(0, from);
        ui->touch_move(0, from + by * 0.5f);
        ui->touch_move(0, from + by);
        ui->touch_up(0, from + by);
        run(0.5);
    }
    // The ProfileSetup is a temporary, so the reference has to lead into the profile itself. Tests
    // write fields here before open(), or save the profile afterwards when an open menu should
    // follow.
    ProfileData& data() { return ProfileSetup(gs->player_profile).data(); }
    // Depth-first search that tries a widget before its children. A widget queued for freeing is
    // not returned, which matters after a rebuild, when an old and a new widget may bear the same
    // name; its children are still searched.
    Widget* by_name(const std::string& name, Widget* from = nullptr) {
        Widget& root = from ? *from : ui->root();
        if (root.name == name && !root.free_queued()) return &root;
        for (const auto& c : root.children())
            if (Widget* w = by_name(name, c.get())) return w;
        return nullptr;
    }
    // For widgets without a text, such as the gear. Unlike tap_text() it doesn't check that the
    // widget can be reached, and it works in either language.
    void tap_named(const std::string& name) {
        Widget* w = by_name(name);
        ASSERT_NE(w, nullptr) << name;
        ui->tap(w->canvas_rect().center());
        run(0.05);
    }
    // A tap with no frame after it (the next one may come in the same frame).
    void tap_named_now(const std::string& name) {
        Widget* w = by_name(name);
        ASSERT_NE(w, nullptr) << name;
        ui->tap(w->canvas_rect().center());
    }
    Vec2 page_middle() { return menu->page_widget()->canvas_rect().center(); }
    // A point 85% of the way down the page: with the top at 100 and a height of 1000, y is 950.
    Vec2 page_low() {
        const Rect r = menu->page_widget()->canvas_rect();
        return {r.center().x, r.top() + 0.85f * r.size.y};
    }

    std::unique_ptr<ScreenNavigator> nav;
    MainMenu* menu = nullptr;
};

TEST_F(MenuTest, OpensOnTheBattlePageWithTheTopBarAndNavigation) {
    open();
    EXPECT_EQ(menu->current_page(), "battle");
    ASSERT_NE(menu->battle_page(), nullptr);
    for (const char* text : {"LOJA", "CARTAS", "BARALHO", "ARENA 1", "BATALHA", "ONLINE", "2\nJOGADORES",
                             "BATALHA = contra a IA · 2 JOGADORES = no mesmo telemóvel"})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_EQ(menu->gold_label()->text(), std::to_string(gs->player_profile.gold()));
    EXPECT_EQ(menu->gems_label()->text(), std::to_string(gs->player_profile.gems()));
    EXPECT_EQ(menu->name_label()->text(), gs->player_profile.player_name());
    // self_check() returns an empty string when all is well and otherwise a description, which is
    // why it also serves as the message.
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
}

TEST_F(MenuTest, EveryPageByTappingThenBackBySwiping) {
    open();
    const struct {
        const char* tap;
        const char* page;
    } steps[] = {{"LOJA", "shop"}, {"CARTAS", "cards"}, {"BARALHO", "deck"}};
    // Each tap must also move start_page(), since that is what a menu built later opens on.
    for (const auto& s : steps) {
        tap_text(s.tap);
        run(0.4);
        EXPECT_EQ(menu->current_page(), s.page);
        EXPECT_EQ(MainMenu::start_page(), s.page);
        ASSERT_NE(menu->page_widget(), nullptr);
        EXPECT_EQ(menu->page_widget()->name, std::string("page_") + s.page);
        EXPECT_NE(dynamic_cast<MenuPanel*>(menu->page_widget()), nullptr) << s.page;
        EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
    }
    // Left to right through the pages by swiping leftwards, then past the end: nothing. The
    // swipes run over the lower page, clear of the deck builder's sideways strip.
    swipe(page_low(), {-400, 0});
    EXPECT_EQ(menu->current_page(), "pass");
    swipe(page_low(), {-400, 0});
    EXPECT_EQ(menu->current_page(), "pass");
    // The pages stand in the order shop, cards, battle, deck, pass. From pass, four swipes to the
    // right reach shop, and the fifth finds no page further on and changes nothing.
    for (const char* expected : {"deck", "battle", "cards", "shop", "shop"}) {
        swipe(page_low(), {400, 0});
        EXPECT_EQ(menu->current_page(), expected);
    }
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
}

// The cases sit on both sides of each limit. Going 171 across turns the page and 170 does not; at
// 171 across, 85 of vertical travel is accepted and 86 is refused. Leftwards leads from battle to
// deck, rightwards to cards.
TEST_F(MenuTest, SwipeNeedsLengthAndLittleVerticalTravel) {
    const struct {
        Vec2 by;
        const char* page;
    } cases[] = {
        {{-171, 85}, "deck"},  {{-171, 86}, "battle"}, {{-170, 0}, "battle"},
        {{171, -85}, "cards"}, {{0, -400}, "battle"},
    };
    for (const auto& c : cases) {
        // Needed for each case: the first one ends on deck, and the next menu would otherwise open
        // there.
        MainMenu::start_page() = "battle";
        open();
        swipe(page_middle() - Vec2(0, 200), c.by);
        EXPECT_EQ(menu->current_page(), c.page) << c.by.x << "," << c.by.y;
    }
}

TEST_F(MenuTest, SwipeIgnoredFromTheBarsAndUnderADialog) {
    open();
    swipe({700, 60}, {-400, 0});  // on the top bar
    EXPECT_EQ(menu->current_page(), "battle");
    swipe({700, ui->canvas_size().y - 60}, {-400, 0});  // on the navigation bar
    EXPECT_EQ(menu->current_page(), "battle");
    // The same stroke over the page itself does turn it, so only the dialog can be what holds it
    // back here. The dialog must also survive the swipe.
    menu->open_leagues();
    run(0.1);
    swipe(page_middle(), {-400, 0});
    EXPECT_EQ(menu->current_page(), "battle");
    EXPECT_TRUE(menu->overlay_open());
}

TEST_F(MenuTest, StartPageIsKeptForTheRun) {
    // The page asked for by name differs from the one tapped next, so the last check can tell the
    // page last visited from the page first requested.
    open("deck");
    EXPECT_EQ(menu->current_page(), "deck");
    tap_text("CARTAS");
    run(0.4);
    // A menu built again (back from a match) opens where the player left it.
    open();
    EXPECT_EQ(menu->current_page(), "cards");
}

TEST_F(MenuTest, StatsFollowTheProfileWithoutRebuildingThePage) {
    open();
    // The page pointer and the build count are compared again at the end. If both are unchanged,
    // the labels and badges were updated in place.
    Widget* page = menu->page_widget();
    const int builds = menu->builds();
    ASSERT_FALSE(menu->battle_page()->pass_badge()->visible());
    EXPECT_FALSE(menu->nav_badge("pass")->visible());
    // The map may have no "coin" entry before the first such sound, and at() would throw then.
    const int coins_before = gs->sfx.played_counts().count("coin") ? gs->sfx.played_counts().at("coin") : 0;
    data().gold += 500;
    data().gems += 7;
    data().trophies = 420;
    data().bp_xp = 1250;  // twelve tiers: the free rewards become claimable
    // A day long past, so the daily gift is due again and both gift badges should light up.
    data().last_gift_day = "2000-01-01";
    ASSERT_TRUE(gs->player_profile.save_profile());
    run(0.2);
    // Counting: the label is between the old and the new value for a while.
    run(1.0);
    EXPECT_EQ(menu->gold_label()->text(), std::to_string(gs->player_profile.gold()));
    EXPECT_EQ(menu->gems_label()->text(), std::to_string(gs->player_profile.gems()));
    EXPECT_EQ(menu->trophies_label()->text(), "420");
    EXPECT_EQ(menu->page_widget(), page);
    EXPECT_EQ(menu->builds(), builds);
    BattlePage* battle = menu->battle_page();
    // Guards the "9+" check below, which needs at least ten rewards waiting.
    ASSERT_GT(gs->player_profile.bp_claimable_count(), 9);
    EXPECT_TRUE(battle->pass_badge()->visible());
    EXPECT_EQ(battle->pass_badge_label()->text(), "9+");
    EXPECT_TRUE(menu->nav_badge("pass")->visible());
    EXPECT_TRUE(battle->gift_badge()->visible());
    EXPECT_TRUE(menu->nav_badge("shop")->visible());
    const int coins_after = gs->sfx.played_counts().count("coin") ? gs->sfx.played_counts().at("coin") : 0;
    // Both currencies grew: one coin sound each.
    EXPECT_EQ(coins_after - coins_before, 2);
}

// Counts up to 9 are shown as they are; 10 is the first to be shortened.
TEST_F(MenuTest, PassBadgeText) {
    EXPECT_EQ(BattlePage::badge_text(1), "1");
    EXPECT_EQ(BattlePage::badge_text(9), "9");
    EXPECT_EQ(BattlePage::badge_text(10), "9+");
    EXPECT_EQ(BattlePage::badge_text(12), "9+");
}

TEST_F(MenuTest, SettingsSwitchLanguageAndRebuildOnTheSamePage) {
    // Opened on cards and then moved to battle, so the rebuild must return to the current page and
    // not to the one the menu was built with.
    open("cards");
    menu->navigate("battle");
    run(0.4);
    tap_named("gear");
    ASSERT_NE(menu->settings_modal(), nullptr);
    EXPECT_TRUE(shows("DEFINIÇÕES"));
    EXPECT_TRUE(shows("[PT] | EN"));
    const int builds = menu->builds();
    // The brackets mark the language in use, so the button's own text changes with each switch and
    // the way back needs a different lookup.
    tap_text("[PT] | EN");
    run(0.2);
    EXPECT_EQ(gs->loc.lang(), "en");
    // Exactly one rebuild for one switch. The settings dialog doesn't outlive it, so it is opened
    // again before switching back.
    EXPECT_EQ(menu->builds(), builds + 1);
    EXPECT_EQ(menu->current_page(), "battle");
    EXPECT_EQ(menu->settings_modal(), nullptr);
    EXPECT_TRUE(shows("BATTLE = vs AI · 2 PLAYERS = same phone"));
    menu->open_settings();
    run(0.1);
    tap_text("PT | [EN]");
    run(0.2);
    EXPECT_EQ(gs->loc.lang(), "pt");
    EXPECT_TRUE(shows("BATALHA"));
}

TEST_F(MenuTest, SoundSwitchTwiceReturnsAndSavesEachTime) {
    open();
    menu->open_settings();
    run(0.1);
    int saves = 0;
    // The lambda holds a reference to `saves`. The connection is declared after it and so is
    // destroyed first, which means no signal can reach a dead counter.
    ScopedConnection c = gs->player_profile.profile_changed.connect([&] { ++saves; });
    tap_text("SONS: ON");
    EXPECT_FALSE(gs->sfx.sfx_enabled());
    EXPECT_TRUE(shows("SONS: OFF"));
    tap_text("SONS: OFF");
    EXPECT_TRUE(gs->sfx.sfx_enabled());
    EXPECT_TRUE(shows("SONS: ON"));
    // Checked before OK is tapped, so nothing that closing the dialog does can add to the count.
    EXPECT_EQ(saves, 2);
    tap_text("OK");
    EXPECT_EQ(menu->settings_modal(), nullptr);
}

TEST_F(MenuTest, AiLevelSwitchGoesBothWaysAndIsKept) {
    open();
    menu->open_settings();
    run(0.1);
    tap_text("NÍVEL DA IA: NORMAL");
    EXPECT_EQ(gs->player_profile.ai_level(), "hard");
    EXPECT_TRUE(shows("NÍVEL DA IA: DIFÍCIL"));
    tap_text("OK");
    make_services();  // a new run reads what was saved
    EXPECT_EQ(gs->player_profile.ai_level(), "hard");
    // The services were made anew, so the address given in the fixture's constructor has to be set
    // again before a menu opens.
    gs->account.set_api_base("http://127.0.0.1:9");
    gs->loc.load_language("en");
    open();
    menu->open_settings();
    run(0.1);
    // The saved value is "hard" in both languages; only the label is translated, so a level chosen
    // in Portuguese shows up correctly in English.
    tap_text("AI LEVEL: HARD");
    EXPECT_EQ(gs->player_profile.ai_level(), "normal");
    EXPECT_TRUE(shows("AI LEVEL: NORMAL"));
}

TEST_F(MenuTest, NameFieldWritesTheProfileAndClosingSavesIt) {
    open();
    menu->open_settings();
    run(0.1);
    Widget* f = by_name("name_field");
    ASSERT_NE(f, nullptr);
    auto* text = static_cast<TextField*>(f);
    // Empties the field first, since insert() adds to the text already there.
    text->set_text("");
    text->insert("Rita");
    // The name reaches the profile and the top bar while the dialog is still open. The later part
    // of the test covers the saving, by reading the profile back through new services.
    EXPECT_EQ(gs->player_profile.player_name(), "Rita");
    EXPECT_EQ(menu->name_label()->text(), "Rita");
    tap_text("OK");
    make_services();  // a new run reads what was saved
    EXPECT_EQ(gs->player_profile.player_name(), "Rita");
}

TEST_F(MenuTest, TrophyRoadShowsEveryArenaAndMarksTheCurrentOne) {
    // Arenas are indexed from 0 but shown from 1, so index 2 appears as "ARENA 3". Five trophies
    // over its threshold place the player just inside it.
    data().trophies = Arenas::get_arena(2).trophies + 5;
    open();
    EXPECT_TRUE(shows("ARENA 3"));
    tap_text("ARENA 3");
    ASSERT_NE(menu->road_modal(), nullptr);
    EXPECT_TRUE(shows("CAMINHO DE TROFÉUS"));
    // The search starts at the dialog and not at the root, so the arena text on the battle page
    // behind it can't satisfy the check.
    for (int i = 0; i < Arenas::count(); ++i)
        EXPECT_NE(InputScript::find_text(*menu->road_modal(), Arenas::display_name(i, gs->loc), true), nullptr) << i;
    EXPECT_TRUE(menu->overlay_open());
    tap_text("OK");
    run(0.1);
    EXPECT_EQ(menu->road_modal(), nullptr);
    EXPECT_FALSE(menu->overlay_open());
}

TEST_F(MenuTest, TopArenaFillsTheBar) {
    // Beyond the last threshold there is no next arena to count towards, so a fixed text takes the
    // place of the progress.
    data().trophies = Arenas::get_arena(Arenas::count() - 1).trophies + 100;
    open();
    EXPECT_TRUE(shows("ARENA MÁXIMA"));
}

TEST_F(MenuTest, LeaguesModalMarksThePlayersLeague) {
    // The label counts points from the start of the player's league, so 45 above the start reads
    // "45 pontos" whatever the total is.
    data().rank_points = Ranks::rank_start(Ranks::LEGENDARY) + 45;
    data().ranks_claimed = {0, 3};
    open();
    EXPECT_NE(InputScript::find_text(ui->root(), "45 pontos"), nullptr);
    menu->open_leagues();
    run(0.1);
    EXPECT_TRUE(shows("LIGAS DO RANKED"));
    EXPECT_NE(InputScript::find_text(*menu->leagues_modal(), "← ESTÁS AQUI"), nullptr);
    // " (recebida)" only above the lowest league.
    int claimed = 0;
    // A std::function, because the lambda has to call itself to walk the tree.
    std::function<void(Widget&)> count = [&](Widget& w) {
        if (auto* l = dynamic_cast<Label*>(&w); l && l->text().find("(recebida)") != std::string::npos) ++claimed;
        for (const auto& c : w.children()) count(*c);
    };
    count(*menu->leagues_modal());
    // Leagues 0 and 3 are both claimed, but the lowest one gets no mark. That leaves one mark from
    // league 3, or none if that league has no rewards.
    EXPECT_EQ(claimed, Ranks::LIST()[3].rewards.empty() ? 0 : 1);
    tap_text("OK");
    EXPECT_EQ(menu->leagues_modal(), nullptr);
}

TEST_F(MenuTest, RankedWhileLoggedOutAsksToLogIn) {
    open();
    EXPECT_EQ(menu->battle_page()->ranked_button()->text(), "ENTRAR");
    tap_text("ENTRAR");
    // The request to log in appears as a panel, and overlay_open() must be false again once it is
    // left.
    ASSERT_NE(menu->panel(), nullptr);
    EXPECT_TRUE(shows("Inicia sessão para jogar ranked online."));
    tap_text("VOLTAR");
    run(0.1);
    EXPECT_EQ(menu->panel(), nullptr);
    EXPECT_FALSE(menu->overlay_open());
}

TEST_F(MenuTest, EveryButtonLeadsSomewhere) {
    const char* buttons[] = {"ONLINE", "BATALHA", "2\nJOGADORES", "PASSE", "PRESENTE"};
    for (const char* b : buttons) {
        // PASSE may lead to another page, and start_page() would carry that into the next round.
        MainMenu::start_page() = "battle";
        open();
        // The big BATTLE button, not the navigation entry: the entry is the current page.
        tap_text(b);
        run(0.4);
        // Either outcome counts as leading somewhere: something opened over the page, or the page
        // changed.
        EXPECT_TRUE(menu->overlay_open() || menu->current_page() != "battle") << b;
    }
}

TEST_F(MenuTest, BackKeyClosesTheTopDialog) {
    open();
    menu->open_trophy_road();
    run(0.1);
    ui->key(SDLK_ESCAPE, 0);
    run(0.1);
    EXPECT_EQ(menu->road_modal(), nullptr);
    // With nothing open the back key leaves the menu as it is.
    ui->key(SDLK_ESCAPE, 0);
    run(0.1);
    EXPECT_EQ(nav->screen(), menu);
}

// ---- bad input

TEST_F(MenuTest, UnknownSkinAndOutOfRangeCountsStillBuild) {
    // A negative value, the lower edge and a huge value. All three fit in an int, so the clamp
    // passes them on unchanged: 2,000,000,000 is below INT32_MAX, 2,147,483,647.
    for (long long trophies : {-50LL, 0LL, 2'000'000'000LL}) {
        data().equipped_skins["piece"] = "no_such_skin";
        data().trophies = static_cast<int>(std::clamp<long long>(trophies, INT32_MIN, INT32_MAX));
        data().rank_points = -7;
        open();
        EXPECT_TRUE(menu->self_check().empty()) << trophies;
        EXPECT_TRUE(shows("BATALHA"));
        menu->open_trophy_road();
        run(0.1);
        EXPECT_NE(menu->road_modal(), nullptr);
    }
}

TEST_F(MenuTest, LanguageSwitchDuringASlide) {
    open();
    tap_text("LOJA");
    // tap_text() runs only 0.05 s, so the slide is still under way. The assertion makes sure the
    // switch really lands in the middle of it.
    ASSERT_TRUE(menu->sliding());
    gs->loc.toggle();
    run(0.6);
    EXPECT_EQ(menu->current_page(), "shop");
    EXPECT_FALSE(menu->sliding());
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
    EXPECT_TRUE(shows("SHOP"));
}

TEST_F(MenuTest, RapidTapsOnTwoNavigationButtons) {
    open();
    Widget* shop = InputScript::find_text(ui->root(), "LOJA", true);
    Widget* deck = InputScript::find_text(ui->root(), "BARALHO", true);
    ASSERT_TRUE(shop && deck);
    // Both positions are read before the first tap, so the loop doesn't depend on widgets that a
    // page change might replace.
    const Vec2 a = shop->canvas_rect().center(), b = deck->canvas_rect().center();
    for (int i = 0; i < 6; ++i) {
        // Even rounds tap deck and odd ones shop. The last round is i = 5, so shop must win,
        // although each tap comes one frame after the one before.
        ui->tap(i % 2 ? a : b);
        frame();
    }
    run(0.6);
    EXPECT_EQ(menu->current_page(), "shop");
    EXPECT_FALSE(menu->sliding());
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
    EXPECT_FALSE(menu->overlay_open());
}

// Page changes of every kind arriving at any moment of a slide or after it: taps on the
// navigation bar (one after another, or two at once), swipes both ways, the shop's tab from
// the top bar, a language switch. After every frame the menu's own checks hold, and once
// the slides are over the page stands at its place, alone in the page area.
TEST_F(MenuTest, PageChangesAtAnyMomentOfASlideEndWithThePageInPlace) {
    // OPS comes last and so equals the number of real operations: pick(OPS) yields 0 to 6.
    // LANGUAGE has no case of its own and falls to the default branch.
    enum Op { TAP, TWO_TAPS, SWIPE_LEFT, SWIPE_RIGHT, SHOP_TAB, LANGUAGE, PANEL, OPS };
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // The start page and the language are not reset between seeds, so a round begins with what
        // the previous one left behind.
        open();
        std::mt19937 rng(seed);
        // A plain remainder instead of a standard distribution: the output of mt19937 is fixed by
        // the standard but that of the distributions is not, so a seed gives the same steps with
        // every library.
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::string trace;
        for (int step = 0; step < 40; ++step) {
            const int op = pick(OPS);
            // Drawn on every step, though only the taps use it, and written to the trace next to
            // the number of the operation.
            const std::string key = MainMenu::PAGES[static_cast<std::size_t>(pick(5))];
            trace += std::to_string(op) + ":" + key + " ";
            switch (op) {
                case TAP: tap_named_now("nav_" + key); break;
                case TWO_TAPS:
                    tap_named_now("nav_" + key);
                    tap_named_now(std::string("nav_") + MainMenu::PAGES[static_cast<std::size_t>(pick(5))]);
                    break;
                case SWIPE_LEFT:
                case SWIPE_RIGHT: {
                    // Done by hand because swipe() would run half a second afterwards, and the
                    // next operation is meant to arrive during the slide.
                    const Vec2 from = page_low();
                    const Vec2 by{op == SWIPE_LEFT ? -400.f : 400.f, 0};
                    ui->touch_down(0, from);
                    ui->touch_move(0, from + by);
                    ui->touch_up(0, from + by);
                    break;
                }
                case SHOP_TAB: menu->open_shop_at(pick(2) ? "offers" : "gems"); break;
                case PANEL:
                    // A full-screen panel over the page (which it hides), or closing it.
                    if (auto* panel = dynamic_cast<MenuPanel*>(menu->panel()))
                        panel->close();
                    else
                        menu->open_rules();
                    break;
                default: gs->loc.toggle(); break;
            }
            // From the very next frame to well after the slide.
            const int frames = pick(4) == 0 ? 30 : pick(12);
            // The bound is included, so at least one frame runs: 1 to 12 frames in most steps, and
            // 31 in about one of four, long enough for a slide to settle.
            for (int f = 0; f <= frames; ++f) {
                frame();
                ASSERT_TRUE(menu->self_check().empty()) << menu->self_check() << " seed " << seed << ": " << trace;
            }
        }
        // The last step may have left a panel open, and it hides the page that is checked next.
        if (auto* panel = dynamic_cast<MenuPanel*>(menu->panel())) panel->close();
        run(MainMenu::SLIDE_TIME + 0.2);
        EXPECT_FALSE(menu->sliding()) << "seed " << seed << ": " << trace;
        ASSERT_NE(menu->page_widget(), nullptr);
        // Compared exactly: a finished slide must put the page at 0, not merely close to it.
        EXPECT_EQ(menu->page_widget()->rect().pos.x, 0.f) << "seed " << seed << ": " << trace;
        EXPECT_EQ(menu->page_widget()->name, "page_" + menu->current_page());
        EXPECT_TRUE(menu->self_check().empty()) << menu->self_check() << " seed " << seed << ": " << trace;
    }
}

// ---- loading screen

class LoadingTest : public MenuTest {
protected:
    // Only lays the screen out and runs no frame, so a test can still see "0%" or add a resource
    // before loading gets going. The offline address set by the MenuTest constructor applies here
    // too.
    LoadingScreen& start() {
        nav = std::make_unique<ScreenNavigator>(*ui);
        loading = static_cast<LoadingScreen*>(nav->show(std::make_unique<LoadingScreen>(*gs)));
        ui->update();
        return *loading;
    }
    LoadingScreen* loading = nullptr;
};

TEST_F(LoadingTest, LastsTheMinimumTimeFillsSmoothlyAndOpensTheMenu) {
    LoadingScreen& l = start();
    EXPECT_GT(l.total(), 10);
    EXPECT_TRUE(shows("ZATRA"));
    EXPECT_TRUE(shows("A CARREGAR…"));
    EXPECT_TRUE(shows("0%"));
    double last = 0, t = 0;
    // The limit of ten simulated seconds ends the loop if the menu never opens; the screen name
    // check below then fails.
    while (nav->screen() == &l && t < 10) {
        frame();
        t += 1.0 / 60;
        // That frame may have opened the menu, and the loading screen must not be read once it is
        // no longer the current one.
        if (nav->screen() != &l) break;
        // The bar may not jump: one frame can add at most a sixtieth of MAX_SPEED. The 1e-9
        // absorbs rounding.
        EXPECT_LE(l.shown_progress() - last, LoadingScreen::MAX_SPEED / 60 + 1e-9);
        EXPECT_GE(l.shown_progress(), last);
        // However fast the files load, the bar stays behind the clock: at half of MIN_TIME it
        // shows at most 0.5.
        EXPECT_LE(l.shown_progress(), t / LoadingScreen::MIN_TIME + 1e-9);
        last = l.shown_progress();
    }
    EXPECT_GE(t, LoadingScreen::MIN_TIME);
    ASSERT_NE(nav->screen(), nullptr);
    EXPECT_EQ(nav->screen()->screen_name(), "menu");
    EXPECT_GT(gs->ui_theme.resource_cache.size(), 10u);
}

TEST_F(LoadingTest, TipsChangeAndFollowTheLanguage) {
    LoadingScreen& l = start();
    l.set_min_time(10);  // held on screen past the first change of tip
    const int first = l.tip_index();
    EXPECT_TRUE(shows(std::string("Dica: ") + LoadingScreen::tip(false, first)));
    // Stops 0.1 s short of the change, switches the language, and then runs 0.2 s to pass it. The
    // new tip must therefore appear in the new language.
    run(LoadingScreen::TIP_TIME - 0.1);
    gs->loc.toggle();
    run(0.2);
    // The remainder wraps round, so the last tip is followed by tip 0.
    EXPECT_EQ(l.tip_index(), (first + 1) % LoadingScreen::TIPS);
    EXPECT_TRUE(shows(std::string("Tip: ") + LoadingScreen::tip(true, l.tip_index())));
}

TEST_F(LoadingTest, AMissingPictureDoesNotStopTheLoading) {
    LoadingScreen& l = start();
    // Added before the first frame and before total() is read, so the missing picture is part of
    // the total.
    l.add_resource("art/cards/no_such_card.png");
    const int total = l.total();
    run(LoadingScreen::MIN_TIME * 0.5);
    EXPECT_GE(l.failed(), 1);
    // A failure counts as dealt with. Every entry is either loaded or failed by now, while the
    // minimum time still keeps the screen up.
    EXPECT_EQ(l.loaded() + l.failed(), total);
    // Together with the half above this goes past the minimum time, so only the failed picture
    // could still hold the menu back.
    run(LoadingScreen::MIN_TIME);
    EXPECT_EQ(nav->screen()->screen_name(), "menu");
}

TEST_F(LoadingTest, EveryResourceIsListedOnce) {
    const std::vector<std::string> list = LoadingScreen::resource_list(*gs);
    const std::set<std::string> unique(list.begin(), list.end());
    // A set drops repeated paths, so equal sizes mean that no path is listed twice.
    EXPECT_EQ(unique.size(), list.size());
    EXPECT_TRUE(unique.count("art/ui/card_back.png"));
}

}  // namespace
}  // namespace zatra::test
