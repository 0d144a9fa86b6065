#pragma once
// The computer opponent. It plays whole turns through the same rule operations as a person
// (card play, moves, queued attacks, ending the turn), so every rule and limit holds for it.
// Each turn is a fixed plan of three phases (deploy, other cards, move and attack) driven by
// simple scores, with pauses so that the player can follow it. No look-ahead, no memory
// between turns.
#include "core/board_state.hpp"
#include "data/cards/card_base.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "rules/reach_map.hpp"

#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class CardManager;
class CombatManager;
class GameManager;
class ManaSystem;
class MovementSystem;
class Services;

class AIController {
public:
    static constexpr double ACTION_DELAY = 0.4;
    static constexpr double CARD_SHOWCASE_WAIT = 1.15;
    static constexpr double START_DELAY = 0.7;
    static constexpr double END_DELAY = 0.3;
    static constexpr double ATTACK_DELAY = 0.6 * ACTION_DELAY;
    static constexpr int NO_UNITS_DISTANCE = 999;

    explicit AIController(Services& services);
    ~AIController();
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // Which players it plays. By default player 2 whenever GameManager.vs_ai is set; a
    // simulation lets it play both sides.
    void drive_players(bool player1, bool player2);
    void drive_default();
    bool drives(int player_id) const;

    // The generator of its few random choices (deploy tie-breaks, the mine tile). Seeded from
    // the system unless set, so that a simulation or a test can replay a match.
    void seed(std::uint64_t s) { rng_.seed(s); }

    // A variant of the plan, for the hard level's search: `noise` (0 to 1) stirs its scores and
    // sometimes holds a card back; every random choice of the turn, tie-breaks included, comes
    // from a generator seeded with `seed` instead of its own. The same style on the same visible
    // position plays the same turn.
    struct Style {
        double noise = 0;
        std::uint64_t seed = 0;
    };
    // Asked once per turn of that player, after the start pause: the style of that turn (none:
    // the plain plan). The hard level plugs in here; it may take frames to answer.
    using Planner = std::function<Task<std::optional<Style>>(int player_id)>;
    void set_planner(int player_id, Planner planner);
    bool has_planner(int player_id) const;
    // The style of the next turn it plays for that player, ahead of any planner (used once).
    void set_next_style(int player_id, Style style);

    // Plays one whole turn for that player and ends it; suspends at its pauses. A second
    // start while a turn of the same match is being played is ignored. Started by itself
    // when a turn of a player it drives begins.
    Task<> play_turn(int player_id);
    bool running() const { return running_; }

    // (player_id, message) whenever a rule operation refused one of its actions. Its plan
    // tries a few things the rules may refuse (a supporter beyond the limit or during a
    // freeze); anything else showing up here is a fault of the plan.
    Signal<int, std::string> action_refused;

    // What a target choice for a card came to: skip it, play it as it is, or play it on a
    // unit or a tile.
    struct Choice {
        enum Kind { SKIP, PLAY, UNIT, TILE } kind = SKIP;
        UnitPtr unit;
        Tile tile;
    };

