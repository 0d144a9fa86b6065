// The hard computer opponent: it sees only what its player sees, and its search leaves the
// match as it was.
#include "match_fixture.hpp"
#include "rules/hard_ai.hpp"
#include "rules/match_copy.hpp"
#include "rules/match_setup.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace zatra;
using namespace zatra::test;

namespace {

// Of a hand or a pile alike.
template <class Cards>
std::vector<std::string> ids_of(const Cards& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c->id);
    return out;
}

// Everything of a match that a copy or a search could disturb, as text.
std::string picture(Services& s) {
    std::string out = s.game_manager.board().to_ascii();
    for (int pid = 1; pid <= 2; ++pid) {
        const Deck* d = s.card_manager.get_deck(pid);
        const std::vector<CardPtr> draw = d->draw_pile.to_vector();
        for (const auto* pile : {&d->hand, &draw, &d->discard_pile}) {
            for (const auto& id : ids_of(*pile)) out += id + ",";
            out += "|";
        }
        out += std::to_string(s.mana_system.get_mana(pid)) + ";";
        for (const auto& u : s.game_manager.get_units(pid))
            out += u->data->id + "@" + std::to_string(u->pos.x) + "," + std::to_string(u->pos.y) + ":" +
                   std::to_string(u->current_hp) + ";";
    }
    for (const auto& m : s.game_manager.board().mines)
        out += "mine" + std::to_string(m.pos.x) + std::to_string(m.pos.y);
    return out + "round" + std::to_string(s.game_manager.round_number());
}

// Player 2 to play in round 2, after two turns of the normal plan, with a mine of player 1's
// that player 2 cannot see at `mine`.
class HardTest : public ::testing::Test {
protected:
    void set_up(Tile mine) {
        s = std::make_unique<Services>(ServicesOptions{dir.path});
        GameManager& gm = s->game_manager;
        gm.anim_speed = 0.0;
        s->ai_controller.drive_players(true, false);
        s->ai_controller.seed(3);
        MatchStart start;
        start.seed = 11;
        gm.start_game(start);
        s->scheduler.update(0.0);  // player 1's turn
        ASSERT_TRUE(gm.is_turn_of(2));
        MatchSetup(gm).board().place_mine(mine, 2, 1);
    }
    TempDir dir;
    std::unique_ptr<Services> s;
};

}  // namespace

TEST_F(HardTest, ItsChoiceDoesNotDependOnWhatItsPlayerCannotSee) {
    set_up({0, 5});
    HardAI::Options o;
    o.seed = 42;
    o.budget = 96;
    HardAI first(*s, o);
    const AIController::Style a = first.choose(2);
    const std::vector<double> scores_a = first.last_scores();

    // The same visible match with the hidden parts rearranged as they might have been: a card
    // of the opponent's hand swapped with one of its pile, both piles in another order, the
    // opponent's mine elsewhere.
    Deck& theirs = *s->card_manager.get_deck(1);
    ASSERT_FALSE(theirs.hand.empty());
    auto other = std::find_if(theirs.draw_pile.begin(), theirs.draw_pile.end(),
                              [&](const CardPtr& c) { return c->id != theirs.hand.front()->id; });
    ASSERT_NE(other, theirs.draw_pile.end());
    std::swap(theirs.hand.front(), *other);
    std::reverse(theirs.draw_pile.begin(), theirs.draw_pile.end());
    Deck& mine = *s->card_manager.get_deck(2);
    std::rotate(mine.draw_pile.begin(), mine.draw_pile.begin() + 3, mine.draw_pile.end());
    auto& mines = MatchSetup(s->game_manager).board().mines;
    ASSERT_EQ(mines.size(), 1u);
    mines[0].pos = {5, 4};

    HardAI second(*s, o);
    const AIController::Style b = second.choose(2);
    EXPECT_EQ(b.seed, a.seed);
    EXPECT_EQ(b.noise, a.noise);
    EXPECT_EQ(second.last_scores(), scores_a);

    // What it can see does count: more coins make another position.
    s->mana_system.add_now(2, 3);
    HardAI third(*s, o);
    third.choose(2);
    EXPECT_NE(third.last_scores(), scores_a);
}

