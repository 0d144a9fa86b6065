// Match rewards: gold, trophies and rank points, the first win of the day, the one-time
// rewards of arenas and leagues, and the battle pass with its claims.
#include "player_profile_test_util.hpp"
#include "progression/profile_setup.hpp"

#include "data/battle_pass.hpp"

#include <gmock/gmock.h>

using namespace zatra;
using namespace zatra::test;
using ::testing::ElementsAre;

namespace {

// Plays matches through record_match_result and compares the returned record with the profile
// afterwards. One call moves trophies or rank points, pays gold and experience, then pays arena
// and league rewards that are not yet on the claimed lists; battle pass tiers follow from the
// experience and are claimed separately. Each test writes its starting totals through
// ProfileSetup, since the results depend on them. This helper sums copies over the whole
// collection, so cards from packs are counted even when they are duplicates.
int card_total(const PlayerProfile& p) {
    int n = 0;
    for (const auto& [id, c] : p.collection()) n += c;
    return n;
}

// Starting totals and the kind of match come first, then the expected changes. A delta is what was
// really applied, so it can be smaller than the usual amount.
struct MatchCase {
    const char* name;
    int trophies;
    int rank_points;
    bool won;
    bool ranked;
    int trophy_delta;
    int trophies_after;
    int rank_after;
    int gold_delta;
    int xp_delta;  // first counted match of the day
};

// Cases print by name.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class MatchResult : public ProfileTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchResult, PaysAndMovesAsTheTablesSay) {
    const MatchCase& c = GetParam();
    ProfileSetup(p()).data().trophies = c.trophies;
    ProfileSetup(p()).data().rank_points = c.rank_points;
    ProfileSetup(p()).data().arenas_claimed = {0, 1, 2, 3, 4, 5};  // no one-time rewards in these cases
    // Leagues are marked as paid for the same reason: a start at 500 rank points would otherwise
    // add league gold and break the gold check below.
    ProfileSetup(p()).data().ranks_claimed = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const MatchRewards r = p().record_match_result(c.won, c.ranked);
    EXPECT_EQ(r.won, c.won);
    EXPECT_EQ(r.ranked, c.ranked);
    EXPECT_EQ(r.trophy_delta, c.trophy_delta);
    EXPECT_EQ(r.trophies, c.trophies_after);
    EXPECT_EQ(p().trophies(), c.trophies_after);
    EXPECT_EQ(r.rank_before, c.rank_points);
    EXPECT_EQ(r.rank_points, c.rank_after);
    EXPECT_EQ(r.gold_delta, c.gold_delta);
    // A fresh profile starts with 300 gold, so a win ends at 400 and a loss at 340.
    EXPECT_EQ(r.gold, 300 + c.gold_delta);
    EXPECT_EQ(r.xp_delta, c.xp_delta);
    EXPECT_EQ(p().bp_xp(), c.xp_delta);
    EXPECT_TRUE(r.arena_rewards.empty());
    // Several totals move in one match, but they are reported as a single change.
    EXPECT_EQ(changes, 1);
    // Saved with the match.
    EXPECT_EQ(load().trophies(), c.trophies_after);
}

// A casual win gives 30 trophies and a loss takes 15, but never below zero: from 10 only 10 are
// taken and the delta says -10. Ranked matches leave trophies alone. A ranked loss stops at the
// start of its league, so 310 drops to 300, while the 250 and 2400 cases lose nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchResult,
    ::testing::Values(MatchCase{"CasualWin", 100, 0, true, false, 30, 130, 0, 100, 110},
                      MatchCase{"CasualLoss", 100, 0, false, false, -15, 85, 0, 40, 25},
                      MatchCase{"LossNearZero", 10, 0, false, false, -10, 0, 0, 40, 25},
                      MatchCase{"LossAtZero", 0, 0, false, false, 0, 0, 0, 40, 25},
                      MatchCase{"RankedWin", 100, 500, true, true, 0, 100, 530, 100, 110},
                      MatchCase{"RankedLossKeepsTheLeague", 100, 310, false, true, 0, 100, 300, 40, 25},
                      MatchCase{"RankedLossInWood", 100, 250, false, true, 0, 100, 250, 40, 25},
                      MatchCase{"RankedLossInLegendary", 100, 2400, false, true, 0, 100, 2400, 40, 25}),
    [](const ::testing::TestParamInfo<MatchCase>& i) { return std::string(i.param.name); });

