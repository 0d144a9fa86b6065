/*
 * Checks the coins of both players: the gain per round, the starting amount, the bonus held back
 * until the next round gain, and spending. The fixture connects to mana_changed and keeps each
 * (player, new total) pair in order, so a test can check the balance and also that a refused
 * action announced nothing. Where only later changes matter, the list is cleared after reset(),
 * because the reset itself announces both players.
 */
#include "match_fixture.hpp"

#include <utility>

using namespace zatra;
using namespace zatra::test;

namespace {

class ManaTest : public MatchTest {
protected:
    ManaTest() {
        conn_ = mana.mana_changed.connect([this](int p, int v) { changes.emplace_back(p, v); });
    }
    std::vector<std::pair<int, int>> changes;
    // Declared after changes and so destroyed before it: the slot writes into that vector.
    ScopedConnection conn_;
};

}  // namespace

TEST(ManaCycle, GainFollowsTheSixRoundSequence) {
    // The pattern has a period of six, so rounds 7 and 13 are back at 1.
    const int expected[] = {1, 2, 3, 2, 1, 2, 1, 2, 3, 2, 1, 2, 1};
    for (int round = 1; round <= 13; ++round)
        EXPECT_EQ(ManaSystem::gain_for_round(round), expected[round - 1]) << "round " << round;
}

TEST_F(ManaTest, ResetGivesTheStartingAmountToBothAndAnnouncesEach) {
    mana.starting_mana = 4;
    mana.add_pending_bonus(2, 3);
    mana.reset();
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
    mana.add_for_round(2, 1);  // the pending bonus went with the reset
    EXPECT_EQ(mana.get_mana(2), 5);
}

TEST_F(ManaTest, RoundGainCreditsThePendingBonusOnce) {
    mana.reset();
    changes.clear();
    mana.add_pending_bonus(1, 2);
    mana.add_pending_bonus(1, 1);
    EXPECT_TRUE(changes.empty()) << "a pending bonus is not a change of coins";
    // The two bonuses add up to 3 and round 3 gains 3. The next call finds no bonus left and adds
    // only round 1's single coin, 8 to 9.
    mana.add_for_round(1, 3);  // 2 + 3 + 3
    EXPECT_EQ(mana.get_mana(1), 8);
    mana.add_for_round(1, 1);
    EXPECT_EQ(mana.get_mana(1), 9);
    EXPECT_EQ(mana.get_mana(2), 2);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 8}, {1, 9}}));
}

TEST_F(ManaTest, SpendingRefusesWhatThePlayerCannotPayAndChangesNothing) {
    mana.reset();
    changes.clear();
    EXPECT_TRUE(mana.can_afford(1, 2));
    EXPECT_FALSE(mana.can_afford(1, 3));
    EXPECT_FALSE(mana.try_spend(1, 3));
    EXPECT_EQ(mana.get_mana(1), 2);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(mana.try_spend(1, 0)) << "a free action also succeeds";
    EXPECT_TRUE(mana.try_spend(1, 2));
    EXPECT_EQ(mana.get_mana(1), 0);
    EXPECT_FALSE(mana.try_spend(1, -1)) << "a negative price would be a gain";
    mana.add_now(1, 5);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}, {1, 0}, {1, 5}}));
}

TEST_F(ManaTest, BothPlayersStartRoundOneWithThreeCoins) {
    start();
    EXPECT_EQ(mana.get_mana(1), 3);
    // Player 2 still has the 2 starting coins here, as its round gain comes when its own turn
    // begins.
    EXPECT_EQ(mana.get_mana(2), 2);
    end_turn();
    EXPECT_EQ(mana.get_mana(2), 3);
}
