/*
 * Checks where a unit may go, what the move costs, why it may be refused and what it leaves
 * behind. Reach is asked in three ways, as an ordered map, as the steps to one tile and as a bit
 * set, and the tests hold all three to the same answer on chosen and on random boards. The later
 * tests go through try_move(), which returns an empty string on success or a message on refusal,
 * and compare position, coins, undo stack, statistics and events before and after.
 */
#include "match_fixture.hpp"
#include "rules/match_setup.hpp"

#include <functional>
#include <random>
#include <string>

using namespace zatra;
using namespace zatra::test;

namespace {

using Reach = std::vector<std::pair<Tile, int>>;

// Keeps the map's own order, so comparing two lists also checks the order in which directions are
// walked.
Reach as_list(const ReachMap& m) {
    Reach out;
    for (const auto& e : m) out.emplace_back(e.tile, e.steps);
    return out;
}

class MovementTest : public MatchTest {
protected:
    void SetUp() override { start(); }
};

}  // namespace

TEST_F(MovementTest, ReachMapsFollowThePatternInDirectionOrder) {
    struct Case {
        const char* name;
        TacticianClass cls;
        Tile at;
        std::function<void(MovementTest&, Unit&)> setup;
        Reach expected;
    };
    // Expected tiles are listed direction by direction, nearest first; north is towards larger y.
    // A null setup leaves the unit alone on the board.
    const std::vector<Case> cases = {
        {"orthogonal, east first, then west, north, south",
         TacticianClass::WARRIOR,
         {2, 2},
         nullptr,
         {{{3, 2}, 1}, {{4, 2}, 2}, {{1, 2}, 1}, {{0, 2}, 2}, {{2, 3}, 1}, {{2, 4}, 2}, {{2, 1}, 1}, {{2, 0}, 2}}},
        {"own unit blocks its line",
         TacticianClass::WARRIOR,
         {0, 0},
         [](MovementTest& t, Unit&) {
             t.put(1, TacticianClass::HEALER, {0, 1});
         },
         {{{1, 0}, 1}, {{2, 0}, 2}}},
        {"diagonals stop at the edge",
         TacticianClass::ASSASSIN,
         {2, 2},
         nullptr,
         {{{3, 3}, 1},
          {{4, 4}, 2},
          {{5, 5}, 3},
          {{3, 1}, 1},
          {{4, 0}, 2},
          {{1, 3}, 1},
          {{0, 4}, 2},
          {{1, 1}, 1},
          {{0, 0}, 2}}},
        {"enemy and Boulder block, mines and bombs do not",
         TacticianClass::WARRIOR,
         {0, 0},
         [](MovementTest& t, Unit&) {
             t.put(2, TacticianClass::ARCHER, {2, 0});
             // The wall closes north and the enemy on (2,0) closes east after one tile. The mine
             // and the bomb both lie on (1,0), which stays reachable.
             MatchSetup(t.gm).board().place_wall({0, 1}, 3);
             MatchSetup(t.gm).board().place_mine({1, 0}, 2, 2);
             MatchSetup(t.gm).board().place_bomb({1, 0}, 2, 3, 2);
         },
         {{{1, 0}, 1}}},
        {"knight jumps over units in knight order",
         TacticianClass::CAVALARY,
         {0, 0},
         [](MovementTest& t, Unit&) {
             t.put(2, TacticianClass::ARCHER, {0, 1});
         },
         {{{1, 2}, 1}, {{2, 1}, 1}}},
        {"a blocked landing removes only that tile",
         TacticianClass::CAVALARY,
         {0, 0},
         [](MovementTest& t, Unit&) {
             MatchSetup(t.gm).board().place_wall({1, 2}, 2);
         },
         {{{2, 1}, 1}}},
        {"the double-movement tool doubles the range",
         TacticianClass::WARRIOR,
         {0, 9},
         [](MovementTest& t, Unit& u) {
             // Range 2 doubled is 4, so east ends at (4,9). The wall closes south, and the other
             // two directions leave the board at once.
             u.movement_range_multiplier = 2.0;
             MatchSetup(t.gm).board().place_wall({0, 8}, 2);
         },
         {{{1, 9}, 1}, {{2, 9}, 2}, {{3, 9}, 3}, {{4, 9}, 4}}},
        {"a knight ignores range modifiers",
         TacticianClass::CAVALARY,
         {0, 0},
         [](MovementTest&, Unit& u) {
             // A jump has no length to extend, so neither modifier adds a tile to the two landings
             // on the board.
             u.movement_range_multiplier = 2.0;
             u.permanent_extra_movement = 3;
         },
         {{{1, 2}, 1}, {{2, 1}, 1}}},
        {"a shackled unit reaches nothing",
         TacticianClass::WARRIOR,
         {2, 2},
         [](MovementTest&, Unit& u) { u.block_movement(1); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new match so that units, walls and mines of the previous row do not block this
        // one.
        start();
        auto u = put(1, c.cls, c.at);
        if (c.setup) c.setup(*this, *u);
        EXPECT_EQ(as_list(MovementSystem::get_reachable_tiles(*u, gm.board())), c.expected);
        // The one-tile question a move asks gives what the map gives, on and off the board.
        const ReachMap reach = MovementSystem::get_reachable_tiles(*u, gm.board());
        // Runs from -1 up to and including the size, a ring one tile wide around the board, so
        // both questions must also agree on tiles outside it.
        for (int y = -1; y <= BoardState::HEIGHT; ++y)
            for (int x = -1; x <= BoardState::WIDTH; ++x)
                EXPECT_EQ(MovementSystem::steps_to(*u, gm.board(), {x, y}), reach.steps({x, y})) << x << "," << y;
        // The same tiles as bits, each at its distance (a jump at 1), ranked in the map's order.
        const bool jumps = u->data->movement_type == MovementType::L_SHAPE;
        // The table row for the start tile gives each target its place in walking order. Jumps and
        // lines have different orders and so separate tables.
        const auto& ranks =
            (jumps ? reach::kJumpRank : reach::kLineRank)[static_cast<std::size_t>(BoardState::index(c.at))];
        std::uint64_t bits = 0;
        int last_rank = -1;
        for (const auto& e : reach) {
            // One bit per tile index, which works only while the board has at most 64 tiles. The 1
            // must be 64 bits wide before the shift, or high tiles would be lost.
            bits |= std::uint64_t{1} << BoardState::index(e.tile);
            // On a straight or diagonal line the steps equal the larger coordinate difference, 3
            // from (2,2) to (5,5). A jump from (0,0) to (1,2) differs by 2 but counts as 1.
            EXPECT_EQ(e.steps, jumps ? 1 : BoardState::chebyshev(c.at, e.tile)) << e.tile.name();
            const int rank = ranks[static_cast<std::size_t>(BoardState::index(e.tile))];
            // Strictly rising ranks mean that walking the bits by rank gives the map's order, with
            // no two reached tiles sharing a rank. It starts from -1 so that rank 0 passes.
            EXPECT_GT(rank, last_rank) << e.tile.name();
            last_rank = rank;
        }
        EXPECT_EQ(MovementSystem::reach_bits(*u, gm.board()), bits);
    }
}

TEST_F(MovementTest, TheOneTileQuestionAndTheBitsAgreeWithTheMapOnRandomBoards) {
    static constexpr TacticianClass classes[] = {TacticianClass::WIZARD,   TacticianClass::WARRIOR,
                                                 TacticianClass::CAVALARY, TacticianClass::ASSASSIN,
                                                 TacticianClass::ARCHER,   TacticianClass::HEALER};
    // A fixed seed, so a failing round comes back on the next run of the same build; the trace
    // below names the round and the unit.
    std::mt19937 rng(11);
    // Gives 0 to n - 1, so n must be positive. The slight unevenness of the remainder does not
    // matter here.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int reached = 0;
    for (int round = 0; round < 200; ++round) {
        start();
        // Up to nine walls; two picks may land on the same tile, which leaves fewer.
        for (int k = pick(10); k > 0; --k) MatchSetup(gm).board().place_wall({pick(6), pick(10)}, 2);
        std::vector<UnitPtr> units;
        // One to eight attempts. A taken tile is skipped, not picked again, so a round may end
        // with fewer units.
        for (int k = 1 + pick(8); k > 0; --k) {
            const Tile at{pick(6), pick(10)};
            if (gm.board().is_blocked(at)) continue;
            UnitPtr u = put(1 + pick(2), classes[pick(6)], at);
            if (!u) continue;
            // About a third of the units get 1 to 4 extra tiles, a fifth a doubled range and an
            // eighth are shackled. The draws are separate, so the modifiers also occur together.
            u->extra_movement_this_turn = pick(3) == 0 ? 1 + pick(4) : 0;
            if (pick(5) == 0) u->movement_range_multiplier = 2.0;
            if (pick(8) == 0) u->movement_blocked_turns = 1;
            units.push_back(u);
        }
        // Compared only once all units stand, because each blocks the lines of the others.
        for (const auto& u : units) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + u->data->id + " at " + u->pos.name());
            const ReachMap reach = MovementSystem::get_reachable_tiles(*u, gm.board());
            std::uint64_t bits = 0;
            for (const auto& e : reach) bits |= std::uint64_t{1} << BoardState::index(e.tile);
            EXPECT_EQ(MovementSystem::reach_bits(*u, gm.board()), bits);
            for (int i = 0; i < BoardState::TILES; ++i) {
                const Tile t = BoardState::tile_at(i);
                EXPECT_EQ(MovementSystem::steps_to(*u, gm.board(), t), reach.steps(t)) << t.name();
            }
            reached += static_cast<int>(reach.size());
        }
    }
    // Three empty answers would agree as well; this makes sure that the rounds reached some tiles
    // at all.
    EXPECT_GT(reached, 0);
}