TEST_F(ProfileTest, TheFirstWinOfEachDayAddsItsBonusOnce) {
    // Played before any win, so the next line also proves that a loss does not use up the bonus of
    // the day.
    EXPECT_EQ(p().record_match_result(false).xp_delta, 25);  // a loss never takes the bonus
    EXPECT_EQ(p().record_match_result(true).xp_delta, 110);
    EXPECT_EQ(p().last_first_win_day(), "2026-03-14");
    // The second win of the day pays 60, which puts the bonus at 50 of the 110 above.
    EXPECT_EQ(p().record_match_result(true).xp_delta, 60);
    // One second into the next day is enough: the bonus goes by calendar day, not by hours since
    // the last win.
    h.now = at(2026, 3, 15, 0, 0, 1);  // after local midnight
    EXPECT_EQ(p().record_match_result(true).xp_delta, 110);
    EXPECT_EQ(p().bp_xp(), 25 + 110 + 60 + 110);
}

TEST_F(ProfileTest, CrossingAnArenaPaysItsRewardsOnce) {
    // One win brings 290 to 320 and so past 300, where arena 1 begins.
    ProfileSetup(p()).data().trophies = 290;
    const int cards_before = card_total(p());
    const MatchRewards r = p().record_match_result(true);
    EXPECT_EQ(r.trophies, 320);
    EXPECT_EQ(r.new_arena, 1);
    ASSERT_EQ(r.arena_rewards.size(), 2u);
    EXPECT_EQ(r.arena_rewards[0], Reward::gold(300));
    EXPECT_EQ(r.arena_rewards[1].type, "pack");
    EXPECT_EQ(r.arena_rewards[1].cards, 5);
    EXPECT_EQ(r.arena_rewards[1].pulled.size(), 5u);
    EXPECT_EQ(card_total(p()), cards_before + 5);
    // The total in the record includes the arena reward: 300 at the start, 100 for the win and 300
    // from arena 1 make 700.
    EXPECT_EQ(r.gold, 300 + 100 + 300);
    EXPECT_EQ(p().gold(), r.gold);
    EXPECT_THAT(p().arenas_claimed(), ElementsAre(0, 1));
    EXPECT_EQ(r.to_json()["arena_rewards"][1]["pulled"].size(), 5u);

    // Falling back and climbing again grants nothing new.
    p().record_match_result(false);
    // Two losses of 15 bring 320 back to 290, the same start as before, so the next win crosses
    // the same line again.
    p().record_match_result(false);
    EXPECT_EQ(p().trophies(), 290);
    const MatchRewards again = p().record_match_result(true);
    // The arena is still announced on the second crossing. Payment depends on the claimed list,
    // not on the crossing, so nothing more is paid.
    EXPECT_EQ(again.new_arena, 1);
    EXPECT_TRUE(again.arena_rewards.empty());
    EXPECT_THAT(p().arenas_claimed(), ElementsAre(0, 1));
}

TEST_F(ProfileTest, UnclaimedArenasBelowAreAllPaidOnTheNextMatch) {
    // The loss leaves 685 trophies, so no arena is newly entered, yet the two already reached are
    // unpaid and both fall due.
    ProfileSetup(p()).data().trophies = 700;
    const MatchRewards r = p().record_match_result(false);
    EXPECT_EQ(r.new_arena, -1);
    ASSERT_EQ(r.arena_rewards.size(), 3u);  // arena 1: gold, pack; arena 2: gems
    EXPECT_EQ(r.arena_rewards[0], Reward::gold(300));
    EXPECT_EQ(r.arena_rewards[1].type, "pack");
    EXPECT_EQ(r.arena_rewards[2], Reward::gems(40));
    // 100 gems at the start plus 40 from arena 2.
    EXPECT_EQ(p().gems(), 140);
    // Even a lost match pays its 40 gold, so the total is 300 + 40 + 300 = 640.
    EXPECT_EQ(r.gold, 300 + 40 + 300);
    EXPECT_THAT(p().arenas_claimed(), ElementsAre(0, 1, 2));
}

