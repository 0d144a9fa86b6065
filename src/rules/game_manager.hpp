#pragma once
// The match: its board and units, whose turn it is, the round, the turn timer and overtime
// banks, the per-turn limits (one move, a limited number of attackers), the end-of-turn
// sequence with combat, hazards and the start of each round, the end of the match and its
// winner, the statistics with the MVP, and the undo of the current turn's moves and attacks.
// Every change is announced by the events below; nothing else changes match state.
#include "core/board_state.hpp"
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/skins.hpp"
#include "engine/json_util.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "rules/match_stats.hpp"
#include "rules/reach_map.hpp"
#include "rules/text_color.hpp"
#include "rules/undo_entry.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class Services;

// A match started from given decks: what tests, tools and a rematch with known cards need.
struct MatchStart {
    // Card ids per player (player 1 first); an empty list stands for the default deck.
    std::array<std::vector<std::string>, 2> decks;
    // A player's deck as catalogue places instead, when not empty (a simulated match's random deck).
    std::array<CardCatalogue::IndexDeck, 2> deck_places;
    // The opening hand per player, as card ids out of that player's deck, in order; none: the
    // usual opening draw. Ids the deck does not hold (enough times) are left out.
    std::array<std::optional<std::vector<std::string>>, 2> hands;
    // Shuffles both draw piles and seeds the match's card generator; below 0, a random one.
    long long seed = -1;
    // False keeps each draw pile in the deck's order (first id on top), after the hand is taken.
    bool shuffle = true;
};

class GameManager {
public:
    static constexpr double TURN_TIME = 40.0;
    static constexpr double OVERTIME_BANK = 15.0;
    static constexpr double HAZARD_WAIT = 0.45;
    static constexpr double DEATH_WAIT = 0.35;

    enum class State { MENU, STARTING_GAME, PLAYER_TURN, ENEMY_TURN, RESOLVING_COMBAT, GAME_OVER };

    explicit GameManager(Services& services);
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // ---- options, set before a match starts (screens and tools may write these)
    bool vs_ai = true;
    bool online = false;
    Json match_config = Json::object();
    std::vector<std::vector<std::string>> forced_decks;  // used when it holds exactly two lists
    // With forced_decks: the seed both decks are dealt from; below 0, a random one.
    long long forced_seed = -1;
    int sim_extra_actors = 0;
    double anim_speed = 1.0;
    bool timer_enabled = false;
    bool timer_paused = false;
    // Online: the player this device plays (the network service sets it; 2 on the joining device).
    int net_local_player = 1;

    // ---- match state: read here, changed only through the operations below
    State state() const { return state_; }
    int current_player() const { return current_player_; }
    int round_number() const { return round_number_; }
    int winner_id() const { return winner_id_; }
    const BoardState& board() const { return board_; }
    // Per player slot (player 1 first): whether that player ever had a Tactician on the board.
    const std::array<bool, 2>& has_deployed() const { return has_deployed_; }
    const std::array<bool, 2>& has_drawn_before() const { return has_drawn_before_; }
    const OrderedJson& last_rewards() const { return last_rewards_; }
    int arena_index() const { return arena_index_; }
    // A player's skin id per skin type, in the order of Skins::TYPES.
    using SkinSet = std::array<std::string, Skins::TYPES.size()>;
    // Per player slot (player 1 first).
    const std::array<SkinSet, 2>& player_skins() const { return player_skins_; }
    double turn_time_left() const { return turn_time_left_; }
    // Per player slot: what is left of each overtime bank.
    const std::array<double, 2>& overtime() const { return overtime_; }
    const std::vector<UnitPtr>& turn_actors() const { return turn_actors_; }
    const UnitPtr& turn_mover() const { return turn_mover_; }
    int match_id() const { return match_id_; }
    const MatchStats& stats() const { return stats_; }

