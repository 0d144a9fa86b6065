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
#include "engine/json_util.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "rules/match_stats.hpp"
#include "rules/text_color.hpp"
#include "rules/undo_entry.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

class Services;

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

    // ---- settings, written before a match starts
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

    // ---- match state (read it; change it only through the operations)
    State state = State::MENU;
    int current_player = 1;
    int round_number = 1;
    int winner_id = 0;
    BoardState board;
    std::array<bool, 2> has_deployed{false, false};
    std::array<bool, 2> has_drawn_before{false, false};
    OrderedJson last_rewards = OrderedJson::object();
    int arena_index = 0;
    std::array<std::map<std::string, std::string>, 2> player_skins;
    double turn_time_left = TURN_TIME;
    std::array<double, 2> overtime{OVERTIME_BANK, OVERTIME_BANK};
    std::vector<UnitPtr> turn_actors;
    UnitPtr turn_mover;
    int match_id = 0;
    MatchStats stats;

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

    // ---- match flow
    void start_game();
    Task<> end_turn();
    void abandon();
    // Suspends the caller for seconds x anim_speed; at once when that is 0 or less. Without an
    // owner the wait belongs to this service and goes with it.
    WaitAwaiter wait(double seconds, Lifetime* owner = nullptr);
    void notify_changed() { changed.emit(); }

    bool is_turn_state() const { return state == State::PLAYER_TURN || state == State::ENEMY_TURN; }
    bool is_turn_of(int player_id) const { return is_turn_state() && current_player == player_id && !ending_; }
    bool is_busy() const { return ending_; }
    bool is_human(int player_id) const { return player_id == 1 || !vs_ai; }
    int local_player() const { return online ? net_local_player : 1; }

    const std::vector<UnitPtr>& get_units(int player_id) const {
        if (player_id != 1 && player_id != 2) return no_units();
        return units_[static_cast<std::size_t>(slot(player_id))];
    }
    std::vector<UnitPtr> all_units() const;
    UnitPtr find_unit(int uid) const;
    std::string skin(int player_id, const std::string& type) const;

    UnitPtr spawn_unit(int player_id, std::shared_ptr<const CharacterData> data, Tile tile, CardPtr card = nullptr);
    UnitPtr spawn_unit(int player_id, const CharacterData& data, Tile tile, CardPtr card = nullptr);

    std::string check_can_move(const Unit& unit) const;
    std::string check_can_attack(const Unit& unit) const;
    std::string check_can_act_with(const Unit& unit) const;
    void mark_acted(const UnitPtr& unit, bool moved = false);
    int attacker_limit() const;
    std::string move_required_error(int player_id) const;
    // The same test without building the message.
    bool move_required(int player_id) const;

    // ---- statistics and MVP
    UnitStats& stat_unit(const Unit& unit);
    void add_stat(const Unit& unit, StatKey key, int amount);
    void add_stat(const Unit& unit, const std::string& key, int amount);
    static double mvp_score(const UnitStats& record);
    UnitStats mvp() const;

    // ---- undo
    ActorsSnapshot actors_snapshot() const;
    void push_undo(UndoEntry entry);
    const std::vector<UndoEntry>& undo_stack() const { return undo_stack_; }
    bool can_undo(int player_id) const;
    std::string undo(int player_id);

private:
    // What the profile gives player 1 in a match that is not online.
    struct Player1Setup {
        std::vector<std::string> deck;  // empty: the default deck
        std::map<std::string, std::string> skins;
        int arena = 0;
    };
    // ---- profile seam: the only two places a match reads or writes the player profile.
    Player1Setup player1_setup() const;
    OrderedJson match_rewards(bool won, bool ranked);

    static int slot(int player_id) { return player_id == 2 ? 1 : 0; }
    static const std::vector<UnitPtr>& no_units();
    std::vector<UnitPtr>& units_of(int player_id) { return units_[static_cast<std::size_t>(slot(player_id))]; }
    void choose_skins(const Player1Setup& setup);
    void choose_decks(const Player1Setup& setup);
    void on_frame(double dt);
    bool auto_move(int player_id);
    void remove_units(const std::vector<UnitPtr>& dead);
    bool check_match_end();
    // The start of a new round, before and after its waits: the hazards strike (the units they
    // killed are returned; `hit` tells whether they hit anyone), then the round begins (true
    // when the match ended instead).
    std::vector<UnitPtr> apply_round_hazards(bool& hit);
    bool begin_round();
    void begin_turn_of_player2();
    UnitStats& add_stat_record(const Unit& unit);  // the first record of a unit

    Services& services_;
    std::array<std::vector<UnitPtr>, 2> units_;
    std::vector<UndoEntry> undo_stack_;
    bool ending_ = false;
    bool timed_out_ = false;     // this turn's time already ran out (acted on once)
    std::size_t last_stat_ = 0;  // index of the statistics record used last (checked before use)
    Rng cosmetic_rng_;           // skins picked for the computer; not part of the match's randomness
    ScopedConnection frame_conn_;
    ScopedConnection card_played_conn_;
    ScopedConnection unit_died_conn_;
    ScopedTimer first_turn_timer_;
    Lifetime lifetime_;  // last: pending waits go first
};

const char* to_string(GameManager::State s);

}  // namespace zatra
