/*
 * Checks that undo takes back a turn's moves and queued attacks one at a time, last first, along
 * with their coins, limits, statistics and events. Actions go through moves, combat and cards,
 * where an empty string means accepted and other text is the reason for a refusal. Playing a card
 * or ending the turn leaves nothing to undo.
 */
#include "match_fixture.hpp"
#include "rules/match_setup.hpp"

using namespace zatra;
using namespace zatra::test;

namespace {

class UndoTest : public MatchTest {
protected:
    // Decks, opponent and speed are set before start_game so that they hold from the first turn;
    // advance(0) then runs what is due without moving the clock. Tests that set no coins count on
    // player 1 having 3.
    void SetUp() override {
        gm.forced_decks = {{"MuroBaixo", "Mina"}, {"MuroBaixo"}};
        gm.vs_ai = false;
        gm.anim_speed = 0;
        gm.start_game();
        s.scheduler.advance(0);
    }
};

}  // namespace

TEST_F(UndoTest, MoveThenAttackUndoneLastFirstWithRefunds) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    auto other = put(1, TacticianClass::ARCHER, {4, 2});
    auto e = put(2, TacticianClass::WARRIOR, {2, 3});
    // The coins run 5, then 4 after the one-tile move, then 3 after the attack; the two undos go
    // back through 4 to 5.
    set_coins(1, 5);
    ASSERT_EQ(moves.try_move(w, {1, 2}), "");
    // A refused move must leave no entry behind: two undos further down already empty the stack.
    ASSERT_EQ(moves.try_move(w, {1, 3}), "Only 1 move per turn (you moved: Warrior).");
    ASSERT_EQ(combat.queue_attack(w, e), "");
    EXPECT_EQ(mana.get_mana(1), 3);
    EXPECT_TRUE(gm.can_undo(1));
    EXPECT_FALSE(gm.can_undo(2));

    log.clear();
    ASSERT_EQ(gm.undo(1), "");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"attack_unqueued Cavaleiro#1 Cavaleiro#2", "undone attack", "changed"}));
    EXPECT_TRUE(combat.queued().empty());
    EXPECT_EQ(mana.get_mana(1), 4);
    // Only the attack is taken back so far, so the unit is no longer an actor but still the turn's
    // mover, and the one coin left in its record is the move's.
    EXPECT_TRUE(gm.turn_actors().empty());
    EXPECT_EQ(gm.turn_mover(), w);
    EXPECT_EQ(gm.stats().find(w->uid)->attacks, 0);
    EXPECT_EQ(gm.stats().find(w->uid)->coins, 1);

    log.clear();
    ASSERT_EQ(gm.undo(1), "");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unit_moved Cavaleiro#1 (1,2) (0,2)", "undone move", "changed"}));
    EXPECT_EQ(w->pos, (Tile{0, 2}));
    EXPECT_EQ(gm.board().get_unit({0, 2}), w);
    EXPECT_EQ(gm.board().get_unit({1, 2}), nullptr);
    EXPECT_FALSE(w->moved_this_turn);
    EXPECT_EQ(mana.get_mana(1), 5);
    EXPECT_EQ(gm.turn_mover(), nullptr);
    const auto* rec = gm.stats().find(w->uid);
    EXPECT_EQ(rec->steps, 0);
    EXPECT_EQ(rec->coins, 0);
    EXPECT_EQ(gm.stats().player(1).coins, 0);
    EXPECT_EQ(gm.stats().player(1).steps, 0);
    EXPECT_EQ(gm.undo(1), "Nothing to undo.");

    // Both limits are free again, for any unit.
    EXPECT_EQ(moves.try_move(other, {4, 3}), "");
    // Back on {0, 2} the warrior stands two columns from its target, so it can't queue the attack
    // that was accepted from {1, 2}.
    EXPECT_EQ(combat.queue_attack(w, e), "Target out of range.");
    EXPECT_EQ(moves.try_move(w, {1, 2}), "Only 1 move per turn (you moved: Archer).");
}