    // ---- events
    Signal<> changed;
    Signal<int> turn_started;
    Signal<int> round_started;
    Signal<UnitPtr> unit_spawned;
    Signal<UnitPtr, Tile, Tile> unit_moved;
    Signal<UnitPtr, UnitPtr> attack_queued;
    Signal<UnitPtr, UnitPtr> attack_started;
    Signal<UnitPtr, int> unit_damaged;
    Signal<UnitPtr, int> unit_healed;
    Signal<UnitPtr, std::string, TextColor> float_text;
    Signal<UnitPtr> unit_died;
    Signal<> hazards_changed;
    Signal<Tile> bomb_exploded;
    Signal<Tile> mine_triggered;
    Signal<int, CardPtr> card_played;
    Signal<int, std::vector<CardPtr>> cards_revealed;
    Signal<int, OrderedJson> game_over;
    Signal<UndoEntry> undone;
    Signal<UnitPtr, UnitPtr> attack_unqueued;
    Signal<Tile, int, bool> wall_damaged;
    // Online, on the hosting device: the current player's time ran out; the network service
    // answers by submitting an "end" action for that player.
    Signal<int> turn_timed_out;
    // Every accepted player action as its action record, the form online play sends: "play",
    // "move", "attack", "undo" and "end" with `pid`. The rule operations announce it
    // themselves once they accept it (an end of turn as it starts resolving; its automatic
    // move is part of it), so a recorder sees offline and online matches alike.
    Signal<const Json&> action_taken;
    bool announces_actions() const { return !quiet_ && !action_taken.empty(); }
    // Builds and announces an action record (callers ask announces_actions() first): out of
    // line, so that the operations that run every turn carry none of its building.
    void announce_action(const char* kind, int player_id);
    void announce_action(const char* kind, int player_id, Tile from, Tile to);

    // ---- match flow
    void start_game();
    // Starts a match with these decks, opening hands and seed, whatever the profile or the
    // options say about decks (skins and arena still come from them).
    void start_game(const MatchStart& start);
    Task<> end_turn();
    // The same for a caller that does not wait for the end (it runs on by itself): when every
    // wait is instant the whole end runs before this returns, without a task.
    void end_turn_detached();
    // Whether every wait passes at once (anim_speed 0 or less), as in headless play.
    bool instant_waits() const { return anim_speed <= 0; }
    void abandon();
    // Suspends the caller for seconds x anim_speed; at once when that is 0 or less. Without an
    // owner the wait belongs to this service and goes with it.
    WaitAwaiter wait(double seconds, Lifetime* owner = nullptr) {
        // Inline: every pause of a turn passes here, and headless play makes them all instant.
        return WaitAwaiter(scheduler_, anim_speed > 0 ? seconds * anim_speed : 0.0, owner ? owner : &lifetime_);
    }
    void notify_changed() {
        if (!changed.empty()) changed.emit();  // the test is inline, the emission is not
    }

    bool is_turn_state() const { return state_ == State::PLAYER_TURN || state_ == State::ENEMY_TURN; }
    bool is_turn_of(int player_id) const { return is_turn_state() && current_player_ == player_id && !ending_; }
    bool is_busy() const { return ending_; }
    bool is_human(int player_id) const { return player_id == 1 || !vs_ai; }
    int local_player() const { return online ? net_local_player : 1; }

    const std::vector<UnitPtr>& get_units(int player_id) const {
        // One test for both ids: the computer's searches ask for a side's units all the time.
        const auto i = static_cast<unsigned>(player_id) - 1U;
        return i < 2U ? units_[i] : no_units();
    }
    std::vector<UnitPtr> all_units() const;
    UnitPtr find_unit(int uid) const;
    std::string skin(int player_id, const std::string& type) const;

    UnitPtr spawn_unit(int player_id, std::shared_ptr<const CharacterData> data, Tile tile, CardPtr card = nullptr);
    UnitPtr spawn_unit(int player_id, const CharacterData& data, Tile tile, CardPtr card = nullptr);

