/*
 * Checks the board's geometry, its unit bookkeeping and the hazards that act on tiles. Placing or
 * moving a unit has to keep three things in step: the tile entry, the unit's own pos and the masks
 * and count. Walls, bombs and mines are placed with a strength or a delay, and tick_hazards then
 * advances them by one round and reports what went off. The order inside that report is part of
 * what is tested, because triggers are listed in the order they happen.
 */
#include "core/board_state.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace zatra;

namespace {
// Builds a unit with its own data object. The tile {0, 0} is only a starting value: place_unit
// overwrites it, and no board knows the unit before that.
UnitPtr make(const char* id, int owner, int hp = 3) {
    auto d = std::make_shared<CharacterData>();
    d->id = id;
    d->hp = hp;
    return std::make_shared<Unit>(d, owner, Tile{0, 0});
}
}  // namespace

// Distance is the larger of the two axis differences, so {0, 0} to {3, 1} is 3 and a diagonal step
// is 1. The board is 6 wide and 10 high, with x from 0 to 5 and y from 0 to 9.
TEST(BoardState, GeometryHelpers) {
    EXPECT_EQ(BoardState::chebyshev({0, 0}, {3, 1}), 3);
    EXPECT_EQ(BoardState::chebyshev({2, 2}, {3, 3}), 1);
    EXPECT_TRUE(BoardState::is_inside({5, 9}));
    EXPECT_FALSE(BoardState::is_inside({6, 0}));
    EXPECT_FALSE(BoardState::is_inside({0, -1}));
    EXPECT_TRUE(BoardState::is_deploy_row(1, 1));
    EXPECT_FALSE(BoardState::is_deploy_row(1, 2));
    EXPECT_TRUE(BoardState::is_deploy_row(2, 8));
    EXPECT_TRUE(BoardState::is_deploy_row(7, 9));
}

TEST(BoardState, PlacingMovingAndClearingUnits) {
    BoardState b;
    auto u = make("Mago", 1);
    auto v = make("Arqueiro", 2);
    b.place_unit(u, {1, 1});
    EXPECT_EQ(b.get_unit({1, 1}), u);
    EXPECT_EQ(u->pos, (Tile{1, 1}));
    b.move_unit(u, {2, 3});
    EXPECT_EQ(b.get_unit({1, 1}), nullptr);
    EXPECT_TRUE(b.is_blocked({2, 3}));
    // clear_unit only clears the entry if it is that unit
    v->pos = {2, 3};
    // v was never placed but claims u's tile. Clearing by position alone would remove u from the
    // board.
    b.clear_unit(v);
    EXPECT_EQ(b.get_unit({2, 3}), u);
    EXPECT_EQ(b.get_unit({9, 9}), nullptr);
    EXPECT_EQ(b.unit_count(), 1u);
}

// A move onto a free tile takes a shortcut; it must leave the board as clearing the unit and
// placing it there does, Boulders, both sides' bits and the count included.
TEST(BoardState, AMoveLeavesTheBoardAsClearingAndPlacingDoes) {
    // A fixed seed, and mt19937 gives the same sequence on each platform, so a failing round
    // number can be reproduced.
    std::mt19937 rng(7);
    // Values inside braces are evaluated from left to right, so x is drawn before y whatever the
    // compiler.
    const auto tile = [&rng] {
        return Tile{static_cast<int>(rng() % BoardState::WIDTH), static_cast<int>(rng() % BoardState::HEIGHT)};
    };
    for (int round = 0; round < 200; ++round) {
        BoardState fast;
        BoardState slow;
        std::vector<UnitPtr> units;
        for (int i = 0; i < 6; ++i) {
            const Tile p = tile();
            // Skips a taken tile, so a round may hold fewer than six pieces. A round with walls
            // alone is left out further down.
            if (fast.is_blocked(p)) continue;
            if (rng() % 3 == 0) {
                fast.place_wall(p, 2);
                slow.place_wall(p, 2);
                continue;
            }
            units.push_back(make("Mago", 1 + static_cast<int>(rng() % 2)));
            fast.place_unit(units.back(), p);
        }
        if (units.empty()) continue;
        // Both boards hold the same Unit objects. Placing them on the first board has set their
        // pos, and the second board reuses it.
        for (const auto& u : units) slow.place_unit(u, u->pos);
        const UnitPtr& u = units[rng() % units.size()];
        const Tile from = u->pos;
        // Drawn without a check, so the target may be free, a wall, another unit's tile or the
        // unit's own. The two ways must agree in each case.
        const Tile to = tile();
        fast.move_unit(u, to);
        // The move has changed the shared pos. It is put back because clear_unit finds the entry
        // through it; otherwise the old tile would stay occupied on the slow board.
        u->pos = from;
        slow.clear_unit(u);
        slow.place_unit(u, to);
        for (int i = 0; i < BoardState::TILES; ++i)
            EXPECT_EQ(fast.get_unit(BoardState::tile_at(i)), slow.get_unit(BoardState::tile_at(i))) << round;
        EXPECT_EQ(fast.blocked_mask(), slow.blocked_mask()) << round;
        EXPECT_EQ(fast.units_mask(1), slow.units_mask(1)) << round;
        EXPECT_EQ(fast.units_mask(2), slow.units_mask(2)) << round;
        EXPECT_EQ(fast.unit_count(), slow.unit_count()) << round;
    }
}