TEST_F(UndoTest, UndoneMoveGetsTheDiscountBackAndLeavesAMineInPlace) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    put(1, TacticianClass::WARRIOR, {5, 0});
    // Two tiles would cost 2; the discount brings that to 1, so 3 coins become 2. The undo has to
    // return both the coin and the used discount.
    w->movement_cost_discount = 1;
    MatchSetup(gm).board().place_mine({2, 2}, 2, 2);
    ASSERT_EQ(moves.try_move(w, {2, 2}), "");
    EXPECT_EQ(w->movement_cost_discount, 0);
    EXPECT_EQ(mana.get_mana(1), 2);
    ASSERT_EQ(gm.undo(1), "");
    EXPECT_EQ(w->movement_cost_discount, 1);
    EXPECT_EQ(mana.get_mana(1), 3);
    ASSERT_EQ(gm.board().mines.size(), 1u);
    EXPECT_EQ(gm.board().mines[0].pos, (Tile{2, 2}));
}

TEST_F(UndoTest, UndoneBoulderAttackSendsNoUnqueueEvent) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    MatchSetup(gm).board().place_wall({0, 3}, 4);
    ASSERT_EQ(combat.queue_wall_attack(w, {0, 3}), "");
    log.clear();
    ASSERT_EQ(gm.undo(1), "");
    // Unlike an attack on a unit, this one has no attack_unqueued line before "undone attack", but
    // its coin is refunded all the same.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"undone attack", "changed"}));
    EXPECT_TRUE(combat.queued().empty());
    EXPECT_EQ(mana.get_mana(1), 3);
}

TEST_F(UndoTest, UndoRemovesTheLastMatchingRecordOnly) {
    // Allows a second attacker in the turn. Both attacks aim at the same enemy, so the target
    // alone can't tell the records apart: b's must go and a's must stay.
    gm.sim_extra_actors = 1;
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto b = put(1, TacticianClass::WARRIOR, {1, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    ASSERT_EQ(combat.queue_attack(b, e), "");
    ASSERT_EQ(gm.undo(1), "");
    ASSERT_EQ(combat.queued().size(), 1u);
    EXPECT_EQ(combat.queued()[0].attacker, a);
    EXPECT_EQ(gm.turn_actors(), std::vector<UnitPtr>{a});
}

TEST_F(UndoTest, NothingBeforeACardPlayOrTheTurnStartCanBeUndone) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(w, e), "");
    ASSERT_FALSE(cards.get_hand(1).empty());
    ASSERT_EQ(cards.try_play_card(1, cards.get_hand(1).front(), Tile{3, 5}), "");
    EXPECT_EQ(gm.stats().player(1).cards, 1);
    // The card play closes off everything before it: the attack stays queued but can no longer be
    // taken back.
    EXPECT_FALSE(gm.can_undo(1));
    EXPECT_EQ(gm.undo(1), "Nothing to undo.");
    EXPECT_EQ(combat.queued().size(), 1u);

    // This move comes after the card, so it is the end of the turn that must drop it.
    auto m = put(1, TacticianClass::ARCHER, {5, 0});
    ASSERT_EQ(moves.try_move(m, {5, 1}), "");
    end_turn();
    EXPECT_EQ(gm.undo(1), "It's not your turn.");
    EXPECT_EQ(gm.undo(2), "Nothing to undo.") << "each turn starts with an empty stack";
    s.loc.load_language("pt");
    EXPECT_EQ(gm.undo(2), "Nada para desfazer.");
    EXPECT_EQ(gm.undo(1), "Não é a tua vez.");
}

TEST_F(UndoTest, UndoIsRefusedWhileTheTurnEnds) {
    // With animations on, ending the turn takes time on the scheduler, so undo is called while it
    // is still under way. The refusal must leave the attack queued: it still lands once the clock
    // moves on.
    gm.anim_speed = 1.0;
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(w, e), "");
    auto t = gm.end_turn();
    EXPECT_FALSE(gm.can_undo(1));
    EXPECT_EQ(gm.undo(1), "It's not your turn.");
    s.scheduler.advance(1.0);
    EXPECT_EQ(e->current_hp, 4);
}
