// The match's events on a headless board: pieces, marks, hazards and effects, stepped by a
// manual clock; then the match HUD's fan and overlays without a window.
#include "board_fixture.hpp"

#include "engine/gfx/label.hpp"

#include "data/cards/character_card.hpp"
#include "rules/match_setup.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/match_events_view.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/played_card3d.hpp"

#include <gtest/gtest.h>

namespace zatra::test {
namespace {

using gfx::Widget;
using gfx3d::Vec2;

// Emits the game manager's signals by hand, or changes the match through it, and checks what the
// views make of them. Units enter through spawn_unit. The events view turns signals into pieces,
// marks and short-lived effects on the shared board, and step() moves the scheduler and the board
// together until those effects have run out. The HUD tests at the end step no board frames: they
// advance the scheduler alone and look widgets up by name.
UnitPtr spawn(GameServices& gs, const char* id, int player, Tile tile) {
    CardPtr def = gs.card_manager.load_card(id);
    // The definition is cloned, so each unit gets a card object of its own. An id that does not
    // load, or is not a character, ends as null for the caller to assert on.
    auto card = def ? std::dynamic_pointer_cast<CharacterCard>(def->clone()) : nullptr;
    if (!card) return nullptr;
    return gs.game_manager.spawn_unit(player, card->shared_character(), tile, card);
}

// Texts of the floating labels now among the effects.
std::vector<std::string> floating_texts(Board3D& board) {
    std::vector<std::string> out;
    // A scene without the node gives an empty list, so a test that expects a text fails on its own
    // check.
    gfx3d::Node* fx = board.scene().root().find("effects");
    if (!fx) return out;
    // Looks at direct children. A label queued for freeing can still hang in the tree and must not
    // count as shown.
    for (const auto& c : fx->children())
        if (c->text && !c->free_queued()) out.push_back(c->text->text);
    return out;
}

class MatchEventsTest : public BoardTest {
protected:
    // The base constructor has already made gs and board, which the view is built on.
    MatchEventsTest() { events = std::make_unique<MatchEventsView>(*gs, *board); }
    // The view goes first; the base destructor then releases the board and the services it was
    // built on.
    ~MatchEventsTest() override { events.reset(); }
    GameManager& gm() { return gs->game_manager; }
    std::unique_ptr<MatchEventsView> events;
};

// The test emits nothing itself: spawn_unit alone has to bring the piece, the effects and the
// shake, and they are checked before a single frame is stepped.
TEST_F(MatchEventsTest, DeployMakesThePieceWithBurstRingAndShake) {
    UnitPtr u = spawn(*gs, "Cavaleiro", 1, {2, 1});
    ASSERT_TRUE(u);
    CharacterPiece* piece = board->get_piece(*u);
    ASSERT_NE(piece, nullptr);
    EXPECT_GE(events->effect_count(), 2u);  // the burst and the ring
    EXPECT_GT(board->shake_strength(), 0.f);
    step(2.0);
    EXPECT_EQ(events->effect_count(), 0u) << "effects remove themselves";
    EXPECT_EQ(board->get_piece(*u), piece);
}

// The amount doubles as the column, so the two units stand on {0, 8} and {3, 8} and do not share a
// tile. The zero case catches a view that treats no damage as nothing to show.
TEST_F(MatchEventsTest, DamageShowsItsNumberEvenAtZero) {
    struct Case {
        int amount;
        const char* text;
    };
    for (const Case c : {Case{0, "-0"}, Case{3, "-3"}}) {
        UnitPtr u = spawn(*gs, "Mago", 2, {c.amount, 8});
        ASSERT_TRUE(u);
        // Gives the deployment's own effects and shake time to pass, so that what is measured next
        // belongs to the hit.
        step(2.0);
        gm().unit_damaged.emit(u, c.amount);
        const auto texts = floating_texts(*board);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.text;
        EXPECT_GE(board->shake_strength(), 0.2f);
        step(2.0);
        EXPECT_TRUE(floating_texts(*board).empty());
    }
}

TEST_F(MatchEventsTest, MarksAreReplacedAndGoWithTheAttackDeathOrTurn) {
    UnitPtr a = spawn(*gs, "Arqueiro", 1, {1, 1});
    UnitPtr b = spawn(*gs, "Cavaleiro", 2, {1, 4});
    UnitPtr c = spawn(*gs, "Mago", 2, {3, 4});
    ASSERT_TRUE(a && b && c);
    // A key names the pair of attacker and target, which lets one attacker hold marks on two
    // targets at once.
    const std::string ab = MatchEventsView::mark_key(*a, *b), ac = MatchEventsView::mark_key(*a, *c);
    gm().attack_queued.emit(a, b);
    gm().attack_queued.emit(a, b);
    EXPECT_TRUE(events->has_mark(ab));
    // Taken as a baseline instead of assumed to be 1: the next check asks just that a second
    // target adds to it.
    const std::size_t one = events->mark_count();
    gm().attack_queued.emit(a, c);
    EXPECT_GT(events->mark_count(), one);
    // The attack starts: its own mark goes, the other stays.
    gm().attack_started.emit(a, b);
    EXPECT_FALSE(events->has_mark(ab));
    EXPECT_TRUE(events->has_mark(ac));
    // The target dies (splash of an earlier attack): the mark on it goes, and the attack
    // announced afterwards for a unit without a piece changes nothing.
    c->current_hp = 0;
    // The signal is emitted by hand, so the test sets the hit points to 0 itself to match a real
    // death.
    gm().unit_died.emit(c);
    EXPECT_FALSE(events->has_mark(ac));
    gm().attack_started.emit(a, c);
    gm().unit_damaged.emit(c, 2);
    step(3.0);
    EXPECT_EQ(board->get_piece(*c), nullptr);
    // Places a new mark, since the earlier ones are gone by now and the turn's start needs
    // something to clear.
    gm().attack_queued.emit(a, b);
    gm().turn_started.emit(2);
    EXPECT_EQ(events->mark_count(), 0u);
}

// Here the dying unit is the attacker, the other end of the mark from the death in the test above.
// Both checks come straight after the signal, with no frame stepped in between.
TEST_F(MatchEventsTest, DeathRemovesTheMarksTheUnitPlaced) {
    UnitPtr a = spawn(*gs, "Arqueiro", 1, {1, 1});
    UnitPtr b = spawn(*gs, "Cavaleiro", 2, {1, 4});
    ASSERT_TRUE(a && b);
    gm().attack_queued.emit(a, b);
    a->current_hp = 0;
    gm().unit_died.emit(a);
    EXPECT_EQ(events->mark_count(), 0u);
    EXPECT_EQ(board->get_piece(*a), nullptr);
}

TEST_F(MatchEventsTest, ResyncAfterARebuiltMatchKeepsOnlyItsOwnPiecesAndMarks) {
    UnitPtr a = spawn(*gs, "Arqueiro", 1, {1, 1});
    UnitPtr b = spawn(*gs, "Cavaleiro", 2, {1, 4});
    ASSERT_TRUE(a && b);
    gm().attack_queued.emit(a, b);
    // The match played in again from its log: new units, none of the old ones.
    gm().start_game(MatchStart{});
    ASSERT_TRUE(gm().all_units().empty());
    // Stands on the tile where b stood, so a leftover piece matched by its tile instead of its
    // unit would show up.
    UnitPtr c = spawn(*gs, "Mago", 2, {1, 4});
    ASSERT_TRUE(c);
    step(2.0);
    events->resync();
    EXPECT_EQ(board->piece_count(), 1u);
    EXPECT_EQ(board->get_piece(*a), nullptr);
    EXPECT_EQ(board->get_piece(*b), nullptr);
    ASSERT_NE(board->get_piece(*c), nullptr);
    // Compares the unit object itself, as a piece still tied to the old unit would look right on
    // the board.
    EXPECT_EQ(board->get_piece(*c)->unit(), c);
    EXPECT_EQ(events->mark_count(), 0u);
    step(2.0);
    EXPECT_EQ(events->effect_count(), 0u);
}

TEST_F(MatchEventsTest, ABoulderTilesMarkLiesOnTopOfItsBlock) {
    MatchSetup setup(gm());
    setup.board().place_wall({0, 5}, 2);
    const gfx::Color red(1, 0, 0, 0.5f);
    // Both tiles are marked in one call with one colour, so the boulder is what sets their heights
    // apart.
    board->set_highlights({{{0, 5}, red}, {{1, 5}, red}});
    EXPECT_GT(board->highlight_height({0, 5}), Board3D::BOULDER_TOP);
    EXPECT_LT(board->highlight_height({1, 5}), 0.05f) << "a bare tile's mark stays on the tile";
}

TEST_F(MatchEventsTest, MinesShowOnlyToTheirOwnersViewer) {
    MatchSetup setup(gm());
    // The mine is player 1's: viewer 1 is expected to see it and viewer 2 is not.
    setup.board().place_mine({2, 5}, 2, 1);
    setup.board().place_bomb({4, 4}, 3, 2, 2);
    setup.board().place_wall({0, 5}, 2);
    struct Case {
        int viewer;
        int mines;
    };
    // Going back to viewer 1 checks that a mine hidden for the other player returns.
    for (const Case c : {Case{1, 1}, Case{2, 0}, Case{1, 1}}) {
        board->viewer = c.viewer;
        // The viewer is a plain field, so the hazards are refreshed by hand after it changes.
        events->refresh_hazards();
        step(0.1);
        EXPECT_EQ(events->visible_mines(), c.mines) << "viewer " << c.viewer;
        // The wall and the bomb for everyone, the mine for its owner.
        EXPECT_EQ(events->hazard_nodes(), 2u + static_cast<std::size_t>(c.mines));
    }
    gm().mine_triggered.emit({2, 5});
    const auto texts = floating_texts(*board);
    // The expected text is taken through loc.t, which keeps the check independent of the language
    // set. The loop ended on viewer 1, the mine's owner.
    EXPECT_NE(std::find(texts.begin(), texts.end(), gs->loc.t("MINA!", "MINE!")), texts.end());
}

TEST_F(MatchEventsTest, BombLightsTheSquareOnTheBoard) {
    // The blast covers the 3 by 3 square around its centre. From {0, 0} that is -1 to 1 on both
    // axes, of which 0 and 1 exist: 2 * 2 = 4 tiles. The scan runs to 2 so that a blast reaching
    // too far is counted as well.
    gm().bomb_exploded.emit({0, 0});
    int lit = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) lit += board->highlight_of({x, y}) ? 1 : 0;
    EXPECT_EQ(lit, 4) << "only the corner's four tiles lie on the board";
    EXPECT_GE(board->shake_strength(), 0.9f);
}

TEST_F(MatchEventsTest, UnknownUnitsAndCardsChangeNothing) {
    // Made directly instead of through spawn_unit, so the board has no piece for it.
    auto stranger = std::make_shared<Unit>(
        gs->card_manager.load_card("Mago")
            ? std::dynamic_pointer_cast<CharacterCard>(gs->card_manager.load_card("Mago")->clone())->shared_character()
            : nullptr,
        1, Tile{3, 3});
    gm().unit_moved.emit(stranger, {3, 3}, {3, 4});
    gm().unit_healed.emit(stranger, 2);
    gm().attack_unqueued.emit(stranger, nullptr);
    gm().unit_died.emit(nullptr);
    EXPECT_EQ(board->piece_count(), 0u);
    // No cards to lift: the point stays in the middle of the view's height.
    EXPECT_FLOAT_EQ(events->focus_attack(nullptr, nullptr, false).y, board->view_size().y / 2);
    EXPECT_EQ(events->focused_count(), 0u);
    step(2.0);
    EXPECT_EQ(events->effect_count(), 0u);
}

TEST_F(MatchEventsTest, TheCardsOfAnAttackLiftFaceOnToTheCamera) {
    UnitPtr a = spawn(*gs, "Mago", 1, {2, 1});
    UnitPtr t = spawn(*gs, "Arqueiro", 2, {2, 6});
    ASSERT_TRUE(a && t);
    board->show_played_cards({{1, a->card, a}, {2, t->card, t}});
    step(0.5);
    events->focus_attack(a->card, t->card, false);
    step(0.6);
    // The camera looks along forward(), so its opposite points from the scene back to the camera.
    const gfx3d::Vec3 to_camera = -board->camera().forward();
    for (const CardPtr& card : {a->card, t->card}) {
        PlayedCard3D* view = board->get_played_view(card);
        ASSERT_NE(view, nullptr);
        // The card's face is its local +Y. With w = 0 the matrix turns the vector without moving
        // it, and normalizing removes any scale. A dot product above 0.95 allows about 18 degrees
        // of tilt.
        const gfx3d::Vec3 face = glm::normalize(gfx3d::Vec3(view->root().world_matrix() * gfx3d::Vec4(0, 1, 0, 0)));
        EXPECT_GT(glm::dot(face, to_camera), 0.95f) << card->id << " is not turned to the camera";
    }
}

TEST(MatchHudFan, FitsTheWidthForAnyHandSize) {
    const float width = 1080, card = 240;
    for (int n = 1; n <= 14; ++n) {
        const auto slots = MatchHud::fan(n, width, card, 188, 5.0f, false);
        ASSERT_EQ(static_cast<int>(slots.size()), n);
        // With 1080 of width, cards 240 wide and margins of 30, the centres must lie between 150
        // and 930. Fourteen cards then share 780, about 60 from one to the next, so they overlap.
        EXPECT_GE(slots.front().center.x - card / 2, 30 - 1e-3f) << n;
        EXPECT_LE(slots.back().center.x + card / 2, width - 30 + 1e-3f) << n;
        // Symmetric about the middle, the outer cards lower and leaning outward.
        EXPECT_NEAR(slots.front().center.x + slots.back().center.x, width, 1e-3f);
        if (n > 1) {
            // y grows downward, so lower means a larger y. The tolerance is for two cards, where
            // the one at index 1 mirrors the first and has the same height.
            EXPECT_GT(slots.front().center.y, slots[static_cast<std::size_t>(n / 2)].center.y - 1e-3f);
            EXPECT_LT(slots.front().rotation_deg, 0.f);
        }
    }
    // For a fan seen from the other side, the middle one of three cards is upside down and the
    // outer ones curve upward instead.
    const auto flipped = MatchHud::fan(3, width, 126, 106, 2.2f, true);
    EXPECT_NEAR(flipped[1].rotation_deg, 180.f, 1e-4f);
    EXPECT_LT(flipped[0].center.y, 106.f);
}

class MatchHudTest : public BoardTest {};

TEST_F(MatchHudTest, ToastsReplaceEachOtherAndShowcaseLocksPlays) {
    MatchHud hud(*gs, false);
    hud.set_size({1080, 1850});
    hud.show_toast("", UITheme::TEXT_PRIMARY);
    EXPECT_FALSE(hud.toast_open());
    hud.show_toast("one", UITheme::TEXT_PRIMARY);
    hud.show_toast("two", UITheme::DAMAGE_TEXT);
    EXPECT_TRUE(hud.toast_open());
    EXPECT_FALSE(hud.card_play_locked());
    hud.show_card_showcase(gs->card_manager.load_card("Mago"), 1);
    // The lock is probed on both sides of its end: still on after 1.0 s, off after 1.2 s.
    gs->scheduler.advance(1.0);
    EXPECT_TRUE(hud.card_play_locked());
    gs->scheduler.advance(0.2);
    EXPECT_FALSE(hud.card_play_locked());
}

// Depth first, the widget before its children. One queued for freeing is not returned itself, but
// its children are still searched.
Widget* find_named(Widget& w, const std::string& name) {
    if (w.name == name && !w.free_queued()) return &w;
    for (const auto& c : w.children())
        if (Widget* f = find_named(*c, name)) return f;
    return nullptr;
}

// Follows the same rule as find_named but goes through the whole tree, since finding one banner
// would not reveal a second.
int count_named(Widget& w, const std::string& name) {
    int n = w.name == name && !w.free_queued() ? 1 : 0;
    for (const auto& c : w.children()) n += count_named(*c, name);
    return n;
}

TEST_F(MatchHudTest, ABannerReplacesTheOneStillUp) {
    MatchHud hud(*gs, false);
    hud.set_size({1080, 1850});
    hud.show_banner("RIVAL'S TURN", UITheme::PLAYER2);
    gs->scheduler.advance(0.5);
    hud.show_banner("YOUR TURN", UITheme::POSITIVE);
    // Checked with no time passed since the second call, so the first banner has to be gone or
    // queued for freeing at once, not faded out.
    EXPECT_EQ(count_named(hud, "banner"), 1);
    gs->scheduler.advance(2.0);
    EXPECT_EQ(count_named(hud, "banner"), 0);
}

TEST_F(MatchHudTest, NoTurnIsNamedWhileTheMatchIsPending) {
    MatchHud hud(*gs, false);
    hud.set_size({1080, 1850});
    // The pointer is used after both refreshes, so refresh() has to change this label's text in
    // place and not build a new label.
    auto* turn = dynamic_cast<gfx::Label*>(find_named(hud, "turn_label"));
    ASSERT_NE(turn, nullptr);
    struct Case {
        bool pending;
        bool named;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        hud.match_pending = c.pending;
        hud.refresh();
        EXPECT_EQ(!turn->text().empty(), c.named) << "pending " << c.pending << ": '" << turn->text() << "'";
    }
}

}  // namespace
}  // namespace zatra::test
