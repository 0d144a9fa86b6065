// Computer-against-computer matches played to their end: the same seed plays the same match
// action for action, and the computer never breaks a rule.
#include "app/headless/sim_match.hpp"
#include "rules/services.hpp"
#include "test_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zatra {
namespace {

using app::play_sim_match;
using app::SimMatchOptions;
using app::SimMatchResult;

// One played match in two views: its result, and a trail of board texts that can tell two runs
// apart even when both end in the same final state.
struct Recorded {
    SimMatchResult result;
    std::vector<std::string> checksums;  // after every change the match announced
};

// Plays one match on the given services and keeps a checksum for each change signal. The handler
// is connected before the match starts, so the first changes are caught too. It writes into r by
// reference; c is declared after r and so is destroyed first, which also keeps a later call on the
// same services from adding to this list.
Recorded record(Services& s, std::uint64_t seed) {
    Recorded r;
    ScopedConnection c = s.game_manager.changed.connect([&] { r.checksums.push_back(app::match_checksum(s)); });
    SimMatchOptions opts;
    opts.seed = seed;
    r.result = play_sim_match(s, opts);
    return r;
}

// The final state of the match of seed 2027 (18 rounds), played by the rules, cards and computer of
// this tree. A change of any of them that alters play changes it: then look at why, and
// write the new text here only when the new play is meant.
constexpr const char* kGoldenSeed2027 = "r18|m0/2|p1:h1:d0:u17|p2:h0:d0:u18|Arqueiro2@2,6:3|Cavaleiro2@4,8:5";

// Two sets of services with separate folders play seed 2027, so neither can read what the other
// saved. Comparing the whole checksum lists shows a difference at the change where it begins,
// while the fixed text at the end also catches a change that alters both runs alike.
TEST(SimMatchTest, ASeededMatchPlaysTheSameActionForActionToItsEnd) {
    test::TempDir d1, d2;
    Services a(ServicesOptions{d1.path()});
    Services b(ServicesOptions{d2.path()});
    const Recorded ra = record(a, 2027);
    const Recorded rb = record(b, 2027);

    // Fatal, unlike the checks after it: a match that did not finish has no final state worth
    // comparing.
    ASSERT_TRUE(ra.result.finished);
    EXPECT_GT(ra.checksums.size(), 100u);
    EXPECT_EQ(ra.checksums, rb.checksums);
    EXPECT_EQ(ra.result.winner, rb.result.winner);
    EXPECT_EQ(ra.result.rounds, rb.result.rounds);
    EXPECT_EQ(ra.result.checksum, rb.result.checksum);
    // The last change announced must already show the final state. A change to the board after the
    // last signal would make these two differ.
    EXPECT_EQ(ra.result.checksum, ra.checksums.back());
    EXPECT_EQ(ra.result.checksum, kGoldenSeed2027);
}

// One set of services plays three other matches first, then both play seed 2026. State left over
// from an earlier match, such as a random generator that was not seeded again, would show up as a
// different checksum list.
TEST(SimMatchTest, AMatchDoesNotDependOnTheMatchesBeforeIt) {
    test::TempDir d1, d2;
    Services fresh(ServicesOptions{d1.path()});
    Services used(ServicesOptions{d2.path()});
    for (std::uint64_t seed : {7u, 8u, 9u}) record(used, seed);
    const Recorded rf = record(fresh, 2026);
    const Recorded ru = record(used, 2026);
    EXPECT_EQ(rf.checksums, ru.checksums);
}

TEST(SimMatchTest, DifferentSeedsPlayDifferentMatches) {
    test::TempDir d;
    Services s(ServicesOptions{d.path()});
    std::vector<std::string> finals;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) finals.push_back(record(s, seed).result.checksum);
    // std::unique only drops equal neighbours, so the texts are sorted first. It returns the old
    // end exactly when no two of the eight final states are the same.
    std::sort(finals.begin(), finals.end());
    EXPECT_EQ(std::unique(finals.begin(), finals.end()), finals.end());
}