// Age and damage use up the same number. A wall of 4 stands after three ticks and is gone after
// the fourth.
TEST(BoardState, BoulderLivesItsTurnsOrFallsToAttacks) {
    BoardState b;
    b.place_wall({2, 4}, 4);
    for (int i = 0; i < 3; ++i) {
        b.tick_hazards();
        EXPECT_TRUE(b.has_wall({2, 4})) << i;
    }
    b.tick_hazards();
    EXPECT_FALSE(b.has_wall({2, 4}));

    b.place_wall({3, 4}, 4);
    b.tick_hazards();
    b.tick_hazards();
    // Two ticks take a new wall from 4 to 2. A hit of 1 leaves 1 and returns false; a hit of 5 is
    // more than enough and returns true. An empty tile also returns false, so true means that this
    // hit brought a wall down.
    EXPECT_EQ(b.wall_hp({3, 4}), 2);
    EXPECT_FALSE(b.damage_wall({0, 0}, 1));
    EXPECT_FALSE(b.damage_wall({3, 4}, 1));
    EXPECT_TRUE(b.damage_wall({3, 4}, 5));
    EXPECT_FALSE(b.is_blocked({3, 4}));
}

// A bomb reaches one tile in each direction, diagonals included. The one at {2, 3} covers x 1 to 3
// and y 2 to 4 and hits both near units, its owner's too; the one at {4, 4} covers 3 to 5 on both
// axes and hits only foe. That makes three triggers, two of them on foe.
TEST(BoardState, BombsHitTheirWholeSquareAndOverlapsTriggerTwice) {
    BoardState b;
    auto own = make("Mago", 1);
    auto foe = make("Cavalo", 2);
    auto far = make("Arqueiro", 2);
    b.place_unit(own, {2, 2});
    b.place_unit(foe, {3, 3});
    b.place_unit(far, {5, 8});
    b.place_bomb({2, 3}, 2, 1, 1);  // own square holds both units
    b.place_bomb({4, 4}, 3, 1, 1);  // overlaps foe again
    b.place_bomb({0, 9}, 1, 2);     // not yet
    // The arguments after the tile are damage, then turns. Bombs with 1 turn go off in this tick,
    // while the one with 2 stays behind with 1 left.
    auto r = b.tick_hazards();
    ASSERT_EQ(r.explosions.size(), 2u);
    EXPECT_EQ(r.explosions[0], (Tile{4, 4}));  // last placed first
    EXPECT_EQ(r.explosions[1], (Tile{2, 3}));
    ASSERT_EQ(r.triggers.size(), 3u);
    EXPECT_EQ(r.triggers[0].unit, foe);
    EXPECT_EQ(r.triggers[0].damage, 3);
    int foe_hits = 0, own_hits = 0;
    for (auto& t : r.triggers) {
        foe_hits += t.unit == foe;
        own_hits += t.unit == own;
        EXPECT_NE(t.unit, far);
    }
    EXPECT_EQ(foe_hits, 2);
    EXPECT_EQ(own_hits, 1);
    ASSERT_EQ(b.bombs.size(), 1u);
    EXPECT_EQ(b.bombs[0].turns, 1);
    // The third bomb was placed without an owner, which is stored as 0.
    EXPECT_EQ(b.bombs[0].owner, 0);
}

