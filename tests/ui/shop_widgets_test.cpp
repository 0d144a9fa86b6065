/*
 * Exercises the shop's reward dialog, badges, price buttons, icons and previews by building them
 * and then reading back the widget tree or the list of shapes they draw. Dialog tests go through
 * one fixture that opens the dialog in the scene's UI root, then drive it with taps and timed
 * frames. The other tests build widgets directly and search them by type or count shapes by tag.
 * Most cases pin down mappings, such as rank to stars or reward to caption, including values
 * outside the known range.
 */
#include "../scenes/scene_fixture.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/icons.hpp"
#include "ui/rewards_dialog.hpp"
#include "ui/shop_widgets.hpp"

#include <cstring>

namespace zatra::test {
namespace {

using namespace gfx;
using T = UITheme;

// Adds one for each shape whose tag text matches. The comparison is by content, not pointer, so
// every tag must be a valid C string.
int count_tag(const Drawing& d, const char* tag) {
    int n = 0;
    for (const Shape& s : d) n += std::strcmp(s.tag, tag) == 0;
    return n;
}

// Walks depth first, parent before children, and tests the root too. The result is therefore in
// tree order, which callers rely on when they take back() as the last label or index the card
// views. The pointers are borrowed from the tree.
template <class W>
std::vector<W*> all_of(Widget& root) {
    std::vector<W*> out;
    // A std::function gives the lambda a name it can call itself by.
    std::function<void(Widget&)> walk = [&](Widget& w) {
        if (auto* x = dynamic_cast<W*>(&w)) out.push_back(x);
        for (const auto& c : w.children()) walk(*c);
    };
    walk(root);
    return out;
}

class ShopWidgetsTest : public SceneTest {
protected:
    RewardsDialog& open(const std::vector<Reward>& rewards) {
        // The language is set before the dialog is built, because the tests compare its texts with
        // English words.
        gs->loc.set_language("en");
        RewardsDialog* d = ShopWidgets::show_rewards(*gs, ui->root(), "REWARDS!", rewards);
        ui->update();
        return *d;
    }
    // Searches the tree afresh, so it can be asked after the dialog has closed without touching
    // the reference from open().
    bool dialog_open() { return !all_of<RewardsDialog>(ui->root()).empty(); }
    static Reward pack_of(std::vector<std::string> ids) {
        // The count is read from ids before the next line moves the list away.
        Reward r = Reward::pack(static_cast<int>(ids.size()));
        r.pulled = std::move(ids);
        return r;
    }
};

TEST_F(ShopWidgetsTest, ARevealedPackClosesOnTheFirstPress) {
    RewardsDialog& d = open({pack_of({"Mago", "Mina", "Previsao"}), Reward::gold(100)});
    // Only the pack yields cards: three pulled ids plus a gold reward give three, not four.
    ASSERT_EQ(d.cards().size(), 3u);
    EXPECT_EQ(d.face_down_count(), 3);
    EXPECT_EQ(d.button()->text(), "REVEAL ALL");
    EXPECT_EQ(all_of<Label>(d).size() > 0, true);
    EXPECT_NE(find("100 GOLD"), nullptr);
    for (CardView* v : d.cards()) tap(v);
    EXPECT_EQ(d.face_down_count(), 0);
    // With every card already turned by hand, this single press closes the dialog instead of
    // revealing.
    tap(d.button());
    EXPECT_FALSE(dialog_open());
}

TEST_F(ShopWidgetsTest, RevealAllTurnsTheCardsOneAfterAnother) {
    RewardsDialog& d = open({pack_of({"Mago", "Mina", "Previsao"})});
    // The first press only reveals; closing takes the second press at the end of the test.
    tap(d.button());
    EXPECT_EQ(d.button()->text(), "CONTINUE");
    // Each card is marked face up the moment its turn comes: at 0, 0.12 and 0.24 s.
    EXPECT_EQ(d.face_down_count(), 2);
    // The steps add up to 0.11, 0.13, 0.23 and 0.25 s, so each turn time is checked just before
    // and just after it passes.
    frame(0.11);
    EXPECT_EQ(d.face_down_count(), 2);
    frame(0.02);
    EXPECT_EQ(d.face_down_count(), 1);
    frame(0.10);
    EXPECT_EQ(d.face_down_count(), 1);
    frame(0.02);
    EXPECT_EQ(d.face_down_count(), 0);
    EXPECT_TRUE(dialog_open());
    // A count of zero only says the cards are marked face up. These extra frames let the turn
    // finish before the drawn face is looked up.
    for (int i = 0; i < 30; ++i) frame();
    for (CardView* v : d.cards()) EXPECT_NE(v->element("frame"), nullptr) << "the face is drawn";
    tap(d.button());
    EXPECT_FALSE(dialog_open());
}

TEST_F(ShopWidgetsTest, ADialogWithoutCardsReadsOkAndCloses) {
    RewardsDialog& d = open({Reward::gold(50), Reward::skin(Skins::TYPE_CARD, "ruby")});
    EXPECT_TRUE(d.cards().empty());
    EXPECT_EQ(d.button()->text(), "OK");
    int closed = 0;
    d.closed.connect([&] { ++closed; });
    tap(d.button());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog_open());
}

TEST_F(ShopWidgetsTest, LeagueBadges) {
    struct Case {
        int index;
        int stars;
        bool crown;
        int colour_of;
    };
    // Indexes 3 to 7 carry index minus 2 stars, so 7 gives 5. From 8 on a crown replaces both
    // stars and gem. Out-of-range indexes take the colour of the nearest end: -3 uses row 0 and 12
    // uses row 8.
    const Case cases[] = {{-3, 0, false, 0}, {0, 0, false, 0}, {2, 0, false, 2}, {3, 1, false, 3},
                          {7, 5, false, 7},  {8, 0, true, 8},  {12, 0, true, 8}};
    for (const Case& c : cases) {
        const Drawing d = Icons::rank_badge(c.index, {96, 96});
        EXPECT_EQ(count_tag(d, "star"), c.stars) << c.index;
        EXPECT_EQ(count_tag(d, "crown"), c.crown ? 1 : 0) << c.index;
        EXPECT_EQ(count_tag(d, "gem"), c.crown ? 0 : 1) << c.index;
        const TableColor col = Ranks::LIST()[static_cast<std::size_t>(c.colour_of)].color;
        for (const Shape& s : d)
            if (std::strcmp(s.tag, "inner") == 0) {
                EXPECT_EQ(s.color, Color::hex(col.rgb)) << c.index;
            }
    }
}

TEST_F(ShopWidgetsTest, PriceButtonsTakeTheirCurrencyColourAtAnySize) {
    for (Vec2 size : {Vec2{260, 84}, Vec2{600, 140}}) {
        auto gems = ShopWidgets::price_button(*gs, "gems", 30, size);
        auto gold = ShopWidgets::price_button(*gs, "gold", 500, size);
        EXPECT_EQ(gems->style(Button::State::NORMAL)->bg, T::BUTTON_PURPLE);
        EXPECT_EQ(gold->style(Button::State::NORMAL)->bg, T::BUTTON_GOLD);
        EXPECT_GE(gems->min_size().x, size.x);
        auto labels = all_of<Label>(*gold);
        ASSERT_FALSE(labels.empty());
        // The amount is the last label in tree order.
        EXPECT_EQ(labels.back()->text(), "500");
    }
}

TEST_F(ShopWidgetsTest, CurrencyIconsPillsAndDrawnIcons) {
    EXPECT_EQ(count_tag(Icons::currency("gems", {40, 40}), "gem"), 1);
    EXPECT_EQ(count_tag(Icons::currency("xp", {40, 40}), "xp"), 1);
    EXPECT_EQ(count_tag(Icons::currency("gold", {40, 40}), "coin"), 1);
    // An unrecognised currency name falls back to the coin.
    EXPECT_EQ(count_tag(Icons::currency("anything", {40, 40}), "coin"), 1);
    auto xp = ShopWidgets::currency_icon(*gs, "xp", 40);
    ASSERT_EQ(all_of<Label>(*xp).size(), 1u);
    EXPECT_EQ(all_of<Label>(*xp)[0]->text(), "XP");

    ShopWidgets::Pill pill = ShopWidgets::currency_pill(*gs, "gems");
    ASSERT_NE(pill.label, nullptr);
    EXPECT_EQ(pill.label->text(), "");
    EXPECT_EQ(pill.label->color(), ShopWidgets::GEMS_COLOR);
    EXPECT_EQ(pill.root->mouse_filter(), MouseFilter::IGNORE);

    for (const std::string& kind : Icons::KINDS()) {
        const Drawing d = Icons::icon(kind, {64, 64}, T::TEXT_PRIMARY);
        // Stops here on an empty drawing, so rasterize only gets icons that have shapes.
        ASSERT_FALSE(d.empty()) << kind;
        // Drawn at 64 px, the middle area holds paint.
        Image img = rasterize(d, 64, 64, 1.f);
        int painted = 0;
        // Samples the central 32 by 32 square, 1024 pixels, and counts those whose top byte
        // exceeds 128. More than 60 must pass, roughly 6 percent, so thin line icons still
        // qualify.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x) painted += (img.at(x, y) >> 24) > 128;
        EXPECT_GT(painted, 60) << kind;
    }
    EXPECT_TRUE(Icons::icon("unknown", {64, 64}, T::TEXT_PRIMARY).empty());

    // A drawn widget follows its size.
    auto badge = ShopWidgets::rank_badge(4, 96);
    // Copied as a number before the resize, since the drawing is read again afterwards. Going from
    // 96 to 192 must double the coordinate.
    const float first = badge->drawing().front().contours[0][0].x;
    badge->set_size({192, 192});
    EXPECT_FLOAT_EQ(badge->drawing().front().contours[0][0].x, 2 * first);
}

TEST_F(ShopWidgetsTest, RewardViewsAndSkinPreviews) {
    // Must come before the case table, whose expected skin names are looked up through gs->loc as
    // the table is built.
    gs->loc.set_language("en");
    struct Case {
        Reward reward;
        std::string caption;
        int card_views;
        bool icon;
    };
    // A reward type with no view of its own must still produce a caption, "?", with neither card
    // nor icon.
    Reward odd;
    odd.type = "trophy";
    const Case cases[] = {
        {Reward::gold(120), "120 GOLD", 0, true},
        {Reward::gems(10), "10 GEMS", 0, true},
        {Reward::pack(5), "PACK x5", 1, false},
        {Reward::skin(Skins::TYPE_CARD, "ruby"), Skins::display_name(Skins::TYPE_CARD, "ruby", gs->loc), 2, false},
        {Reward::skin(Skins::TYPE_BACKGROUND, "arcane"), Skins::display_name(Skins::TYPE_BACKGROUND, "arcane", gs->loc),
         0, false},
        {odd, "?", 0, false},
    };
    for (const Case& c : cases) {
        auto view = ShopWidgets::reward_view(*gs, c.reward, {240, 220});
        auto labels = all_of<Label>(*view);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.back()->text(), c.caption);
        auto cards = all_of<CardView>(*view);
        EXPECT_EQ(static_cast<int>(cards.size()), c.card_views) << c.caption;
        // Only the gold and gems cases expect a drawn icon; packs and card skins show card views
        // instead.
        EXPECT_EQ(all_of<DrawnPicture>(*view).size(), c.icon ? 1u : 0u) << c.caption;
        EXPECT_EQ(view->mouse_filter(), MouseFilter::IGNORE);
    }
    auto card_skin = ShopWidgets::skin_preview(*gs, Skins::TYPE_CARD, "emerald", {430, 260});
    auto views = all_of<CardView>(*card_skin);
    // Guards the indexing below. The face-down card comes first in tree order, the face-up one
    // second.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(views[0]->face_down);
    EXPECT_FALSE(views[1]->face_down);
    EXPECT_EQ(views[1]->skin, "emerald");
    // The scale follows the preview's height, not its width of 430: 260 * 0.88 = 228.8, and
    // divided by 420 that is about 0.545.
    EXPECT_FLOAT_EQ(views[0]->scale().x, 260 * 0.88f / 420);
    EXPECT_TRUE(card_skin->clip_children());
    // A background outside the catalogue leaves the plain frame, never a blank picture.
    auto odd_bg = ShopWidgets::skin_preview(*gs, Skins::TYPE_BACKGROUND, "no_such", {430, 260});
    EXPECT_EQ(all_of<TextureRect>(*odd_bg).size(), 0u);
}

}  // namespace
}  // namespace zatra::test