    // Inline with the test first: every move and attack asks, and only a refusal needs its text.
    std::string check_can_move(const Unit& /*unit*/) const { return turn_mover_ ? move_limit_text() : std::string(); }
    std::string check_can_attack(const Unit& unit) const {
        return may_attack(unit) ? std::string() : attack_limit_text();
    }
    std::string check_can_act_with(const Unit& unit) const {
        return turn_mover_ ? check_can_attack(unit) : std::string();
    }
    // check_can_attack's test without the text.
    bool may_attack(const Unit& unit) const {
        // Nobody attacked yet: the first attacker of a turn is always allowed, whatever a
        // (negative) simulation setting says, and the text needs someone to name.
        if (turn_actors_.empty()) return true;
        for (const auto& a : turn_actors_)
            if (a.get() == &unit) return true;
        return static_cast<int>(turn_actors_.size()) < attacker_limit();
    }
    [[gnu::always_inline]] void mark_acted(const UnitPtr& unit, bool moved = false) {
        // Inline (forced: the compiler kept it out of line): every move and attack marks its unit.
        if (!unit) return;
        if (moved)
            turn_mover_ = unit;
        else if (std::find(turn_actors_.begin(), turn_actors_.end(), unit) == turn_actors_.end())
            turn_actors_.push_back(unit);
    }
    int attacker_limit() const;
    std::string move_required_error(int player_id) const;
    // The same test without building the message.
    bool move_required(int player_id) const {
        // Inline for the usual answer at an end of turn: a unit has moved already.
        if (turn_mover_ || (round_number_ == 1 && player_id == 1)) return false;
        return has_affordable_move(player_id);
    }

    // ---- statistics and MVP
    UnitStats& stat_unit(const Unit& unit) {
        // Inline for the usual case, a unit whose tag says where its record is: every step,
        // coin, blow and kill counts through here.
        if (unit.stats_book == stats_book_ && unit.stats_slot < stats_.units.size() &&
            stats_.units[unit.stats_slot].uid == unit.uid)
            return stats_.units[unit.stats_slot];
        return find_stat_unit(unit);
    }
    void add_stat(const Unit& unit, StatKey key, int amount) {
        if (int* c = stat_unit(unit).counter(key)) *c += amount;
        if (unit.owner_id == 1 || unit.owner_id == 2)
            if (int* c = stats_.player(unit.owner_id).counter(key)) *c += amount;
    }
    // An accepted move's steps and price, or an attack and its price: add_stat for both keys
    // with one look-up of the record.
    void count_move(const Unit& unit, int steps, int cost) {
        count(unit, [&](auto& r) {
            r.steps += steps;
            r.coins += cost;
        });
    }
    // A blow's damage for the attacker (and the kill) and for the unit hit, the records looked
    // up in add_stat's order.
    void count_blow(const Unit& attacker, const Unit& victim, int dealt, bool kill) {
        count(attacker, [&](auto& r) {
            r.damage += dealt;
            if (kill) r.kills += 1;
        });
        stat_unit(victim).damage_taken += dealt;
    }
    void count_attack(const Unit& unit, int cost) {
        count(unit, [&](auto& r) {
            r.attacks += 1;
            r.coins += cost;
        });
    }
    void add_stat(const Unit& unit, const std::string& key, int amount);
    static double mvp_score(const UnitStats& record);
    UnitStats mvp() const;

    // ---- undo
    ActorsSnapshot actors_snapshot() const;
    void push_undo(UndoEntry entry);
    // The same built in place: a new entry of that kind with the turn's actors as they stand.
    UndoEntry& begin_undo(const char* kind);
    // Whether that player's moves and attacks go on the undo stack: not while the computer
    // plays that side, which never takes anything back (nor can anyone else on its turn).
    bool keeps_undo(int player_id) const;
    const std::vector<UndoEntry>& undo_stack() const { return undo_stack_; }
    bool can_undo(int player_id) const;
    std::string undo(int player_id);

private:
    // What the profile gives player 1 in a match that is not online.
    struct Player1Setup {
        std::vector<std::string> deck;  // empty: the default deck
        SkinSet skins;                  // an empty id: the type's default
        int arena = 0;
    };
    // ---- profile seam: the only two places a match reads or writes the player profile.
    Player1Setup player1_setup(bool with_deck) const;
    OrderedJson match_rewards(bool won, bool ranked);

