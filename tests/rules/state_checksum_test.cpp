/*
 * Pins down the exact text that state_checksum produces for a match state. Each test fills a
 * BoardState and a ChecksumInput and compares the whole string, so a change in field order,
 * separators, sorting or number format fails here. The input only points at its board, so the
 * board must stay alive until the checksum has been taken.
 */
#include "rules/state_checksum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace zatra;

namespace {

// Health goes in through a definition made for this one unit, so two units with the same id share
// nothing.
UnitPtr unit(const char* id, int owner, Tile at, int hp) {
    auto d = std::make_shared<CharacterData>();
    d->id = id;
    d->hp = hp;
    auto u = std::make_shared<Unit>(d, owner, at);
    return u;
}

// Index 0 is player 1 and index 1 player 2. A pile triple comes out as h, d, u in that order: {4,
// 9, 2} becomes p1:h4:d9:u2.
ChecksumInput example_input(const BoardState& board) {
    ChecksumInput in;
    in.round = 3;
    in.coins[0] = 2;
    in.coins[1] = 1;
    in.piles[0] = {4, 9, 2};
    in.piles[1] = {5, 8, 1};
    in.board = &board;
    return in;
}

}  // namespace

TEST(StateChecksum, MatchesTheDocumentedExample) {
    BoardState b;
    auto archer = unit("Arqueiro", 1, {2, 8}, 3);
    auto wizard = unit("Mago", 2, {3, 1}, 2);
    // The wizard is placed first but expected second, because the parts are sorted and not listed
    // as placed.
    b.place_unit(wizard, wizard->pos);
    b.place_unit(archer, archer->pos);
    b.place_wall({2, 4}, 1);
    EXPECT_EQ(state_checksum(example_input(b)), "r3|m2/1|p1:h4:d9:u2|p2:h5:d8:u1|Arqueiro1@2,8:3|Mago2@3,1:2|W2,4:1");
}

TEST(StateChecksum, IndependentOfStorageOrderAndSortedAsText) {
    // The same state built in two orders; the parts are sorted as texts, so "Mago1@0,9"
    // comes before "Mago1@1,0" although its tile is scanned later, and negative health and
    // multi-digit numbers stay as written.
    BoardState a, b;
    auto a1 = unit("Mago", 1, {0, 9}, -1), a2 = unit("Mago", 1, {1, 0}, 12), a3 = unit("Cavalo", 2, {5, 5}, 3);
    auto b1 = unit("Mago", 1, {0, 9}, -1), b2 = unit("Mago", 1, {1, 0}, 12), b3 = unit("Cavalo", 2, {5, 5}, 3);
    a.place_unit(a1, a1->pos);
    a.place_unit(a2, a2->pos);
    a.place_unit(a3, a3->pos);
    b.place_unit(b3, b3->pos);
    b.place_unit(b2, b2->pos);
    b.place_unit(b1, b1->pos);
    a.place_wall({4, 0}, 3);
    a.place_wall({1, 7}, 2);
    b.place_wall({1, 7}, 2);
    b.place_wall({4, 0}, 3);
    // Both boards are held against one literal: comparing them only with each other would pass if
    // both were wrong in the same way.
    const std::string expected =
        "r3|m2/1|p1:h4:d9:u2|p2:h5:d8:u1|Cavalo2@5,5:3|Mago1@0,9:-1|Mago1@1,0:12|W1,7:2|W4,0:3";
    EXPECT_EQ(state_checksum(example_input(a)), expected);
    EXPECT_EQ(state_checksum(example_input(b)), expected);
}

TEST(StateChecksum, EmptyBoardHasOnlyTheCounters) {
    BoardState b;
    ChecksumInput in;
    in.round = 1;
    in.board = &b;
    // Coins and piles left unset count as zero, and no separator follows the last counter.
    EXPECT_EQ(state_checksum(in), "r1|m0/0|p1:h0:d0:u0|p2:h0:d0:u0");
}

TEST(StateChecksum, ExtremeNumbersAndLongIdsAreWrittenWhole) {
    // Every tile taken, with the longest numbers and a long id: nothing is cut short.
    BoardState b;
    const std::string long_id(64, 'x');
    std::vector<std::string> parts;
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        const int hp = i % 2 ? INT_MIN : INT_MAX;
        auto u = unit(long_id.c_str(), 2, t, hp);
        b.place_unit(u, t);
        parts.push_back(long_id + "2@" + std::to_string(t.x) + "," + std::to_string(t.y) + ":" + std::to_string(hp));
    }
    // All ids and owners are equal here, so the tile written as text decides the order, just as in
    // the checksum.
    std::sort(parts.begin(), parts.end());
    ChecksumInput in;
    in.round = INT_MAX;
    in.coins[0] = INT_MIN;
    in.coins[1] = 100;
    in.piles[0] = {INT_MIN, INT_MIN, INT_MIN};
    in.piles[1] = {99, 10, 9};
    in.board = &b;
    std::string expected = "r2147483647|m-2147483648/100|p1:h-2147483648:d-2147483648:u-2147483648|p2:h99:d10:u9";
    for (const auto& p : parts) expected += "|" + p;
    EXPECT_EQ(state_checksum(in), expected);
}
