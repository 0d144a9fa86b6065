// The shop and the battle pass through their screens, headless, against a real profile in
// a data folder of its own: what each tap spends, grants and saves, what a refusal leaves
// untouched, and how bad profile contents and a change of day are met.
#include "data/battle_pass.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "progression/profile_setup.hpp"
#include "scene_fixture.hpp"
#include "scenes/battle_pass/battle_pass_panel.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/shop/shop_panel.hpp"
#include "ui/card_view.hpp"
#include "ui/rewards_dialog.hpp"

#include <fstream>
#include <sstream>

namespace zatra::test {
namespace {

using namespace gfx;

// Drives the real main menu through a ScreenNavigator: open() builds a page, tap_named() acts on
// it, and the checks read the profile, the widgets and the save file. The profile takes its time
// from the clock member, so a test moves the day by assigning to it. A test that restarts the
// services does so before open(), as nav is tied to the UiRoot it was built with.
class ShopScreenTest : public SceneTest {
protected:
    ShopScreenTest() {
        // Both calls return state kept by MainMenu itself, which outlives a test, so it is reset
        // here to make the order of the tests irrelevant.
        MainMenu::start_page() = "battle";
        MainMenu::update_dismissed() = false;
        gs->account.set_api_base("http://127.0.0.1:9");
        use_clock();
    }
    // The 14th: an even day, so the gift is 3 gems.
    void use_clock() {
        // The lambda reads the member on each call, so a later assignment to clock takes effect at
        // once. make_services() creates a new profile object, after which this has to be called
        // again.
        gs->player_profile.set_clock([this] { return clock; });
    }
    // Can be called again within a test to build the page anew from the current profile. show()
    // takes ownership of the menu and the menu member is a plain pointer to it, so widgets fetched
    // before a second call should not be used after it. The half second lets the page change
    // finish.
    void open(const std::string& page, const std::string& tab = "") {
        nav = std::make_unique<ScreenNavigator>(*ui);
        menu = static_cast<MainMenu*>(nav->show(std::make_unique<MainMenu>(*gs, page)));
        if (!tab.empty()) menu->open_shop_at(tab);
        run(0.5);
    }
    // Steps frame by frame rather than in one jump, so the tree is updated between the moves of an
    // animation. The clock member does not advance with it.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) frame();
    }
    ShopPanel* shop() { return dynamic_cast<ShopPanel*>(menu->page_widget()); }
    BattlePassPanel* pass() { return dynamic_cast<BattlePassPanel*>(menu->page_widget()); }
    // Writable access that goes round the profile's own purchase and reward calls: values are
    // taken as they are, even negative ones, and reach the disk with save_profile() or the next
    // action that saves.
    ProfileData& data() { return ProfileSetup(gs->player_profile).data(); }
    const PlayerProfile& profile() { return gs->player_profile; }