    // The scores and choices of its plan, open so that they can be checked one by one.
    int nearest_enemy_distance(int player_id, Tile t) const;
    std::optional<Tile> choose_deploy_tile(int player_id, const CardPtr& card);
    Choice choose_target(int player_id, const CardPtr& card);
    UnitPtr best_target(const UnitPtr& unit) const;
    UnitPtr best_attacker(int player_id) const;
    struct MoveProposal {
        UnitPtr unit;
        Tile to;
        double score = 0;
    };
    std::optional<MoveProposal> best_move(const UnitPtr& unit) const;
    // The best proposal among the player's living units other than `except` (may be none).
    std::optional<MoveProposal> best_proposal(int player_id, const UnitPtr& except) const;

private:
    // One turn being played: its player and the match it belongs to.
    struct Turn {
        int player = 0;
        int match_ref = 0;
    };
    bool still_my_turn(const Turn& turn) const;
    // The plan of one turn as steps, so that the same plan runs paced (in play_turn, pausing
    // after each action) or at once (play_turn_now) without a coroutine frame per turn.
    struct TurnPlan;
    // Takes the plan's next action that the rules accept: the pause that follows it, or none
    // once the plan is over. Not `Paced`: every action to the end of the plan, then none.
    template <bool Paced>
    std::optional<double> next_action(TurnPlan& plan);
    // The turn's style (from set_next_style, else the plain plan), without asking a planner.
    void take_style(std::optional<Style> style);
    // The whole turn at once, when every wait is instant and no planner is asked.
    void play_turn_now(int player_id);
    // A pause that builds no awaiter at all when every wait is instant (headless play).
    struct Pause {
        std::optional<WaitAwaiter> wait;
        bool await_ready() const noexcept { return !wait || wait->await_ready(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            wait->await_suspend(h);
        }
        void await_resume() noexcept {}
    };
    Pause pause(double seconds);
    // Queues the unit's attack on its best target if it has one and can pay; true when queued.
    // `target`: its best target when already known.
    bool try_attack(Turn turn, const UnitPtr& unit, const UnitPtr* target = nullptr);
    // The same for a unit known to have no attack queued.
    bool queue_best_attack(Turn turn, const UnitPtr& unit, const UnitPtr* target);
    // best_attacker without the copy, and its target (both point into the match's unit lists).
    // `living`, when given, is set when the player has a living unit.
    const UnitPtr* best_attacker_of(int player_id, const UnitPtr*& target, bool* living) const;
    // choose_deploy_tile for a card the caller holds.
    std::optional<Tile> deploy_tile(int player_id, const CardBase& card);
    // Plays the card as chosen (not SKIP); "" when the rules accepted it.
    std::string play_choice(int player_id, const CardPtr& card, const Choice& choice);
    bool within_attacker_limit(const UnitPtr& unit, int limit) const;
    // best_target without the copy: points into the match's unit list.
    const UnitPtr* best_target_of(const UnitPtr& unit) const;
    const UnitPtr* search_target(const UnitPtr& unit) const;  // its loops, for a living unit
    void on_turn_started(int player_id);
    std::optional<Tile> choose_fielder_tile(int player_id, const CardPtr& card);
    struct Positions;
    // The tiles of that player's units, kept while they stay the same: the searches of a turn
    // read the same ones several times, and its distance table and discs come with them.
    const Positions& side_positions(int player_id) const;
    // The best tile of best_move and its score, or none; points into the scratch reach map. With
    // `beat`, none may also mean that its score could not be above *beat.
    const Tile* best_move_tile(const Unit& unit, const Positions& enemies, double& score,
                               const double* beat = nullptr) const;
    // Its case without noise (no negative cost multiplier, everyone on the board, under 100 coins) from
    // bits and tables, without a reach map; points to move_tile_. `allies`: a Healer's own side
    // without it. Without `approach`, only a move into range is looked for.
    const Tile* usual_move_tile(const Unit& unit, const Positions& enemies, const Positions& allies, int coins,
                                int attack_cost, bool approach, double& score) const;
    // True when the rule operation accepted the action.
    bool accepted(int player_id, const std::string& result);

    GameManager& game_;
    CardManager& cards_;
    CombatManager& combat_;
    MovementSystem& movement_;
    ManaSystem& mana_;

    Rng& turn_rng() { return styled_ ? style_rng_ : rng_; }
    // A random amount within +-scale/2 x noise; none (and no draw) for the plain plan.
    double jitter(double scale) const { return noise_ > 0 ? scale * noise_ * (style_rng_.randf() - 0.5) : 0.0; }

    Rng rng_;
    mutable Rng style_rng_;
    double noise_ = 0;
    bool styled_ = false;
    std::array<Planner, 2> planners_;
    std::array<std::optional<Style>, 2> next_style_;
    mutable ReachMap reach_;  // scratch of best_move, kept to skip clearing a new one each time
    mutable Tile move_tile_;  // the answer of usual_move_tile
    mutable std::array<std::unique_ptr<Positions>, 2> side_positions_;  // by player, for side_positions
    // The last costs by steps of a unit with a cost multiplier, for usual_move_tile: they depend
    // only on the multiplier, the discount and the steps, which seldom change.
    struct MoveCosts {
        bool known = false;
        double multiplier = 1.0;
        int discount = 0;
        int max_steps = 0;
        std::array<int, BoardState::HEIGHT> costs{};
    };
    mutable MoveCosts move_costs_;
    const std::array<int, BoardState::HEIGHT>& move_costs(const Unit& unit, int max_steps) const;
    std::optional<std::array<bool, 2>> driven_;
    bool running_ = false;
    int running_match_ = 0;
    std::optional<Turn> pending_;  // a turn announced while one was being played
    bool dispatching_ = false;
    ScopedConnection turn_conn_;
    Lifetime lifetime_;  // last: pending turns go first
};

}  // namespace zatra