TEST_F(ProfileTest, ARankedWinIntoANewLeaguePaysArenasFirstThenLeagues) {
    ProfileSetup(p()).data().trophies = 300;  // arena 1 reached but never paid
    // A ranked win adds 30, which takes 590 to 620 and over the start of league 2 at 600. League 1
    // was also reached without being paid, so both leagues pay.
    ProfileSetup(p()).data().rank_points = 590;
    const MatchRewards r = p().record_match_result(true, true);
    EXPECT_EQ(r.trophy_delta, 0);
    EXPECT_EQ(r.rank_before, 590);
    EXPECT_EQ(r.rank_points, 620);
    EXPECT_EQ(r.new_rank, 2);
    // The ranked match did not move trophies, so no new arena is announced even though arena 1 is
    // paid by this same call.
    EXPECT_EQ(r.new_arena, -1);
    // Arena 1 (300 gold, pack of 5), league 1 (200 gold), league 2 (400 gold, pack of 3).
    ASSERT_EQ(r.arena_rewards.size(), 5u);
    EXPECT_EQ(r.arena_rewards[0], Reward::gold(300));
    EXPECT_EQ(r.arena_rewards[1].cards, 5);
    EXPECT_EQ(r.arena_rewards[2], Reward::gold(200));
    EXPECT_EQ(r.arena_rewards[3], Reward::gold(400));
    EXPECT_EQ(r.arena_rewards[4].cards, 3);
    EXPECT_EQ(r.arena_rewards[4].pulled.size(), 3u);
    // Match, arena and league gold all land in one total, 1300.
    EXPECT_EQ(r.gold, 300 + 100 + 300 + 200 + 400);
    EXPECT_THAT(p().ranks_claimed(), ElementsAre(0, 1, 2));

    // A ranked loss never leaves the league, and a casual match never moves rank points.
    EXPECT_EQ(p().record_match_result(false, true).new_rank, -1);
    // The loss from 620 stops at 600, the start of the league.
    EXPECT_EQ(p().rank_points(), 600);
    const MatchRewards casual = p().record_match_result(true, false);
    EXPECT_EQ(casual.rank_points, 600);
    EXPECT_EQ(casual.new_rank, -1);
    EXPECT_EQ(casual.trophy_delta, 30);
}

TEST_F(ProfileTest, TheRewardsRecordHasEveryKey) {
    const OrderedJson j = p().record_match_result(true).to_json();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // ElementsAre compares order as well as names, so adding, renaming or moving a key in the
    // record breaks this check.
    EXPECT_THAT(keys, ElementsAre("won", "gold_delta", "trophy_delta", "gold", "trophies", "xp_delta", "bp_tier",
                                  "bp_tier_up", "new_arena", "ranked", "rank_before", "rank_points", "new_rank",
                                  "arena_rewards"));
    EXPECT_TRUE(j["arena_rewards"].is_array());
}

// ---------------------------------------------------------------- battle pass

TEST_F(ProfileTest, TheBattlePassTierStopsAtThirty) {
    // Each tier takes 100 experience, so 2999 is tier 29 with 99 towards the next. At tier 30
    // there is no next tier, and progress stays at a full 100 instead of going back to 0.
    struct Row {
        int xp, tier, progress;
    };
    for (const Row r :
         {Row{0, 0, 0}, Row{99, 0, 99}, Row{100, 1, 0}, Row{2999, 29, 99}, Row{3000, 30, 100}, Row{3150, 30, 100}}) {
        ProfileSetup(p()).data().bp_xp = r.xp;
        EXPECT_EQ(p().bp_tier(), r.tier) << r.xp;
        EXPECT_EQ(p().bp_tier_progress(), r.progress) << r.xp;
    }
    // Uses the 3150 experience left by the last row. Claimable tiers run from 1 to 30, so both 31
    // and 0 are refused although the tier reached is the highest.
    EXPECT_FALSE(p().bp_can_claim(31, false));
    EXPECT_TRUE(p().bp_can_claim(30, false));
    EXPECT_FALSE(p().bp_can_claim(0, false));
}