    // Depth first, first match in child order. A hidden or dying widget is skipped with its whole
    // subtree, so parts of a page being replaced are not found. A null from starts at the root.
    Widget* by_name(const std::string& name, Widget* from = nullptr) {
        Widget& root = from ? *from : ui->root();
        if (root.free_queued() || !root.visible()) return nullptr;
        if (root.name == name) return &root;
        for (const auto& c : root.children())
            if (Widget* w = by_name(name, c.get())) return w;
        return nullptr;
    }
    Button* button(const std::string& name) { return dynamic_cast<Button*>(by_name(name)); }
    // Scrolls the widget into view (as a finger would) and taps its middle.
    void tap_named(const std::string& name, bool settle = true) {
        ui->update();
        Widget* w = by_name(name);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_NE(w, nullptr) << name;
        // Only the nearest ScrollArea is scrolled. The walk starts at the parent, so a widget that
        // is itself a scroll area is not counted.
        for (Widget* p = w->parent(); p; p = p->parent())
            if (auto* s = dynamic_cast<ScrollArea*>(p)) {
                s->ensure_visible(*w, 20);
                break;
            }
        // Scrolling has moved the widget, so the layout is brought up to date before its rectangle
        // is read; otherwise the tap could land at the old place.
        ui->update();
        ui->tap(w->canvas_rect().center());
        ui->update();
        if (settle) run(0.4);
    }
    bool shows(const std::string& text) {
        std::string why;
        ui->update();
        return InputScript::find_reachable_text(*ui, text, why) != nullptr;
    }
    // Raw bytes, so two calls can be compared to show that the file did not change in between. A
    // missing file gives an empty string.
    std::string save_file() {
        std::ifstream in(profile().save_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Json saved() { return Json::parse(save_file()); }
    RewardsDialog* dialog() { return dynamic_cast<RewardsDialog*>(by_name("rewards_dialog")); }
    void close_dialog() {
        // One tap may not be enough: with cards still face down the button reads "REVELAR TODAS"
        // and reveals them first. The loop therefore ends only once the dialog has left the tree,
        // and does nothing if none is open.
        while (RewardsDialog* d = dialog()) {
            ui->tap(d->button()->canvas_rect().center());
            run(1.5);
        }
    }
    // Counts copies, not different cards, so a pack that yields duplicates still adds its full
    // number.
    int total_cards() {
        int n = 0;
        for (const auto& [id, count] : profile().collection()) n += count;
        return n;
    }

    LocalTime clock{2026, 12, 14, 12, 0, 0};
    std::unique_ptr<ScreenNavigator> nav;
    MainMenu* menu = nullptr;
};

// ---- the shop

TEST_F(ShopScreenTest, DailyGiftIsClaimedOnceAndTheBadgesGo) {
    open("shop");
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(shop()->tab(), "offers");
    EXPECT_TRUE(menu->nav_badge("shop")->visible());
    const int gems = profile().gems();
    tap_named("claim_gift");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(shows("PRESENTE!"));
    EXPECT_EQ(profile().gems(), gems + PlayerProfile::DAILY_GIFT_GEMS);
    EXPECT_EQ(saved()["gems"], gems + PlayerProfile::DAILY_GIFT_GEMS);
    EXPECT_EQ(saved()["last_gift_day"], "2026-12-14");
    EXPECT_FALSE(menu->nav_badge("shop")->visible());
    EXPECT_EQ(shop()->gems_label()->text(), std::to_string(gems + 3));
    close_dialog();
    Button* gift = button("claim_gift");
    ASSERT_NE(gift, nullptr);
    EXPECT_TRUE(gift->disabled());
    EXPECT_TRUE(shows("RECEBIDO — VOLTA AMANHÃ"));
}

TEST_F(ShopScreenTest, DailyOfferBuysTheShownCardOnce) {
    // Set before open(), because the buttons decide when they are built whether the balance is
    // enough.
    data().gold = 500;
    open("shop");
    // A copy, so offer keeps the card and price that were shown even after the purchase changes
    // the profile.
    const std::vector<DailyOffer> offers = gs->player_profile.daily_offers();
    const DailyOffer& offer = offers[1];
    const int owned = profile().owned_count(offer.card);
    tap_named("offer_1");
    EXPECT_EQ(profile().gold(), 500 - offer.price);
    EXPECT_EQ(profile().owned_count(offer.card), owned + 1);
    EXPECT_EQ(saved()["gold"], 500 - offer.price);
    EXPECT_EQ(saved()["collection"][offer.card], owned + 1);
    EXPECT_EQ(shop()->feedback()->text(), "Carta adicionada à tua coleção!");
    Button* bought = button("offer_1");
    ASSERT_NE(bought, nullptr);
    EXPECT_TRUE(bought->disabled());
    EXPECT_EQ(bought->text(), "COMPRADA");
    // A tap on an offered card opens its detail, which holds the swipe until OK closes it.
    tap_named("offer_card");
    ASSERT_NE(button("detail_ok"), nullptr);
    EXPECT_TRUE(shop()->dialog_open());
    EXPECT_TRUE(menu->overlay_open());
    tap_named("detail_ok");
    EXPECT_EQ(button("detail_ok"), nullptr);
    EXPECT_FALSE(shop()->dialog_open());
}

TEST_F(ShopScreenTest, PacksOpenTheRevealWithTheirCards) {
    data().gold = 250;
    data().gems = 40;
    open("shop");
    // The cases build on each other, so their order matters: the small pack takes 100 gold (250 to
    // 150) and leaves the 40 gems, then the big one takes 30 gems (40 to 10) and leaves the gold.
    const struct {
        const char* button;
        int cards;
        int gold_after, gems_after;
    } cases[] = {{"pack_small", 3, 150, 40}, {"pack_big", 8, 150, 10}};
    for (const auto& c : cases) {
        const int before = total_cards();
        tap_named(c.button);
        ASSERT_NE(dialog(), nullptr) << c.button;
        EXPECT_EQ(static_cast<int>(dialog()->cards().size()), c.cards);
        // The cards lie face down, yet the check on total_cards() below finds them in the profile
        // already: the grant comes before the reveal, so nothing hangs on finishing the dialog.
        EXPECT_EQ(dialog()->face_down_count(), c.cards);
        EXPECT_EQ(dialog()->button()->text(), "REVELAR TODAS");
        EXPECT_EQ(total_cards(), before + c.cards);
        EXPECT_EQ(profile().gold(), c.gold_after);
        EXPECT_EQ(profile().gems(), c.gems_after);
        EXPECT_EQ(saved()["gold"], c.gold_after);
        EXPECT_EQ(saved()["gems"], c.gems_after);
        // The swipe belongs to the dialog while it is up.
        EXPECT_TRUE(shop()->blocks_swipe_at({540, 1000}));
        close_dialog();
    }
    // Now the big pack is out of reach: its button is disabled.
    ASSERT_NE(button("pack_big"), nullptr);
    EXPECT_TRUE(button("pack_big")->disabled());
}

TEST_F(ShopScreenTest, GemTradeAndADoubleTapThatBuysOnce) {
    data().gems = 100;
    data().gold = 0;
    open("shop", "gems");
    EXPECT_EQ(shop()->tab(), "gems");
    // settle is off so that one frame lies between the taps. The second one must not count: 20
    // gems buy 250 gold once, giving 80 and 250.
    tap_named("trade_0", false);
    frame();
    tap_named("trade_0", false);
    run(0.5);
    EXPECT_EQ(profile().gems(), 80);
    EXPECT_EQ(profile().gold(), 250);
    EXPECT_EQ(saved()["gems"], 80);
    EXPECT_EQ(saved()["gold"], 250);
    EXPECT_EQ(shop()->feedback()->text(), "Troca feita!");
    // A later, separate tap is a second trade.
    tap_named("trade_1");
    // 50 gems for 700 gold: 80 becomes 30 and 250 becomes 950. What is left does not cover the
    // third trade.
    EXPECT_EQ(profile().gems(), 30);
    EXPECT_EQ(profile().gold(), 950);
    ASSERT_NE(button("trade_2"), nullptr);
    EXPECT_TRUE(button("trade_2")->disabled());
}

TEST_F(ShopScreenTest, RefusedPurchasesChangeAndSaveNothing) {
    // Each purchase is shown affordable, then the balance drops behind the screen's back
    // (as another screen could do) before the tap.
    const struct {
        const char* tab;
        const char* type;  // skins tab: the type chip
        const char* button;
        const char* message;
    } cases[] = {
        {"offers", "", "offer_0", "Ouro insuficiente."},
        {"offers", "", "pack_small", "Saldo insuficiente."},
        {"offers", "", "pack_big", "Saldo insuficiente."},
        {"gems", "", "trade_2", "Gemas insuficientes."},
        {"skins", "background", "skin_forest", "Ouro insuficiente."},
        {"skins", "piece", "skin_gold", "Gemas insuficientes."},
    };
    for (const auto& c : cases) {
        data().gold = 5000;
        data().gems = 5000;
        ASSERT_TRUE(gs->player_profile.save_profile());
        open("shop", c.tab);
        if (*c.type) tap_named(std::string("chip_") + c.type);
        ui->update();
        ASSERT_NE(button(c.button), nullptr) << c.button;
        ASSERT_FALSE(button(c.button)->disabled()) << c.button;
        data().gold = 1;
        data().gems = 1;
        const ProfileData before = profile().data();
        // Still holds 5000 of each, since the drop to 1 was made in memory. Any save during the
        // refusal would write the lower balance and show up as a difference.
        const std::string file = save_file();
        tap_named(c.button);
        EXPECT_EQ(shop()->feedback()->text(), c.message) << c.button;
        EXPECT_EQ(shop()->feedback()->color(), UITheme::DAMAGE_TEXT) << c.button;
        EXPECT_EQ(dialog(), nullptr) << c.button;
        EXPECT_EQ(profile().data().collection, before.collection) << c.button;
        EXPECT_EQ(profile().data().owned_skins, before.owned_skins) << c.button;
        EXPECT_EQ(profile().data().daily_bought, before.daily_bought) << c.button;
        EXPECT_EQ(profile().gold(), 1) << c.button;
        EXPECT_EQ(profile().gems(), 1) << c.button;
        EXPECT_EQ(save_file(), file) << c.button;
        // Built again from the profile: now the button says it cannot be bought.
        ASSERT_NE(button(c.button), nullptr) << c.button;
        EXPECT_TRUE(button(c.button)->disabled()) << c.button;
    }
}

TEST_F(ShopScreenTest, SkinsAreBoughtEquippedAndPassSkinsWait) {
    data().gold = 1000;
    data().gems = 0;
    open("shop", "skins");
    EXPECT_EQ(shop()->skin_type(), "background");
    EXPECT_TRUE(button("skin_default")->disabled());
    EXPECT_EQ(button("skin_default")->text(), "EQUIPADA");
    EXPECT_EQ(button("skin_arcane")->text(), "PASSE DE BATALHA");
    EXPECT_TRUE(button("skin_arcane")->disabled());
    EXPECT_TRUE(button("skin_night")->disabled());  // 60 gems, none held

    tap_named("skin_forest");
    EXPECT_EQ(shop()->feedback()->text(), "Skin comprada e equipada!");
    EXPECT_EQ(profile().gold(), 850);
    EXPECT_TRUE(profile().owns_skin("background", "forest"));
    EXPECT_EQ(profile().equipped("background"), "forest");
    EXPECT_EQ(saved()["equipped_skins"]["background"], "forest");
    EXPECT_EQ(saved()["gold"], 850);
    EXPECT_EQ(button("skin_forest")->text(), "EQUIPADA");
    EXPECT_EQ(button("skin_default")->text(), "EQUIPAR");

    tap_named("skin_default");
    EXPECT_EQ(shop()->feedback()->text(), "Skin equipada!");
    EXPECT_EQ(saved()["equipped_skins"]["background"], "default");

    // The pass grants the arcane background; then it can be equipped here.
    const Reward r = gs->player_profile.grant_reward(Reward::skin("background", "arcane"));
    ASSERT_TRUE(gs->player_profile.save_profile());
    (void)r;
    // The reward was granted without the screen knowing; leaving the type and coming back builds
    // the list again with the arcane skin owned.
    tap_named("chip_piece");
    tap_named("chip_background");
    EXPECT_EQ(button("skin_arcane")->text(), "EQUIPAR");
    tap_named("skin_arcane");
    EXPECT_EQ(saved()["equipped_skins"]["background"], "arcane");

    // The piece and card types list their own skins.
    const struct {
        const char* chip;
        const char* skin;
    } types[] = {{"chip_piece", "skin_jade"}, {"chip_card", "skin_ruby"}};
    for (const auto& t : types) {
        tap_named(t.chip);
        EXPECT_NE(button(t.skin), nullptr) << t.chip;
        EXPECT_EQ(button("skin_forest"), nullptr) << t.chip;
    }
}

TEST_F(ShopScreenTest, PlusButtonsOpenTheShopAtTheirTab) {
    open("battle");
    menu->open_shop_at("gems");
    run(0.5);
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(shop()->tab(), "gems");
    EXPECT_TRUE(shows("TROCAR GEMAS POR OURO"));
    // While the shop shows, the gold button switches its tab in place.
    ShopPanel* same = shop();
    tap_named("plus_gold");
    EXPECT_EQ(shop(), same);
    EXPECT_EQ(shop()->tab(), "offers");
    EXPECT_FALSE(menu->sliding());
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
}

TEST_F(ShopScreenTest, CountdownAroundMidnight) {
    const struct {
        LocalTime at;
        const char* text;
    } cases[] = {
        {{2026, 12, 14, 23, 59, 59}, "Novas ofertas em 00:00:01"},
        {{2026, 12, 15, 0, 0, 0}, "Novas ofertas em 24:00:00"},
        {{2026, 12, 15, 13, 2, 3}, "Novas ofertas em 10:57:57"},
    };
    open("shop");
    for (const auto& c : cases) {
        clock = c.at;
        // Just over a second, enough for the label to take up the new clock. The clock itself
        // stands still meanwhile, so the text is exact: 13:02:03 leaves 10:57:57, and midnight
        // sharp leaves a full day rather than zero.
        run(1.05);
        ASSERT_EQ(shop()->countdowns().size(), 1u);
        EXPECT_EQ(shop()->countdowns()[0]->text(), c.text);
    }
}

// ---- the battle pass

TEST_F(ShopScreenTest, BattlePassClaimsBothTracksAcrossATierBoundary) {
    data().bp_xp = 250;  // tier 2, half way to 3
    // One short of the price: the unlock further down takes 250 gems to 50, so it costs 200.
    data().gems = 199;
    ASSERT_TRUE(gs->player_profile.save_profile());
    open("pass");
    ASSERT_NE(pass(), nullptr);
    EXPECT_TRUE(menu->nav_badge("pass")->visible());
    EXPECT_TRUE(shows("50 / 100 XP"));
    // Premium is locked: its cells show the lock and offer no claim.
    EXPECT_EQ(button("claim_premium_1"), nullptr);
    EXPECT_NE(by_name("locked_mark"), nullptr);
    tap_named("unlock_premium");
    EXPECT_EQ(pass()->feedback()->text(), "Gemas insuficientes.");
    EXPECT_FALSE(profile().bp_premium());
    EXPECT_EQ(profile().gems(), 199);

    const int gold = profile().gold();
    tap_named("claim_free_1");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(shows("RECOMPENSA!"));
    close_dialog();
    EXPECT_EQ(profile().gold(), gold + 45);
    EXPECT_EQ(saved()["bp_claimed_free"], Json::array({1}));

    data().gems = 250;
    tap_named("unlock_premium");
    EXPECT_TRUE(profile().bp_premium());
    EXPECT_EQ(profile().gems(), 50);
    EXPECT_EQ(saved()["bp_premium"], true);
    EXPECT_EQ(by_name("premium_offer"), nullptr);
    EXPECT_NE(button("claim_premium_1"), nullptr);
    EXPECT_TRUE(shows("RECEBER TUDO (3)"));

    // Claim all: free 2, premium 1 and premium 2, in tier order.
    const int cards = total_cards();
    tap_named("claim_all");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(shows("RECOMPENSAS!"));
    // Premium 2 is a card pack, so the 50 and 110 gold come from free 2 and premium 1. With the 45
    // from before that is 205 above the start.
    EXPECT_EQ(profile().gold(), gold + 45 + 50 + 110);
    EXPECT_EQ(total_cards(), cards + 5);
    EXPECT_EQ(dialog()->cards().size(), 5u);  // the premium pack of tier 2
    close_dialog();
    EXPECT_FALSE(menu->nav_badge("pass")->visible());
    EXPECT_EQ(button("claim_all"), nullptr);

    // Past the next tier boundary, tier 3 is due on both tracks.
    data().bp_xp = 310;
    ASSERT_TRUE(gs->player_profile.save_profile());
    run(0.1);
    EXPECT_TRUE(menu->nav_badge("pass")->visible());
    // Leaving the page and returning builds the pass again, so that tier 3 gets its claim buttons.
    tap_named("nav_shop");
    tap_named("nav_pass");
    run(0.5);
    ASSERT_NE(pass(), nullptr);
    tap_named("claim_free_3");
    close_dialog();
    tap_named("claim_premium_3");
    close_dialog();
    EXPECT_EQ(saved()["bp_claimed_free"], Json::array({1, 2, 3}));
    EXPECT_EQ(saved()["bp_claimed_premium"], Json::array({1, 2, 3}));
    EXPECT_EQ(profile().gold(), gold + 45 + 50 + 110 + 130);
    EXPECT_EQ(profile().bp_claimable_count(), 0);
    EXPECT_FALSE(menu->nav_badge("pass")->visible());
    EXPECT_NE(by_name("claimed_mark"), nullptr);
    EXPECT_EQ(by_name("locked_mark"), nullptr);
}

TEST_F(ShopScreenTest, BattlePassEnds) {
    // The two ends of the pass: nothing earned, and 3150 XP, which at 100 per tier is past the
    // 30th and last tier.
    const struct {
        int xp;
        const char* bar;
        bool next_tag;
        float scroll;
    } cases[] = {
        {0, "0 / 100 XP", true, 0},
        {3150, "PASSE COMPLETO!", false, BattlePassPanel::scroll_for_tier(30)},
    };
    for (const auto& c : cases) {
        data().bp_xp = c.xp;
        open("pass");
        ASSERT_NE(pass(), nullptr);
        EXPECT_TRUE(shows(c.bar)) << c.xp;
        EXPECT_EQ(by_name("next_tag") != nullptr, c.next_tag) << c.xp;
        // The wanted scroll is cut to what the list allows, since the last tier cannot be brought
        // higher than the end of the content permits.
        EXPECT_NEAR(pass()->list()->scroll().y, std::min(c.scroll, pass()->list()->max_scroll().y), 1.0f) << c.xp;
        if (c.xp == 0) {
            EXPECT_EQ(by_name("claim_free_1"), nullptr);
        }
    }
}

// ---- bad input

TEST_F(ShopScreenTest, BadProfileContentsStillBuildAndLoseNothing) {
    // Unknown ids are mixed with real ones, and most claims lie outside tiers 1 to 30. Of the free
    // claims only tier 2 is real and of the premium ones none; 320 XP reaches tier 3.
    data().owned_skins["background"] = {"default", "no_such_bg", "forest"};
    data().owned_skins["piece"] = {"zzz"};
    data().equipped_skins["card"] = "no_such_card";
    data().equipped_skins["piece"] = "ruby";
    data().bp_claimed_free = {-3, 0, 2, 31, 999999};
    data().bp_claimed_premium = {-1, 40};
    data().bp_premium = true;
    data().bp_xp = 320;
    const struct {
        int gold, gems;
    } balances[] = {{-50, -7}, {PlayerProfile::MAX_AMOUNT, PlayerProfile::MAX_AMOUNT}, {0, 0}};
    for (const auto& b : balances) {
        data().gold = b.gold;
        data().gems = b.gems;
        for (const char* tab : {"offers", "skins", "gems"}) {
            open("shop", tab);
            ASSERT_NE(shop(), nullptr);
            // A negative balance is shown as it is, not hidden or corrected by the screen.
            EXPECT_EQ(shop()->gold_label()->text(), std::to_string(b.gold)) << tab;
            for (const char* type : {"chip_background", "chip_piece", "chip_card"})
                if (std::string(tab) == "skins") tap_named(type);
            EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
        }
        open("pass");
        ASSERT_NE(pass(), nullptr);
        // Tiers 1 and 3 free, 1 to 3 premium: the stray entries count for nothing.
        EXPECT_TRUE(shows("RECEBER TUDO (5)")) << b.gold;
    }
    // With the huge balance, buying adds nothing past the limit and keeps what is held.
    data().gold = PlayerProfile::MAX_AMOUNT;
    data().gems = PlayerProfile::MAX_AMOUNT;
    open("shop", "gems");
    tap_named("trade_0");
    EXPECT_LE(profile().gold(), PlayerProfile::MAX_AMOUNT);
    // With the upper check this accepts a refused trade as well as gold capped at the limit, but
    // not gold lost or carried past it.
    EXPECT_GE(profile().gold(), PlayerProfile::MAX_AMOUNT - 1);
    // The stray skin ids and claims are still what the profile holds.
    EXPECT_EQ(profile().bp_claimed_free(), (std::vector<int>{-3, 0, 2, 31, 999999}));
}

TEST_F(ShopScreenTest, BadProfileFileIsRepairedBeforeTheScreensSeeIt) {
    data().gold = -50;
    data().gems = 2'000'000'000;
    data().bp_claimed_free = {-3, 0, 2, 31};
    data().equipped_skins["piece"] = "no_such";
    ASSERT_TRUE(gs->player_profile.save_profile());
    // Loads the file written above, and this time the bad values must be repaired, unlike those
    // set in memory in the previous test. The new services need the clock and the account address
    // set again.
    make_services();
    use_clock();
    gs->account.set_api_base("http://127.0.0.1:9");
    open("shop", "skins");
    ASSERT_NE(shop(), nullptr);
    EXPECT_GE(profile().gold(), 0);
    EXPECT_LE(profile().gems(), PlayerProfile::MAX_AMOUNT);
    tap_named("chip_piece");
    EXPECT_NE(button("skin_classic"), nullptr);
    open("pass");
    EXPECT_TRUE(menu->self_check().empty()) << menu->self_check();
}

TEST_F(ShopScreenTest, DayChangeWhileTheShopIsOpenSpendsNothingOnUnseenOffers) {
    data().gold = 1000;
    clock = {2026, 12, 14, 23, 59, 58};
    open("shop");
    const std::vector<DailyOffer> yesterday = gs->player_profile.daily_offers();
    // Moves past midnight with no frame run in between, so the screen still shows the offers of
    // the 14th when the tap comes. tap_named() updates the layout but advances no timers before
    // tapping.
    clock = {2026, 12, 15, 0, 0, 5};
    const std::string file = save_file();
    tap_named("offer_0");
    // The offers shown were yesterday's: nothing is bought, the tab shows today's.
    EXPECT_EQ(profile().gold(), 1000);
    EXPECT_EQ(save_file(), file);
    EXPECT_EQ(shop()->feedback()->text(), "Chegaram as ofertas de hoje.");
    EXPECT_FALSE(button("offer_0")->disabled());
    const std::vector<DailyOffer> today = gs->player_profile.daily_offers();
    // The same button now stands for an offer of the 15th that has been on screen, so this tap
    // buys it.
    tap_named("offer_0");
    EXPECT_EQ(profile().gold(), 1000 - today[0].price);
    EXPECT_EQ(saved()["daily_day"], "2026-12-15");
    // Yesterday's claimed gift is available again after the rebuild.
    data().last_gift_day = "2026-12-14";
    tap_named("tab_gems");
    tap_named("tab_offers");
    EXPECT_FALSE(button("claim_gift")->disabled());
    (void)yesterday;
}

}  // namespace
}  // namespace zatra::test