// Four mines are placed and only player 1's mine under foe goes off. Two mines can share a tile:
// at {4, 4} one explodes and the other stays, because it belongs to the unit's own side.
TEST(BoardState, MinesGoOffOnlyUnderEnemiesAfterBombs) {
    BoardState b;
    auto own = make("Mago", 1);
    auto foe = make("Cavalo", 2);
    b.place_unit(own, {1, 1});
    b.place_unit(foe, {4, 4});
    b.place_mine({1, 1}, 2, 1);  // under its owner's unit: stays
    b.place_mine({4, 4}, 2, 1);  // under an enemy: goes off
    b.place_mine({0, 5}, 2, 1);  // under nobody: stays
    b.place_mine({4, 4}, 1, 2);  // foe's own mine under foe: stays
    b.place_bomb({5, 5}, 1, 1, 2);
    // Each player sees only their own mines here: three for player 1 and one for player 2.
    EXPECT_EQ(b.mines_visible_to(1).size(), 3u);
    EXPECT_EQ(b.mines_visible_to(2).size(), 1u);
    auto r = b.tick_hazards();
    ASSERT_EQ(r.triggers.size(), 2u);
    EXPECT_EQ(r.triggers[0].damage, 1);  // the bomb's trigger comes first
    EXPECT_EQ(r.triggers[1].unit, foe);
    EXPECT_EQ(r.triggers[1].owner, 1);
    EXPECT_EQ(r.mines, (std::vector<Tile>{Tile{4, 4}}));
    EXPECT_EQ(b.mines.size(), 3u);
}

// The overload that fills a caller's report must empty all three lists first. The entries put in
// beforehand, such as a damage of 9, cannot come from this setup, so a leftover would show.
TEST(BoardState, AReusedHazardReportHoldsOnlyThisRound) {
    auto setup = [](BoardState& b, const UnitPtr& foe) {
        b.place_unit(foe, {4, 4});
        b.place_mine({4, 4}, 2, 1);
        b.place_bomb({4, 5}, 1, 1, 1);
    };
    auto foe = make("Cavalo", 2);
    BoardState fresh_board, reused_board;
    setup(fresh_board, foe);
    setup(reused_board, foe);
    const HazardReport fresh = fresh_board.tick_hazards();
    HazardReport reused;
    reused.triggers.push_back({foe, 9, 2});
    reused.explosions.push_back({0, 0});
    reused.mines.push_back({1, 1});
    reused_board.tick_hazards(reused);
    ASSERT_EQ(reused.triggers.size(), fresh.triggers.size());
    for (std::size_t i = 0; i < fresh.triggers.size(); ++i) {
        EXPECT_EQ(reused.triggers[i].unit, fresh.triggers[i].unit);
        EXPECT_EQ(reused.triggers[i].damage, fresh.triggers[i].damage);
        EXPECT_EQ(reused.triggers[i].owner, fresh.triggers[i].owner);
    }
    EXPECT_EQ(reused.explosions, fresh.explosions);
    EXPECT_EQ(reused.mines, fresh.mines);
}

TEST(BoardState, AsciiDump) {
    BoardState b;
    auto u = make("Mago", 1);
    auto v = make("Cavaleiro", 2);
    b.place_unit(u, {0, 0});
    b.place_unit(v, {5, 9});
    b.place_wall({2, 0}, 3);
    const std::string text = b.to_ascii();
    // Row 9 is printed first, so player 1's side is at the bottom. A unit shows as the first two
    // letters of its id and its owner, Cavaleiro of player 2 as Ca2, and a wall as ###.
    const std::string first = " 9  .   .   .   .   .  Ca2 \n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    const std::string tail = " 0 Ma1  .  ###  .   .   .  \n    A   B   C   D   E   F";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Each of the ten rows ends in a line break and the line of column letters does not.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}
