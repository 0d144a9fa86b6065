#pragma once
// The hard computer opponent. At the start of each of its turns it weighs a few variants of
// the normal plan (the plain plan and stirred ones, AIController::Style) by playing futures
// to the end on copies of the match: in every future the hidden cards are dealt afresh from
// what it can see (its opponent's hand and both draw piles shuffled, the opponent's mines left
// out, a card generator of its own), then both sides play the normal plan. The variant that
// won most often is the one it plays, through the normal plan's rule operations.
//
// Its randomness is its own generator; the budget is a count of futures, so the same seed and
// budget give the same choices. In the game the futures run on a worker thread that owns its
// copies; the frame loop only waits for the answer.
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "rules/ai_controller.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace zatra {

class Services;

class HardAI {
public:
    // Fits 200 ms for the longest turns (early ones, whose futures are whole matches) on one core
    // here; a turn takes about 60 ms on average.
    static constexpr int DEFAULT_BUDGET = 2000;
    static constexpr int VARIANTS = 12;
    // A future still going this many rounds after the turn is scored by what stands.
    static constexpr int FUTURE_ROUNDS = 40;

    struct Options {
        std::uint64_t seed = 0;
        int budget = DEFAULT_BUDGET;  // futures per turn (at least one per variant)
        bool threaded = false;        // think on a worker thread (the game); inline for simulations
    };

    // What its turns cost, for the figures a run prints.
    struct Figures {
        long turns = 0;
        long futures = 0;
        double seconds = 0;
        double max_seconds = 0;
    };

    HardAI(Services& live, Options options);
    ~HardAI();
    HardAI(const HardAI&) = delete;
    HardAI& operator=(const HardAI&) = delete;

    // Plays that player's turns from now on (through the live AIController's planner).
    void attach(int player_id);

    // The search alone, on the live match as it stands (player_id must be to play).
    AIController::Style choose(int player_id);

    const Figures& figures() const { return figures_; }

    // Every variant's share of wins in the last search, in variant order (tests, tools).
    const std::vector<double>& last_scores() const { return scores_; }

private:
    struct Sandbox;
    Task<std::optional<AIController::Style>> plan(int player_id);
    // Copies the live match into the root sandbox and fixes what the player cannot see.
    void take_position(int player_id);
    AIController::Style search(int player_id);
    double play_future(int player_id, const AIController::Style& style, std::uint64_t future_seed);

    Services& live_;
    Options options_;
    Rng rng_;
    std::unique_ptr<Sandbox> root_;
    std::unique_ptr<Sandbox> work_;
    std::vector<double> scores_;
    Figures figures_;
    std::vector<int> attached_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    AIController::Style answer_;
    Lifetime lifetime_;  // last: a turn waiting for the worker goes first
};

}  // namespace zatra
