/*
 * Checks the match record: the score that picks the best unit, the JSON form, and the counters
 * filled while a match is played. The first two tests work on plain records without a match. The
 * others read gm.stats() after deploying, attacking and ending turns, or raise counters directly
 * through add_stat().
 */
#include "match_fixture.hpp"

using namespace zatra;
using namespace zatra::test;

TEST(MvpScore, Formula) {
    struct Case {
        int damage, kills, healing, steps, attacks;
        bool alive;
        double score;
    };
    // Weights of 3 per damage, 6 per kill, 3 per healing, 0.4 per step, 1 per attack and 3 for
    // being alive fit all five rows. The last is 15 + 12 + 3 + 4 + 3 + 3 = 40.
    const Case cases[] = {
        {0, 0, 0, 0, 0, true, 3.0},   {0, 0, 0, 5, 0, false, 2.0},  {2, 1, 0, 0, 1, true, 16.0},
        {0, 0, 4, 3, 2, false, 15.2}, {5, 2, 1, 10, 3, true, 40.0},
    };
    for (const auto& c : cases) {
        UnitStats r;
        r.uid = 1;
        r.damage = c.damage;
        r.kills = c.kills;
        r.healing = c.healing;
        r.steps = c.steps;
        r.attacks = c.attacks;
        r.alive = c.alive;
        EXPECT_NEAR(GameManager::mvp_score(r), c.score, 1e-9);
    }
}

TEST(MatchStatsRecord, JsonShapeAndKeys) {
    MatchStats st;
    st.units.push_back(UnitStats{});
    st.units[0].uid = 7;
    st.units[0].id = "Mago";
    st.units[0].owner = 2;
    st.player(2).cards = 3;
    const OrderedJson j = st.to_json();
    // Units are keyed by their uid as text, not by their position in the vector: uid 7 sits at
    // index 0.
    EXPECT_EQ(j["units"]["7"]["id"], "Mago");
    EXPECT_EQ(j["units"]["7"]["alive"], true);
    EXPECT_EQ(j["players"]["2"]["cards"], 3);
    EXPECT_EQ(j["players"]["1"].size(), 11u);
    StatKey k;
    EXPECT_TRUE(parse_stat_key("damage_taken", k));
    EXPECT_EQ(k, StatKey::DAMAGE_TAKEN);
    EXPECT_FALSE(parse_stat_key("gold", k));
    EXPECT_EQ(st.player(1).counter(StatKey::DAMAGE_TAKEN), nullptr) << "taken damage is the unit's only";
}

class StatsTest : public MatchTest {
protected:
    void SetUp() override { start(); }
};

TEST_F(StatsTest, MvpIsTheFirstBestAcrossBothPlayers) {
    EXPECT_TRUE(gm.mvp().empty()) << "no unit deployed";
    auto a = put(1, TacticianClass::WARRIOR, {0, 0});
    auto b = put(2, TacticianClass::WARRIOR, {0, 9});
    EXPECT_EQ(gm.mvp().uid, a->uid) << "equal scores: deployed first";
    gm.add_stat(*b, "attacks", 1);
    EXPECT_EQ(gm.mvp().uid, b->uid);
    // Both now score 3 + 1 = 4, and the tie goes back to the unit deployed first.
    gm.add_stat(*a, StatKey::ATTACKS, 1);
    EXPECT_EQ(gm.mvp().uid, a->uid);
    // An unknown key is ignored: the score and the player's attacks stay as they were.
    gm.add_stat(*a, "no-such-key", 100);
    EXPECT_EQ(gm.stats().player(1).attacks, 1);
    gm.add_stat(*b, StatKey::DAMAGE_TAKEN, 4);
    EXPECT_EQ(gm.stats().find(b->uid)->damage_taken, 4);
}

TEST_F(StatsTest, TurnsCardsAndLossesAreCountedFromTheEvents) {
    gm.forced_decks = {{"Mina", "Mina"}, {"Mina"}};
    // SetUp already started a match with empty decks; the forced decks take effect with this new
    // one, which also begins its counts afresh.
    gm.start_game();
    auto a = put(1, TacticianClass::ARCHER, {0, 2});
    auto e = put(2, TacticianClass::ARCHER, {0, 4});
    put(2, TacticianClass::WARRIOR, {5, 9});
    ASSERT_EQ(cards.try_play_card(1, cards.get_hand(1).front(), Tile{3, 3}), "");
    ASSERT_EQ(combat.queue_attack(a, e), "");
    end_turn();
    end_turn();  // player 2 is made to move
    const auto& p1 = gm.stats().player(1);
    const auto& p2 = gm.stats().player(2);
    // A turn counts when it starts: player 1 has ended one and is in its second.
    EXPECT_EQ(p1.turns, 2);
    EXPECT_EQ(p2.turns, 1);
    EXPECT_EQ(p1.cards, 1);
    EXPECT_EQ(p1.kills, 1);
    EXPECT_EQ(p1.damage, 2);
    EXPECT_EQ(p2.lost, 1);
    EXPECT_EQ(p2.deployed, 2);
    EXPECT_EQ(p2.steps, 1);
    // The record of a dead unit stays and can still be found by uid.
    EXPECT_FALSE(gm.stats().find(e->uid)->alive);
    EXPECT_EQ(gm.stats().find(a->uid)->kills, 1);
    EXPECT_EQ(gm.mvp().uid, a->uid);
}