TEST_F(MovementTest, AllDirectionTypesUseAllEightInOrder) {
    for (auto mt : {MovementType::ALL_DIRECTIONS, MovementType::SLIDING_LINE}) {
        // tactician() hands out const data, so the test changes its own copy. With a movement of 1
        // the result is just the eight neighbours in direction order: the four straight ones, then
        // the diagonals.
        auto d = std::make_shared<CharacterData>(*tactician(TacticianClass::WARRIOR));
        d->movement = 1;
        d->movement_type = mt;
        auto u = gm.spawn_unit(1, d, {1, 1});
        const Reach expected = {{{2, 1}, 1}, {{0, 1}, 1}, {{1, 2}, 1}, {{1, 0}, 1},
                                {{2, 2}, 1}, {{2, 0}, 1}, {{0, 2}, 1}, {{0, 0}, 1}};
        EXPECT_EQ(as_list(MovementSystem::get_reachable_tiles(*u, gm.board())), expected);
        // Frees (1,1) for the unit of the next movement type, as no new match is started in
        // between.
        MatchSetup(gm).board().clear_unit(u);
    }
}

TEST(MovementCost, MultiplierRoundsHalvesUpThenTheDiscountNeverBelowZero) {
    struct Case {
        int steps;
        double multiplier;
        int discount;
        int cost;
    };
    // The row with 3 steps at 1.5 fixes the order: 4.5 rounds up to 5, less 1 gives 4. Taking the
    // discount off first would give 2 x 1.5 = 3. The last rows would go negative without the floor
    // at zero.
    const Case cases[] = {{1, 1.0, 0, 1}, {3, 1.0, 0, 3}, {3, 2.0, 0, 6}, {1, 2.0, 0, 2},
                          {1, 1.5, 0, 2}, {3, 1.5, 1, 4}, {1, 1.0, 2, 0}, {2, 1.0, 5, 0}};
    auto data = tactician(TacticianClass::WARRIOR);
    for (const auto& c : cases) {
        Unit u(data, 1, {0, 0});
        u.movement_cost_multiplier = c.multiplier;
        u.movement_cost_discount = c.discount;
        EXPECT_EQ(MovementSystem::get_move_cost(u, c.steps), c.cost)
            << c.steps << " steps x" << c.multiplier << " -" << c.discount;
    }
}

