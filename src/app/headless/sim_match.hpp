#pragma once
// One computer-against-computer match, played headless to its end or to a round cap.
// Shared by `zatra simulate` and the end-to-end tests, so both play exactly the same match
// for a seed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zatra {
class Services;
}

namespace zatra::app {

// Seed of match `index` (from 0) of a run with seed `run_seed`: the SplitMix64 output for
// run_seed + (index + 1) * 0x9E3779B97F4A7C15. Every match of a run is thus independent of
// the others and can be replayed alone.
std::uint64_t match_seed(std::uint64_t run_seed, std::uint64_t index);

// The state checksum text of the match `services` holds now.
std::string match_checksum(const Services& services);

struct SimMatchResult {
    int winner = 0;  // 0: unfinished
    int rounds = 0;  // the round the match ended in (or was stopped at)
    bool finished = false;
    std::string checksum;  // the state checksum text when it ended or was stopped
    // The hard level's turns in this match (both seats together), when a seat played it.
    long hard_turns = 0;
    long hard_futures = 0;
    double hard_seconds = 0;
    double hard_max_seconds = 0;
    // With SimMatchOptions::record_cards: per player the ids of its deck and of every card it played.
    std::array<std::vector<std::string>, 2> deck_ids;
    std::array<std::vector<std::string>, 2> played_ids;
};

struct SimMatchOptions {
    std::uint64_t seed = 0;
    std::vector<std::string> player1_deck;  // empty: the default deck
    // Pays the match rewards into the profile of `services` (a match against the computer
    // as far as the profile can tell); otherwise the match earns nothing.
    bool pay_rewards = false;
    int round_cap = 150;  // a match still going after this round is stopped
    // Per seat (player 1 first): the hard computer instead of the normal one.
    std::array<bool, 2> hard{false, false};
    int hard_budget = 0;        // futures per turn of the hard level; 0: its default
    bool record_cards = false;  // fill deck_ids and played_ids (the balance report)
};

// Player 1's deck for a run: the active deck of the profile when `from_profile`, else empty
// (the default deck).
std::vector<std::string> simulate_player1_deck(const Services& services, bool from_profile);

// Plays one match on `services` (which it leaves in the menu state or at the game over):
// no pauses, no turn timer, the computer on both sides. From the seed, in this order: player
// 2's random deck, the dealing seed, the computer's own generator; a hard seat's generator is
// seeded from the seed apart from these.
SimMatchResult play_sim_match(Services& services, const SimMatchOptions& opts);

}  // namespace zatra::app