    static int slot(int player_id) { return player_id == 2 ? 1 : 0; }
    static const std::vector<UnitPtr>& no_units();
    std::vector<UnitPtr>& units_of(int player_id) { return units_[static_cast<std::size_t>(slot(player_id))]; }
    void choose_skins(const Player1Setup& setup);
    void choose_decks(const Player1Setup& setup);
    void start_game(const MatchStart* start);
    void on_frame(double dt);
    bool auto_move(int player_id);
    inline void remove_units(const std::vector<UnitPtr>& dead);  // inline: game_manager.cpp alone calls it
    // True when a side that had units has none left; then the match ends (end_match). Forced
    // inline: the end of a turn asks it twice and is too big for the compiler's own choice.
    [[gnu::always_inline]] bool check_match_end() {
        const bool lost1 = has_deployed_[0] && units_[0].empty();
        const bool lost2 = has_deployed_[1] && units_[1].empty();
        return (lost1 || lost2) && end_match(lost1 ? 1 : 2);
    }
    bool end_match(int loser);
    // The start of a new round, before and after its waits: the hazards strike (the units they
    // killed are added to `killed`; `hit` tells whether they hit anyone), then the round begins
    // (true when the match ended instead).
    void apply_round_hazards(bool& hit, std::vector<UnitPtr>& killed);
    inline bool begin_round();  // the inline steps: defined and called in game_manager.cpp alone
    inline void begin_turn_of_player2();
    // The steps of an end of turn, shared by end_turn and its instant form end_turn_now: the
    // owed move and the announcement (false: this end does not go on); after the attacks, the
    // dead removed and the next player's turn or the new round's hazards (false: the match
    // ended or was left); then the new turn announced.
    struct EndOfTurn;
    inline bool open_end_of_turn(EndOfTurn& e);
    inline bool after_attacks(EndOfTurn& e);
    inline bool bury_round_dead(EndOfTurn& e);
    inline void announce_next_turn(const EndOfTurn& e);
    inline void end_turn_now();  // inline in end_turn and end_turn_detached, its callers
    Task<> end_turn_paced();
    // Adds to a unit's record and to its player's: `add` takes either (their counters share
    // their names).
    template <class Add>
    void count(const Unit& unit, Add add) {
        add(stat_unit(unit));
        if (unit.owner_id == 1 || unit.owner_id == 2) add(stats_.player(unit.owner_id));
    }
    UnitStats& add_stat_record(const Unit& unit);  // the first record of a unit
    UnitStats& find_stat_unit(const Unit& unit);   // stat_unit for a unit without its tag
    std::string move_limit_text() const;
    bool has_affordable_move(int player_id) const;  // some unit of that player can pay a move
    std::string attack_limit_text() const;
    void reset_stats();
    // The piece skin a new statistics record names, per player.
    const std::string& piece_skin(int player_id);

    // The rule services change the match through these; screens only read.
    friend class CardManager;
    friend class CombatManager;
    friend class ManaSystem;
    friend class MovementSystem;
    friend class MatchSetup;
    friend class MatchCopy;

    Services& services_;
    Scheduler& scheduler_;  // the services' own, for the inline wait
    State state_ = State::MENU;
    int current_player_ = 1;
    int round_number_ = 1;
    int winner_id_ = 0;
    BoardState board_;
    std::array<bool, 2> has_deployed_{false, false};
    std::array<bool, 2> has_drawn_before_{false, false};
    OrderedJson last_rewards_ = OrderedJson::object();
    int arena_index_ = 0;
    std::array<SkinSet, 2> player_skins_;
    double turn_time_left_ = TURN_TIME;
    std::array<double, 2> overtime_{OVERTIME_BANK, OVERTIME_BANK};
    std::vector<UnitPtr> turn_actors_;
    UnitPtr turn_mover_;
    int match_id_ = 0;
    MatchStats stats_;
    std::array<std::vector<UnitPtr>, 2> units_;
    std::vector<UndoEntry> undo_stack_;
    // Scratch of move_required and auto_move, kept to skip building one each time.
    mutable ReachMap reach_scratch_;
    // Storage kept for every end of turn: the units that died, the hazards' report.
    std::vector<UnitPtr> killed_scratch_;
    bool killed_scratch_lent_ = false;
    HazardReport hazard_report_;
    bool hazard_report_lent_ = false;
    bool ending_ = false;
    bool quiet_ = false;            // the automatic move of an end of turn is no action of its own
    bool timed_out_ = false;        // this turn's time already ran out (acted on once)
    std::size_t last_stat_ = 0;     // index of the statistics record used last (checked before use)
    std::uint64_t stats_book_ = 0;  // see Unit::stats_book
    Rng cosmetic_rng_;              // skins picked for the computer; not part of the match's randomness
    ScopedConnection frame_conn_;
    ScopedConnection card_played_conn_;
    ScopedConnection unit_died_conn_;
    ScopedTimer first_turn_timer_;
    Lifetime lifetime_;  // last: pending waits go first
};

const char* to_string(GameManager::State s);

}  // namespace zatra