TEST_F(MovementTest, EveryRefusalGivesItsMessageInOrderAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<std::pair<UnitPtr, Tile>(MovementTest&)> setup;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not the owner's turn",
         [](MovementTest& t) {
             return std::pair{t.put(2, TacticianClass::WARRIOR, {0, 9}), Tile{0, 8}};
         },
         "It's not your turn."},
        {"another unit already moved, checked before the shackles",
         [](MovementTest& t) {
             // The first move has to succeed for the second unit to be refused. EXPECT is used
             // because ASSERT returns without a value, which this lambda cannot do.
             auto a = t.put(1, TacticianClass::WARRIOR, {0, 0});
             EXPECT_EQ(t.moves.try_move(a, {1, 0}), "");
             auto b = t.put(1, TacticianClass::ARCHER, {5, 0});
             b->block_movement(2);
             return std::pair{b, Tile{5, 1}};
         },
         "Only 1 move per turn (you moved: Warrior)."},
        {"shackled",
         [](MovementTest& t) {
             auto a = t.put(1, TacticianClass::WARRIOR, {0, 0});
             // A shackled unit has an empty reach, so this check must come before the range check
             // or the message would speak of the range.
             a->block_movement(1);
             return std::pair{a, Tile{1, 0}};
         },
         "This Tactician is shackled."},
        {"out of reach",
         [](MovementTest& t) {
             return std::pair{t.put(1, TacticianClass::WARRIOR, {0, 0}), Tile{3, 0}};
         },
         "Tile out of movement range."},
        {"not enough coins, naming the cost",
         [](MovementTest& t) {
             t.set_coins(1, 1);
             return std::pair{t.put(1, TacticianClass::WARRIOR, {0, 0}), Tile{2, 0}};
         },
         "Not enough coins (needs 2)."},
        {"double cost of the double-movement tool",
         [](MovementTest& t) {
             auto a = t.put(1, TacticianClass::CAVALARY, {0, 0});
             // The jump counts as one step, so its price is 1 x 2 = 2, one more than the coin
             // left.
             a->movement_cost_multiplier = 2.0;
             t.set_coins(1, 1);
             return std::pair{a, Tile{1, 2}};
         },
         "Not enough coins (needs 2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        auto [unit, dest] = c.setup(*this);
        // Everything is noted after the setup, since one row makes a real move there; only the
        // refused call is under test.
        const Tile before = unit->pos;
        const int coins = mana.get_mana(unit->owner_id);
        const auto undo_size = gm.undo_stack().size();
        const auto steps = gm.stats().player(1).steps;
        const auto mover = gm.turn_mover();
        log.clear();
        EXPECT_EQ(moves.try_move(unit, dest), c.message);
        EXPECT_EQ(unit->pos, before);
        EXPECT_EQ(gm.board().get_unit(before), unit);
        EXPECT_EQ(mana.get_mana(unit->owner_id), coins);
        EXPECT_EQ(gm.undo_stack().size(), undo_size);
        EXPECT_EQ(gm.stats().player(1).steps, steps);
        EXPECT_EQ(gm.turn_mover(), mover);
        // The moved flag may be set only on the unit that was the mover before the refused call.
        EXPECT_FALSE(unit != mover && unit->moved_this_turn);
        // Not even "changed" may be sent, as nothing changed.
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(MovementTest, RefusalsAreInTheCurrentLanguage) {
    s.loc.load_language("pt");
    // The name in the last message follows the language too: the same unit is "Warrior" in English
    // and "Cavaleiro" here.
    auto enemy = put(2, TacticianClass::WARRIOR, {0, 9});
    EXPECT_EQ(moves.try_move(enemy, {0, 8}), "Não é a tua vez.");
    auto a = put(1, TacticianClass::WARRIOR, {0, 0});
    EXPECT_EQ(moves.try_move(a, {4, 4}), "Casa fora do alcance de movimento.");
    set_coins(1, 0);
    EXPECT_EQ(moves.try_move(a, {1, 0}), "Coins insuficientes (precisa de 1).");
    set_coins(1, 3);
    a->block_movement(1);
    EXPECT_EQ(moves.try_move(a, {1, 0}), "Este Tactician está preso em grilhões.");
    // Lifts the shackles directly, so the next move succeeds and the message after it can be
    // reached.
    a->movement_blocked_turns = 0;
    ASSERT_EQ(moves.try_move(a, {1, 0}), "");
    // The limit also holds for the unit that moved itself, not just for a second one.
    EXPECT_EQ(moves.try_move(a, {2, 0}), "Só podes fazer 1 movimento por turno (já moveste: Cavaleiro).");
}

TEST_F(MovementTest, AMovePaysRecordsAndAnnouncesItself) {
    auto u = put(1, TacticianClass::WARRIOR, {0, 0});
    // Two steps cost 2, less 3 is floored to 0, so the 3 coins stay. The unused part of the
    // discount is not kept for a later move.
    u->movement_cost_discount = 3;  // larger than the cost: gone all the same
    log.clear();
    ASSERT_EQ(moves.try_move(u, {2, 0}), "");
    EXPECT_EQ(u->pos, (Tile{2, 0}));
    EXPECT_EQ(gm.board().get_unit({2, 0}), u);
    EXPECT_EQ(gm.board().get_unit({0, 0}), nullptr);
    EXPECT_EQ(mana.get_mana(1), 3);
    EXPECT_EQ(u->movement_cost_discount, 0);
    EXPECT_TRUE(u->moved_this_turn);
    EXPECT_EQ(gm.turn_mover(), u);
    // The specific event comes first and the general one last, with nothing in between.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unit_moved Cavaleiro#1 (0,0) (2,0)", "changed"}));

    ASSERT_EQ(gm.undo_stack().size(), 1u);
    const UndoEntry& e = gm.undo_stack().back();
    EXPECT_EQ(e.t, "move");
    EXPECT_EQ(e.unit, u);
    EXPECT_EQ(e.from, (Tile{0, 0}));
    EXPECT_EQ(e.to, (Tile{2, 0}));
    // The entry holds the price really paid, 0, and beside it the discount of 3 that the move
    // wiped from the unit, which the price alone could not give back.
    EXPECT_EQ(e.cost, 0);
    EXPECT_EQ(e.steps, 2);
    EXPECT_EQ(e.discount, 3);
    // The state before the move: not moved yet, nobody had acted and the turn had no mover.
    EXPECT_FALSE(e.moved_before);
    EXPECT_TRUE(e.actors_before.empty());
    EXPECT_EQ(e.mover_before, nullptr);

    const auto* rec = gm.stats().find(u->uid);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->steps, 2);
    // Coins are recorded as paid, not as priced, so a move made free by a discount adds its steps
    // but no coins.
    EXPECT_EQ(rec->coins, 0);
    EXPECT_EQ(gm.stats().player(1).steps, 2);
}

TEST_F(MovementTest, TheDoubleMovementToolCostsTwicePerTile) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 0});
    // Without the doubled range the Warrior would stop at (2,0). Three tiles at 2 coins each take
    // exactly the 6 coins, so a balance equal to the price is enough.
    w->movement_range_multiplier = 2.0;
    w->movement_cost_multiplier = 2.0;
    set_coins(1, 6);
    ASSERT_EQ(moves.try_move(w, {3, 0}), "");
    EXPECT_EQ(mana.get_mana(1), 0);
    EXPECT_EQ(gm.stats().find(w->uid)->coins, 6);
}