// With a cap of one round a match may still end by itself within that round, so the loop does not
// demand that each seed is cut off. Those that are must report winner 0 and leave the game manager
// in MENU, and at least one of the 20 must be.
TEST(SimMatchTest, AMatchStillGoingAtTheRoundCapIsStoppedAndCountedUnfinished) {
    test::TempDir d;
    Services s(ServicesOptions{d.path()});
    SimMatchOptions opts;
    opts.round_cap = 1;
    int unfinished = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        opts.seed = seed;
        const SimMatchResult r = play_sim_match(s, opts);
        EXPECT_LE(r.rounds, 1);
        if (!r.finished) {
            ++unfinished;
            EXPECT_EQ(r.winner, 0);
            EXPECT_EQ(s.game_manager.state(), GameManager::State::MENU);
        }
    }
    EXPECT_GT(unfinished, 0);
}

// The same services play seed 3 twice, with a cap of 1 and then of 150. The second match must get
// past round 1, which it could not do if the first cap were still in force.
TEST(SimMatchTest, TheRoundCapStopsOnlyTheSimulatedMatchesOfEachSetOfServices) {
    // A second set of services after the first is gone is capped as well.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        test::TempDir d;
        Services s(ServicesOptions{d.path()});
        SimMatchOptions opts;
        opts.seed = 3;
        opts.round_cap = 1;
        const SimMatchResult capped = play_sim_match(s, opts);
        EXPECT_FALSE(capped.finished);
        EXPECT_EQ(capped.rounds, 1);
        opts.round_cap = 150;
        const SimMatchResult whole = play_sim_match(s, opts);
        ASSERT_TRUE(whole.finished);
        EXPECT_GT(whole.rounds, 1);
        // Out of a simulated match the cap leaves the game manager alone.
        s.game_manager.round_started.emit(500);
        // Round 500 lies far beyond the last cap of 150. A cap handler still at work would stop
        // the game here as it does in a match, and the state would no longer be GAME_OVER.
        EXPECT_EQ(s.game_manager.state(), GameManager::State::GAME_OVER);
    }
}

// Watches a match for anything the rules forbid.
struct RuleWatch {
    Services& s;
    // Both counters are per turn and go back to zero on turn_started, so they rely on that signal
    // coming before the first move or attack of a turn.
    int moves_this_turn = 0;
    int attacks_this_turn = 0;
    std::vector<std::string> faults;
    // The handlers capture this, so a watch must stay where it was built. As the last member it is
    // destroyed first, before the counters and the fault list the handlers write to.
    Connections conns;