TEST_F(ProfileTest, AMatchAcrossTierThirtyReportsTheTierUpAndKeepsCounting) {
    ProfileSetup(p()).data().bp_xp = 2950;
    // The first win of the day takes 2950 to 3060, which crosses from tier 29 to tier 30.
    const MatchRewards r = p().record_match_result(true);  // +110
    EXPECT_EQ(r.bp_tier, 30);
    EXPECT_TRUE(r.bp_tier_up);
    EXPECT_EQ(p().bp_xp(), 3060);
    // The bonus is used up, so this win adds 60. The tier was already 30, so no tier-up is
    // reported.
    const MatchRewards more = p().record_match_result(true);
    EXPECT_EQ(more.bp_tier, 30);
    EXPECT_FALSE(more.bp_tier_up);
    EXPECT_EQ(p().bp_xp(), 3120);  // experience keeps growing past the last tier
}

TEST_F(ProfileTest, ClaimingPaysEachTierOncePerTrack) {
    ProfileSetup(p()).data().bp_xp = 1000;    // tier 10
    EXPECT_EQ(p().bp_claimable_count(), 10);  // free track only
    // Tiers can be claimed in any order: tier 10 is taken here while the nine below it are still
    // open.
    const Reward r = p().bp_claim(10, false);
    EXPECT_EQ(r, Reward::gems(10));
    EXPECT_EQ(p().gems(), 110);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(p().bp_claim(10, false).empty());  // already claimed
    EXPECT_TRUE(p().bp_claim(11, false).empty());  // not reached
    EXPECT_TRUE(p().bp_claim(10, true).empty());   // premium not unlocked
    EXPECT_EQ(p().gems(), 110);
    // The three refused claims return an empty reward, pay nothing and count as no change.
    EXPECT_EQ(changes, 1);

    const Reward pack = p().bp_claim(3, false);
    EXPECT_EQ(pack.cards, 3);
    EXPECT_EQ(pack.pulled.size(), 3u);
    // Claims are kept in the order they were made, not sorted by tier.
    EXPECT_THAT(p().bp_claimed_free(), ElementsAre(10, 3));
    // Ten reached tiers minus the two claimed.
    EXPECT_EQ(p().bp_claimable_count(), 8);
}

TEST_F(ProfileTest, UnlockingPremiumMakesEveryReachedTierClaimable) {
    ProfileSetup(p()).data().bp_xp = 2000;
    // One gem short of the price of 200. The refusal must leave both the gems and the premium flag
    // as they are.
    ProfileSetup(p()).data().gems = 199;
    EXPECT_EQ(p().bp_unlock_premium(), "Gemas insuficientes.");
    EXPECT_FALSE(p().bp_premium());
    EXPECT_EQ(p().gems(), 199);
    EXPECT_EQ(changes, 0);

    ProfileSetup(p()).data().gems = 250;
    EXPECT_EQ(p().bp_unlock_premium(), "");
    EXPECT_TRUE(p().bp_premium());
    EXPECT_EQ(p().gems(), 50);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p().bp_unlock_premium(), "");  // already unlocked: nothing spent
    EXPECT_EQ(p().gems(), 50);
    // 2000 experience is tier 20, and with both tracks open each tier counts twice. Tiers reached
    // before the purchase are included.
    EXPECT_EQ(p().bp_claimable_count(), 40);

    // Premium skins go to the owned list without being equipped.
    EXPECT_EQ(p().bp_claim(10, true), Reward::skin("background", "arcane"));
    EXPECT_TRUE(p().owns_skin("background", "arcane"));
    EXPECT_EQ(p().equipped_background(), "default");
    EXPECT_EQ(p().bp_claim(20, true), Reward::skin("piece", "frost"));
    EXPECT_TRUE(p().owns_skin("piece", "frost"));
    EXPECT_EQ(p().bp_claimable_count(), 38);
    // A new skin is added at the end of its list, and reading the saved profile shows that the
    // claim was stored.
    EXPECT_EQ(load().owned_skins().at("piece").back(), "frost");
}

TEST_F(ProfileTest, TheLastTierPaysTheDiamondCardSkin) {
    ProfileSetup(p()).data().bp_xp = 3000;
    // Sets the flag directly, so the test needs no gems for the purchase.
    ProfileSetup(p()).data().bp_premium = true;
    EXPECT_EQ(p().bp_claim(30, true), Reward::skin("card", "diamond"));
    // The same tier pays again on the free track, because each track keeps its own claims.
    EXPECT_EQ(p().bp_claim(30, false), Reward::gems(10));
    EXPECT_TRUE(p().owns_skin("card", "diamond"));
}