TEST_F(HardTest, ASearchLeavesTheMatchAsItWasAndRepeatsForTheSameSeed) {
    set_up({2, 5});
    const std::string before = picture(*s);
    HardAI::Options o;
    o.seed = 7;
    o.budget = 48;
    HardAI a(*s, o), b(*s, o);
    const AIController::Style sa = a.choose(2);
    EXPECT_EQ(picture(*s), before);
    const AIController::Style sb = b.choose(2);
    EXPECT_EQ(sa.seed, sb.seed);
    EXPECT_EQ(a.last_scores(), b.last_scores());
    EXPECT_EQ(a.figures().turns, 1);
    EXPECT_EQ(a.figures().futures, 48);
    for (double sc : a.last_scores()) {
        EXPECT_GE(sc, 0.0);
        EXPECT_LE(sc, 1.0);
    }
}

TEST_F(HardTest, ACopiedMatchPlaysOnWithoutTouchingTheOriginal) {
    set_up({2, 5});
    const std::string before = picture(*s);
    TempDir other_dir;
    Services copy(ServicesOptions{other_dir.path});
    MatchCopy::copy(*s, copy);
    EXPECT_EQ(picture(copy), before);
    // The copy's units are its own, with the same ids.
    const auto& orig = s->game_manager.get_units(1);
    const auto& dup = copy.game_manager.get_units(1);
    ASSERT_EQ(orig.size(), dup.size());
    ASSERT_FALSE(orig.empty());
    EXPECT_NE(orig[0].get(), dup[0].get());
    EXPECT_EQ(orig[0]->uid, dup[0]->uid);
    EXPECT_EQ(copy.game_manager.board().get_unit(dup[0]->pos), dup[0]);

    copy.game_manager.anim_speed = 0.0;
    copy.ai_controller.drive_players(true, true);
    static_cast<void>(copy.ai_controller.play_turn(2));
    for (int i = 0; i < 4 && copy.game_manager.is_turn_state(); ++i) copy.scheduler.update(0.0);
    EXPECT_EQ(copy.game_manager.state(), GameManager::State::GAME_OVER) << "played to its end";
    EXPECT_EQ(picture(*s), before);

    // Copied again over the played-out copy, whose decks, generator and board are reused: the
    // original again, and it plays to the same end as a fresh copy does.
    MatchCopy::copy(*s, copy);
    EXPECT_EQ(picture(copy), before);
    TempDir fresh_dir;
    Services fresh(ServicesOptions{fresh_dir.path});
    MatchCopy::copy(*s, fresh);
    for (Services* c : {&copy, &fresh}) {
        c->game_manager.anim_speed = 0.0;
        c->ai_controller.drive_players(true, true);
        c->ai_controller.seed(3);
        static_cast<void>(c->ai_controller.play_turn(2));
        for (int i = 0; i < 4 && c->game_manager.is_turn_state(); ++i) c->scheduler.update(0.0);
    }
    EXPECT_EQ(picture(copy), picture(fresh));
}

TEST_F(HardTest, AttachedItPlaysItsPlayersTurns) {
    set_up({2, 5});
    HardAI::Options o;
    o.seed = 1;
    o.budget = 24;
    HardAI hard(*s, o);
    hard.attach(2);
    s->ai_controller.drive_players(false, true);
    static_cast<void>(s->ai_controller.play_turn(2));
    s->scheduler.update(0.0);
    EXPECT_EQ(hard.figures().turns, 1);
    EXPECT_TRUE(s->game_manager.is_turn_of(1)) << "its turn ended";
}

TEST_F(HardTest, OnAWorkerThreadTheFrameLoopGoesOnWhileItThinks) {
    set_up({2, 5});
    HardAI::Options o;
    o.seed = 2;
    o.budget = 200;
    o.threaded = true;
    HardAI hard(*s, o);
    hard.attach(2);
    s->ai_controller.drive_players(false, true);
    const std::string before = picture(*s);
    static_cast<void>(s->ai_controller.play_turn(2));
    // The turn waits for the answer; the match is untouched meanwhile.
    EXPECT_TRUE(s->game_manager.is_turn_of(2));
    EXPECT_EQ(picture(*s), before);
    int frames = 0;
    while (s->game_manager.is_turn_of(2) && frames < 20000) {
        s->scheduler.update(1.0 / 60.0);
        ++frames;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(s->game_manager.is_turn_of(1)) << "its turn was played and ended";
    EXPECT_EQ(hard.figures().turns, 1);
    EXPECT_LE(hard.figures().futures, 200);
    EXPECT_GT(hard.figures().futures, 180) << "whole rounds of the variants still racing";
}