    explicit RuleWatch(Services& services) : s(services) {
        GameManager& gm = s.game_manager;
        conns += gm.turn_started.connect([this](int) {
            moves_this_turn = 0;
            attacks_this_turn = 0;
        });
        // The state is tested before the increment, so a move made outside a turn state does not
        // use up the one move a turn allows.
        conns += gm.unit_moved.connect([this](const UnitPtr& u, Tile, Tile) {
            if (s.game_manager.is_turn_state() && ++moves_this_turn > 1) fault("second move by " + u->data->id);
        });
        // Checked when the attack is queued. The limit is read again for each attack, so a limit
        // that changes during a turn is judged by its value at that moment.
        conns += gm.attack_queued.connect([this](const UnitPtr& u, const UnitPtr& target) {
            if (++attacks_this_turn > s.game_manager.attacker_limit()) fault("attacker limit passed by " + u->data->id);
            if (u->owner_id != s.game_manager.current_player()) fault("attack out of turn");
            if (!s.combat_manager.can_target(*u, target)) fault("attack on a target it cannot reach");
        });
        conns += gm.card_played.connect([this](int pid, const CardPtr&) {
            if (pid != s.game_manager.current_player()) fault("card played out of turn");
            if (s.card_manager.supporters_remaining(pid) < 0) fault("supporter limit passed");
        });
        conns += gm.changed.connect([this] { check_board(); });
        // Refusals are told apart by their exact text. Rewording either supporter message in the
        // game makes it count as a fault here until this text follows.
        conns += s.ai_controller.action_refused.connect([this](int, const std::string& msg) {
            // Its plan tries supporters the rules may refuse; nothing else may be refused.
            if (msg != "Só podes jogar 1 Supporter por turno." &&
                msg != "Congelamento Temporal: não podes jogar Supporters neste turno.")
                fault("refused: " + msg);
        });
    }
    // Stops at ten entries, because check_board runs at each change and one lasting fault would
    // otherwise be reported over and over.
    void fault(const std::string& what) {
        if (faults.size() < 10) faults.push_back(what);
    }
    // Runs after each change and compares the unit lists with the board. A dead unit may still be
    // listed once its tile is empty or taken, so only living units must be found on their tile.
    void check_board() {
        const GameManager& gm = s.game_manager;
        for (int p = 1; p <= 2; ++p) {
            if (s.mana_system.get_mana(p) < 0) fault("negative coins");
            for (const auto& u : gm.get_units(p)) {
                if (u->owner_id != p) fault("unit in the wrong list");
                if (gm.board().get_unit(u->pos) != u && !u->is_dead()) fault("unit not on its tile");
                if (!BoardState::is_inside(u->pos)) fault("unit off the board");
            }
        }
    }
};

TEST(SimMatchTest, TheComputerNeverBreaksARuleAndIsRefusedOnlyForSupporters) {
    test::TempDir d;
    Services s(ServicesOptions{d.path()});
    // Declared after the services, so it is destroyed before the signals it listens to.
    RuleWatch watch(s);
    SimMatchOptions opts;
    int finished = 0;
    for (std::uint64_t i = 0; i < 300; ++i) {
        // Derives a separate seed for each match index from the base 99, so the 300 matches are
        // the same on each run of the test.
        opts.seed = app::match_seed(99, i);
        finished += play_sim_match(s, opts).finished ? 1 : 0;
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(watch.faults.empty()) << watch.faults.front();
    EXPECT_GT(finished, 250);
}

// Runs once with the hard level in seat 1 and once in seat 2. Only services a are watched for
// faults; b repeats the match to show that seed and budget alone decide it.
TEST(SimMatchTest, AHardSeatPlaysTheSameMatchForTheSameSeedAndBudgetAndKeepsTheRules) {
    for (int seat = 1; seat <= 2; ++seat) {
        test::TempDir d1, d2;
        Services a(ServicesOptions{d1.path()});
        Services b(ServicesOptions{d2.path()});
        RuleWatch watch(a);
        SimMatchOptions opts;
        opts.seed = 31;
        opts.hard[static_cast<std::size_t>(seat - 1)] = true;
        opts.hard_budget = 24;
        const SimMatchResult ra = play_sim_match(a, opts);
        const SimMatchResult rb = play_sim_match(b, opts);
        EXPECT_TRUE(ra.finished) << seat;
        EXPECT_EQ(ra.checksum, rb.checksum) << seat;
        EXPECT_EQ(ra.winner, rb.winner) << seat;
        EXPECT_GT(ra.hard_turns, 0) << seat;
        // Each hard turn must spend its budget in full: ten hard turns at a budget of 24 make 240
        // futures.
        EXPECT_EQ(ra.hard_futures, 24 * ra.hard_turns) << seat;
        EXPECT_TRUE(watch.faults.empty()) << watch.faults.front();
        // The normal seat alone is not what it was: the other seat played otherwise.
        SimMatchOptions plain = opts;
        // Keeps the seed and the budget and changes only the levels, so a different final state
        // can come only from the hard seat.
        plain.hard = {false, false};
        EXPECT_NE(play_sim_match(b, plain).checksum, ra.checksum) << seat;
    }
}

}  // namespace
}  // namespace zatra
