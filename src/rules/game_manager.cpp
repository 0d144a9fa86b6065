#include "rules/game_manager.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/skins.hpp"
#include "progression/player_profile.hpp"
#include "rules/ai_controller.hpp"
#include "rules/card_manager.hpp"
#include "rules/combat_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/movement_system.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>

namespace zatra {

namespace {

const std::vector<UnitPtr> kNoUnits;

// A configuration part keyed by player id ("1", "2"); null when missing.
Json config_part(const Json& config, const char* key, int player_id) {
    const Json part = json_object(config, key);
    const std::string k = std::to_string(player_id);
    return part.contains(k) ? part[k] : Json();
}

std::vector<std::string> id_list(const Json& v) {
    std::vector<std::string> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace

const char* to_string(GameManager::State s) {
    switch (s) {
        case GameManager::State::MENU: return "MENU";
        case GameManager::State::STARTING_GAME: return "STARTING_GAME";
        case GameManager::State::PLAYER_TURN: return "PLAYER_TURN";
        case GameManager::State::ENEMY_TURN: return "ENEMY_TURN";
        case GameManager::State::RESOLVING_COMBAT: return "RESOLVING_COMBAT";
        case GameManager::State::GAME_OVER: return "GAME_OVER";
    }
    return "?";
}

GameManager::GameManager(Services& services)
    : services_(services), scheduler_(services.scheduler), cosmetic_rng_(Rng::from_entropy()) {
    frame_conn_ = services_.scheduler.frame.connect([this](double dt) { on_frame(dt); });
    for (auto& set : player_skins_)
        for (std::size_t t = 0; t < set.size(); ++t) set[t] = Skins::DEFAULTS[t];
}

GameManager::~GameManager() = default;

// ---------------------------------------------------------------- queries

const std::vector<UnitPtr>& GameManager::no_units() { return kNoUnits; }

std::vector<UnitPtr> GameManager::all_units() const {
    std::vector<UnitPtr> out = units_[0];
    out.insert(out.end(), units_[1].begin(), units_[1].end());
    return out;
}

UnitPtr GameManager::find_unit(int uid) const {
    for (const auto& list : units_)
        for (const auto& u : list)
            if (u->uid == uid) return u;
    return nullptr;
}

std::string GameManager::skin(int player_id, const std::string& type) const {
    const int t = Skins::type_index(type);
    if (t < 0) return {};
    if (player_id == 1 || player_id == 2) {
        const std::string& id = player_skins_[static_cast<std::size_t>(slot(player_id))][static_cast<std::size_t>(t)];
        if (!id.empty()) return id;
    }
    return Skins::DEFAULTS[static_cast<std::size_t>(t)];
}

void GameManager::announce_action(const char* kind, int player_id) {
    action_taken.emit(Json{{"t", kind}, {"pid", player_id}});
}

void GameManager::announce_action(const char* kind, int player_id, Tile from, Tile to) {
    action_taken.emit(Json{
        {"t", kind}, {"pid", player_id}, {"from", Json::array({from.x, from.y})}, {"to", Json::array({to.x, to.y})}});
}

// ---------------------------------------------------------------- units

UnitPtr GameManager::spawn_unit(int player_id, std::shared_ptr<const CharacterData> data, Tile tile, CardPtr card) {
    // Card play checks all of this first; refusing here keeps the board_ and the lists in step
    // should any other caller get it wrong.
    if ((player_id != 1 && player_id != 2) || !data || !BoardState::is_inside(tile) || board_.is_blocked(tile))
        return nullptr;
    auto unit = Unit::make(std::move(data), player_id, tile);
    unit->card = std::move(card);
    board_.place_unit(unit, tile);
    units_of(player_id).push_back(unit);
    has_deployed_[static_cast<std::size_t>(slot(player_id))] = true;
    // A new unit has a new id, so it has no record yet.
    add_stat_record(*unit);
    unit->stats_book = stats_book_;
    unit->stats_slot = last_stat_;
    stats_.player(player_id).deployed += 1;
    if (!unit_spawned.empty()) unit_spawned.emit(unit);
    return unit;
}

UnitPtr GameManager::spawn_unit(int player_id, const CharacterData& data, Tile tile, CardPtr card) {
    return spawn_unit(player_id, std::make_shared<const CharacterData>(data), tile, std::move(card));
}

// ---------------------------------------------------------------- per-turn limits

int GameManager::attacker_limit() const {
    return 1 + services_.card_manager.extra_attackers(current_player_) + sim_extra_actors;
}

std::string GameManager::move_limit_text() const {
    return services_.loc.tf("Só podes fazer 1 movimento por turno (já moveste: %s).",
                            "Only 1 move per turn (you moved: %s).", turn_mover_->display_name(services_.loc).c_str());
}

std::string GameManager::attack_limit_text() const {
    return services_.loc.tf("Só podes fazer 1 ataque por turno (já atacaste com: %s).",
                            "Only 1 attack per turn (you attacked with: %s).",
                            turn_actors_.front()->display_name(services_.loc).c_str());
}

std::string GameManager::move_required_error(int player_id) const {
    if (!move_required(player_id)) return {};
    return services_.loc.t("Tens de mover um Tactician antes de terminar o turno.",
                           "You must move a Tactician before ending your turn.");
}

bool GameManager::has_affordable_move(int player_id) const {
    const int coins = services_.mana_system.get_mana(player_id);
    ReachMap& reach = reach_scratch_;
    for (const auto& u : get_units(player_id)) {
        // Every move takes a step at least, and at a multiplier of 0 or more no longer move costs
        // less: a unit on the board can pay a move when it can pay one step and reaches a tile
        // (every ray it reaches along starts one step away).
        if (u->movement_cost_multiplier >= 0 && BoardState::is_inside(u->pos)) {
            if (MovementSystem::get_move_cost(*u, 1) <= coins && MovementSystem::reach_bits(*u, board_) != 0)
                return true;
            continue;
        }
        MovementSystem::get_reachable_tiles(*u, board_, reach);
        for (const auto& e : reach)
            if (MovementSystem::get_move_cost(*u, e.steps) <= coins) return true;
    }
    return false;
}

bool GameManager::auto_move(int player_id) {
    const int coins = services_.mana_system.get_mana(player_id);
    // The queue as it stands (nothing changes it until the move below).
    const auto& queued = services_.combat_manager.queued();
    const UnitPtr* best_unit = nullptr;
    Tile best_tile;
    int best_key = std::numeric_limits<int>::max();
    ReachMap& reach = reach_scratch_;
    for (const auto& u : get_units(player_id)) {
        // At a multiplier of 0 or more no move of a unit costs less than one step: a unit that
        // cannot pay that, or beat the best key so far with it, is not looked at.
        const bool one_step_least = u->movement_cost_multiplier >= 0;
        const int least = MovementSystem::get_move_cost(*u, 1);
        if (one_step_least && (least > coins || least >= best_key)) continue;
        MovementSystem::get_reachable_tiles(*u, board_, reach);
        for (const auto& e : reach) {
            const int cost = MovementSystem::get_move_cost(*u, e.steps);
            if (cost > coins) continue;
            int key = cost;
            for (const auto& rec : queued)
                if (rec.attacker == u && u->owner_id == player_id &&
                    BoardState::chebyshev(e.tile, services_.combat_manager.target_pos(rec)) > u->data->attack_range)
                    key += 100;
            if (key < best_key) {
                best_key = key;
                best_unit = &u;
                best_tile = e.tile;
                if (one_step_least && key == least) break;  // none of this unit's can beat it
            }
        }
    }
    if (!best_unit) return false;
    // A copy: the move's events may change the list the pointer is in.
    const UnitPtr unit = *best_unit;
    return services_.movement_system.try_move(unit, best_tile).empty();
}

// ---------------------------------------------------------------- match start

GameManager::Player1Setup GameManager::player1_setup(bool with_deck) const {
    const PlayerProfile& p = services_.player_profile;
    Player1Setup out;
    if (with_deck) out.deck = p.deck();
    // What equipped() gives for each type, in one pass over the profile's list.
    for (const auto& [type, id] : p.equipped_skins()) {
        const int t = Skins::type_index(type);
        if (t >= 0 && !id.empty()) out.skins[static_cast<std::size_t>(t)] = id;
    }
    out.arena = Arenas::index_for(p.trophies());
    return out;
}

OrderedJson GameManager::match_rewards(bool won, bool ranked) {
    return services_.player_profile.record_match_result(won, ranked).to_json();
}

namespace {

// Most matches choose the skins the last one did: the text is written only when it changes.
void set_if_changed(std::string& s, std::string_view v) {
    if (s != v) s.assign(v);
}

}  // namespace

void GameManager::choose_skins(const Player1Setup& setup) {
    const bool from_config = online && !match_config.empty();
    for (std::size_t t = 0; t < Skins::TYPES.size(); ++t) {
        const char* type = Skins::TYPES[t];
        const char* def = Skins::DEFAULTS[t];
        if (from_config) {
            for (int pid = 1; pid <= 2; ++pid) {
                const Json side = config_part(match_config, "skins", pid);
                std::string id = side.is_object() ? json_string(side, type, def) : def;
                if (!Skins::exists(type, id)) id = def;
                player_skins_[static_cast<std::size_t>(slot(pid))][t] = id;
            }
            continue;
        }
        const std::string& chosen = setup.skins[t];
        std::string& p1 = player_skins_[0][t];
        set_if_changed(p1, chosen.empty() ? std::string_view(def) : std::string_view(chosen));
        if (vs_ai) {
            std::vector<const std::string*> choices;
            for (const auto& info : Skins::list(type))
                if (info.id != def && info.id != p1) choices.push_back(&info.id);
            if (!choices.empty()) {
                player_skins_[1][t] = *choices[static_cast<std::size_t>(
                    cosmetic_rng_.randi_range(0, static_cast<std::int64_t>(choices.size()) - 1))];
                continue;
            }
        }
        set_if_changed(player_skins_[1][t], def);
    }
}

void GameManager::choose_decks(const Player1Setup& setup) {
    auto& cards = services_.card_manager;
    if (online && !match_config.empty()) {
        const long long seed = static_cast<long long>(json_int(match_config, "seed", -1));
        cards.reset(id_list(config_part(match_config, "decks", 1)), id_list(config_part(match_config, "decks", 2)),
                    seed < 0 ? 0 : seed);
    } else if (forced_decks.size() == 2) {
        cards.reset(forced_decks[0], forced_decks[1], forced_seed);
    } else if (vs_ai) {
        cards.reset(setup.deck, CardManager::random_deck());
    } else {
        cards.reset(setup.deck, {});
    }
}

void GameManager::start_game() { start_game(nullptr); }

void GameManager::start_game(const MatchStart& start) { start_game(&start); }

void GameManager::start_game(const MatchStart* start) {
    if (!card_played_conn_.connected()) {
        card_played_conn_ = card_played.connect([this](int pid, const CardPtr&) {
            if (pid == 1 || pid == 2) stats_.player(pid).cards += 1;
            undo_stack_.clear();
        });
        unit_died_conn_ = unit_died.connect([this](const UnitPtr& u) {
            if (!u) return;
            // The unit's own tag finds its record without a search, when it is of this match.
            const bool tagged = u->stats_book == stats_book_ && u->stats_slot < stats_.units.size() &&
                                stats_.units[u->stats_slot].uid == u->uid;
            if (auto* rec = tagged ? &stats_.units[u->stats_slot] : stats_.find(u->uid)) rec->alive = false;
            if (u->owner_id == 1 || u->owner_id == 2) stats_.player(u->owner_id).lost += 1;
        });
    }

    match_id_ += 1;
    state_ = State::STARTING_GAME;
    round_number_ = 1;
    winner_id_ = 0;
    current_player_ = 1;
    // An empty board over the old one's storage, without building and moving a whole board.
    static const BoardState empty_board;
    board_.assign_without_units(empty_board);
    for (auto& l : units_) l.clear();
    has_deployed_ = {false, false};
    has_drawn_before_ = {false, false};
    // Usually still the empty object the last match started with: not made again.
    if (!last_rewards_.is_object() || !last_rewards_.empty()) last_rewards_ = OrderedJson::object();
    turn_mover_.reset();
    turn_actors_.clear();
    undo_stack_.clear();
    reset_stats();
    ending_ = false;
    timed_out_ = false;
    overtime_ = {OVERTIME_BANK, OVERTIME_BANK};
    turn_time_left_ = TURN_TIME;

    // The profile is read once, for the parts that are not online.
    const bool from_config = online && !match_config.empty();
    // Decks given by the caller leave the profile's deck unread.
    const Player1Setup setup = from_config ? Player1Setup{} : player1_setup(start == nullptr);
    choose_skins(setup);
    arena_index_ =
        from_config
            ? static_cast<int>(std::clamp<std::int64_t>(json_int(match_config, "arena", 0), 0, Arenas::count() - 1))
            : setup.arena;

    services_.mana_system.reset();
    services_.combat_manager.reset();
    if (start)
        services_.card_manager.deal(start->decks, start->hands, start->seed, start->shuffle, start->deck_places);
    else
        choose_decks(setup);

    services_.mana_system.add_for_round(1, 1);
    state_ = State::PLAYER_TURN;
    has_drawn_before_[0] = true;
    stats_.player(1).turns += 1;
    services_.card_manager.reset_turn_flags(1);
    services_.card_manager.reset_turn_flags(2);
    if (!changed.empty()) changed.emit();

    const int id = match_id_;
    first_turn_timer_.start(services_.scheduler, 0.0, [this, id] {
        if (match_id_ == id && is_turn_state()) turn_started.emit(current_player_);
    });
}

void GameManager::abandon() {
    match_id_ += 1;
    ending_ = false;
    state_ = State::MENU;
    timer_enabled = false;
    first_turn_timer_.stop();
    services_.combat_manager.reset();
}

// ---------------------------------------------------------------- turn timer

void GameManager::on_frame(double dt) {
    if (!timer_enabled || timer_paused || !is_turn_state() || ending_ || dt <= 0) return;
    double rest = dt;
    if (turn_time_left_ > 0) {
        const double used = std::min(turn_time_left_, rest);
        turn_time_left_ -= used;
        rest -= used;
    }
    // The part of the frame after the turn's own time runs on the bank, so the timer keeps the
    // same account at any frame rate.
    auto& bank = overtime_[static_cast<std::size_t>(slot(current_player_))];
    if (turn_time_left_ <= 0 && rest > 0) bank = std::max(0.0, bank - rest);
    if (turn_time_left_ > 0 || bank > 0 || timed_out_) return;

    timed_out_ = true;
    if (!online) {
        // Runs on by itself; the sequence guards itself with the match id.
        end_turn_detached();
    } else if (local_player() == 1) {
        // Only the hosting device decides; the network service turns this into an "end" action.
        turn_timed_out.emit(current_player_);
    }
}

// ---------------------------------------------------------------- end of turn

// The steps of an end of turn below go inline into its two forms (end_turn_now and
// end_turn_paced): they run every turn, and a call of their own costs about as much as the
// little work most of them do.

// Inline in the end of a turn, which takes the dead off in one or two places every turn.
[[gnu::always_inline]] inline void GameManager::remove_units(const std::vector<UnitPtr>& dead) {
    bool any = false;
    for (const auto& u : dead) {
        if (!u) continue;
        auto& list = units_of(u->owner_id);
        auto it = std::find(list.begin(), list.end(), u);
        if (it == list.end()) continue;
        list.erase(it);
        services_.card_manager.remove_dead_unit_from_played(u);
        any = true;
    }
    if (any) changed.emit();
}

bool GameManager::end_match(int loser) {
    winner_id_ = 3 - loser;
    state_ = State::GAME_OVER;
    ending_ = false;
    const int guard = match_id_;
    OrderedJson rewards = OrderedJson::object();
    if (online)
        rewards = match_rewards(winner_id_ == local_player(), json_bool(match_config, "ranked", false));
    else if (vs_ai)
        rewards = match_rewards(winner_id_ == 1, false);
    last_rewards_ = rewards;
    // A subscriber of the profile's save may have left the match meanwhile.
    if (match_id_ != guard) return true;
    if (!changed.empty()) changed.emit();
    if (match_id_ != guard) return true;
    game_over.emit(winner_id_, rewards);
    return true;
}

[[gnu::always_inline]] inline void GameManager::begin_turn_of_player2() {
    state_ = State::ENEMY_TURN;
    current_player_ = 2;
    services_.mana_system.add_for_round(2, round_number_);
    if (has_drawn_before_[1])
        services_.card_manager.draw_into_hand(2);
    else
        has_drawn_before_[1] = true;
    services_.card_manager.reset_turn_flags(2);
}

void GameManager::apply_round_hazards(bool& hit, std::vector<UnitPtr>& killed) {
    // The kept report is lent out for this round (a subscriber that ends a round meanwhile
    // makes its own) and comes back emptied of units, however this ends.
    struct Lent {
        HazardReport& report;
        bool* lent;
        ~Lent() {
            report.triggers.clear();  // lets go of the units
            if (lent) *lent = false;
        }
    };
    // Nothing to age, count down or set off (the board's blocked tiles are its units' alone).
    if (board_.bombs.empty() && board_.mines.empty() &&
        board_.blocked_mask() == (board_.units_mask(1) | board_.units_mask(2))) {
        if (!hazards_changed.empty()) hazards_changed.emit();
        hit = false;
        return;
    }
    HazardReport spare;
    const bool lend = !hazard_report_lent_;
    const Lent lent{lend ? hazard_report_ : spare, lend ? &hazard_report_lent_ : nullptr};
    if (lend) hazard_report_lent_ = true;
    HazardReport& report = lent.report;
    board_.tick_hazards(report);
    for (const Tile& p : report.explosions) bomb_exploded.emit(p);
    for (const Tile& p : report.mines) mine_triggered.emit(p);
    if (!hazards_changed.empty()) hazards_changed.emit();

    for (const auto& trig : report.triggers) {
        const UnitPtr& u = trig.unit;
        if (!u || u->is_dead()) continue;
        const DamageResult r = u->take_damage(trig.damage, false);
        const bool enemy_hazard = (trig.owner == 1 || trig.owner == 2) && trig.owner != u->owner_id;
        if (enemy_hazard) {
            auto& ps = stats_.player(trig.owner);
            ps.damage += r.dealt;
            ps.hazard_damage += r.dealt;
            if (u->is_dead()) ps.kills += 1;
        }
        stat_unit(*u).damage_taken += r.dealt;
        if (!unit_damaged.empty()) unit_damaged.emit(u, r.dealt);
        if (r.healed > 0) unit_healed.emit(u, r.healed);
        if (u->is_dead() && std::find(killed.begin(), killed.end(), u) == killed.end()) killed.push_back(u);
    }
    hit = !report.triggers.empty();
    if (hit) changed.emit();
}

[[gnu::always_inline]] inline bool GameManager::begin_round() {
    for (const auto& list : units_)
        for (const auto& u : list) u->tick_round();
    if (check_match_end()) return true;

    round_number_ += 1;
    services_.mana_system.add_for_round(1, round_number_);
    state_ = State::PLAYER_TURN;
    current_player_ = 1;
    services_.card_manager.draw_into_hand(1);
    services_.card_manager.reset_turn_flags(1);
    round_started.emit(round_number_);
    return false;
}

// What one end of turn carries from step to step.
struct GameManager::EndOfTurn {
    int finished = 0;  // the player whose turn ends
    int guard = 0;     // the match it belongs to
    bool hit = false;  // the round's hazards hit somebody
    // The kept list of the dead, lent to this end of turn unless another one holds it (one that
    // a subscriber starts meanwhile uses a list of its own); it goes back emptied, however the
    // end ends.
    bool* lent;
    std::vector<UnitPtr> own;
    std::vector<UnitPtr>& killed;
    EndOfTurn(std::vector<UnitPtr>& kept, bool& kept_lent)
        : lent(kept_lent ? nullptr : &kept_lent), killed(lent ? kept : own) {
        if (lent) *lent = true;
    }
    ~EndOfTurn() {
        killed.clear();
        if (lent) *lent = false;
    }
    EndOfTurn(const EndOfTurn&) = delete;
    EndOfTurn& operator=(const EndOfTurn&) = delete;
};

[[gnu::always_inline]] inline bool GameManager::open_end_of_turn(EndOfTurn& e) {
    if (!is_turn_state() || ending_) return false;
    if (move_required(current_player_)) {
        const int guard = match_id_;
        const int player = current_player_;
        quiet_ = true;
        auto_move(current_player_);
        quiet_ = false;
        // A subscriber of the move's events may have ended this turn or left the match already.
        if (match_id_ != guard || current_player_ != player || !is_turn_state() || ending_) return false;
    }

    ending_ = true;
    e.finished = current_player_;
    e.guard = match_id_;
    if (announces_actions()) announce_action("end", e.finished);
    if (match_id_ != e.guard) return false;

    state_ = State::RESOLVING_COMBAT;
    if (!changed.empty()) changed.emit();
    return true;
}

[[gnu::always_inline]] inline bool GameManager::after_attacks(EndOfTurn& e) {
    // Only taking units off can leave a side without any.
    if (!e.killed.empty()) {
        remove_units(e.killed);
        e.killed.clear();
        if (check_match_end()) return false;
    }

    for (const auto& u : get_units(e.finished)) u->end_own_turn();

    if (e.finished == 1)
        begin_turn_of_player2();
    else
        apply_round_hazards(e.hit, e.killed);  // a new round: the hazards strike first
    return true;
}

[[gnu::always_inline]] inline bool GameManager::bury_round_dead(EndOfTurn& e) {
    for (const auto& u : e.killed) {
        board_.clear_unit(u);
        unit_died.emit(u);
    }
    return !e.killed.empty();
}

[[gnu::always_inline]] inline void GameManager::announce_next_turn(const EndOfTurn& e) {
    turn_time_left_ = TURN_TIME;
    timed_out_ = false;
    turn_mover_.reset();
    turn_actors_.clear();
    undo_stack_.clear();
    stats_.player(current_player_).turns += 1;
    ending_ = false;
    if (!changed.empty()) changed.emit();
    if (match_id_ != e.guard) return;
    turn_started.emit(current_player_);
}

// One coroutine for the whole end of a turn, the start of a new round included: the
// sequence runs every turn, and each nested task would cost a frame of its own.
Task<> GameManager::end_turn_paced() {
    EndOfTurn e(killed_scratch_, killed_scratch_lent_);
    if (!open_end_of_turn(e)) co_return;
    // An empty queue resolves to nothing, without a wait or an event.
    if (!services_.combat_manager.queued().empty()) {
        co_await services_.combat_manager.resolve_queued_attacks(e.killed);
        if (match_id_ != e.guard) co_return;
    }
    if (!after_attacks(e)) co_return;
    if (e.finished != 1) {
        // The new round: its hazards struck; their victims go, then player 1's turn begins.
        if (e.hit) {
            co_await wait(HAZARD_WAIT);
            if (match_id_ != e.guard) co_return;
        }
        if (bury_round_dead(e)) {
            co_await wait(DEATH_WAIT);
            if (match_id_ != e.guard) co_return;
            remove_units(e.killed);
            e.killed.clear();
        }
        if (begin_round() || match_id_ != e.guard) co_return;
    }
    announce_next_turn(e);
}

// end_turn_paced step for step, each wait passing at once: the same events in the same order,
// without a coroutine frame for the sequence or its attacks.
[[gnu::always_inline]] inline void GameManager::end_turn_now() {
    EndOfTurn e(killed_scratch_, killed_scratch_lent_);
    if (!open_end_of_turn(e)) return;
    if (!services_.combat_manager.queued().empty()) {
        services_.combat_manager.resolve_queued_attacks_now(e.killed);
        if (match_id_ != e.guard) return;
    }
    if (!after_attacks(e)) return;
    if (e.finished != 1) {
        if (e.hit && match_id_ != e.guard) return;
        if (bury_round_dead(e)) {
            if (match_id_ != e.guard) return;
            remove_units(e.killed);
            e.killed.clear();
        }
        if (begin_round() || match_id_ != e.guard) return;
    }
    announce_next_turn(e);
}

namespace {
Task<> finished_task() { co_return; }
}  // namespace

Task<> GameManager::end_turn() {
    // Whether the waits pass at once is read as the end begins (headless play sets it once).
    if (!instant_waits()) return end_turn_paced();
    end_turn_now();
    return finished_task();
}

void GameManager::end_turn_detached() {
    if (instant_waits())
        end_turn_now();
    else
        static_cast<void>(end_turn_paced());  // runs on by itself, guarded by the match id
}

// ---------------------------------------------------------------- statistics

UnitStats& GameManager::find_stat_unit(const Unit& unit) {
    // The same unit usually counts several things in a row (steps and coins, damage and kills).
    if (last_stat_ < stats_.units.size() && stats_.units[last_stat_].uid == unit.uid) {
        unit.stats_book = stats_book_;
        unit.stats_slot = last_stat_;
        return stats_.units[last_stat_];
    }
    if (auto* rec = stats_.find(unit.uid)) {
        last_stat_ = static_cast<std::size_t>(rec - stats_.units.data());
        unit.stats_book = stats_book_;
        unit.stats_slot = last_stat_;
        return *rec;
    }
    UnitStats& rec = add_stat_record(unit);
    unit.stats_book = stats_book_;
    unit.stats_slot = last_stat_;
    return rec;
}

const std::string& GameManager::piece_skin(int player_id) {
    static const std::size_t piece = static_cast<std::size_t>(Skins::type_index(Skins::TYPE_PIECE));
    static const std::string fallback = Skins::DEFAULTS[piece];
    if (player_id == 1 || player_id == 2) {
        const std::string& id = player_skins_[static_cast<std::size_t>(slot(player_id))][piece];
        if (!id.empty()) return id;
    }
    return fallback;
}

void GameManager::reset_stats() {
    // A book id no other match of any rule set in this run has used, so that a tag a unit
    // carries from elsewhere never matches.
    static std::atomic<std::uint64_t> books{0};
    stats_.clear();
    last_stat_ = 0;
    stats_book_ = books.fetch_add(1, std::memory_order_relaxed) + 1;
}

UnitStats& GameManager::add_stat_record(const Unit& unit) {
    const std::string& skin = piece_skin(unit.owner_id);
    UnitStats& rec = stats_.units.emplace_back();
    rec.uid = unit.uid;
    if (unit.data) rec.id = unit.data->id;
    rec.owner = unit.owner_id;
    rec.skin = skin;
    last_stat_ = stats_.units.size() - 1;
    return rec;
}

void GameManager::add_stat(const Unit& unit, const std::string& key, int amount) {
    StatKey k;
    if (parse_stat_key(key, k)) add_stat(unit, k, amount);
}

double GameManager::mvp_score(const UnitStats& r) {
    return 3.0 * r.damage + 6.0 * r.kills + 3.0 * r.healing + 0.4 * r.steps + 1.0 * r.attacks + (r.alive ? 3.0 : 0.0);
}

UnitStats GameManager::mvp() const {
    const UnitStats* best = nullptr;
    double best_score = 0;
    for (const auto& r : stats_.units) {
        const double s = mvp_score(r);
        if (!best || s > best_score) {
            best = &r;
            best_score = s;
        }
    }
    return best ? *best : UnitStats{};
}

// ---------------------------------------------------------------- undo

ActorsSnapshot GameManager::actors_snapshot() const { return ActorsSnapshot{turn_actors_, turn_mover_}; }

void GameManager::push_undo(UndoEntry entry) { undo_stack_.push_back(std::move(entry)); }

bool GameManager::keeps_undo(int player_id) const { return !services_.ai_controller.drives(player_id); }

UndoEntry& GameManager::begin_undo(const char* kind) {
    UndoEntry& e = undo_stack_.emplace_back();
    e.t = kind;
    e.actors_before = turn_actors_;
    e.mover_before = turn_mover_;
    return e;
}

bool GameManager::can_undo(int player_id) const { return is_turn_of(player_id) && !undo_stack_.empty(); }

std::string GameManager::undo(int player_id) {
    const Loc& loc = services_.loc;
    if (!is_turn_of(player_id)) return loc.t("Não é a tua vez.", "It's not your turn.");
    if (undo_stack_.empty()) return loc.t("Nada para desfazer.", "Nothing to undo.");
    UndoEntry entry = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    const UnitPtr& unit = entry.unit;
    if (entry.is_move()) {
        board_.move_unit(unit, entry.from);
        unit->movement_cost_discount = entry.discount;
        unit->moved_this_turn = entry.moved_before;
        add_stat(*unit, StatKey::STEPS, -entry.steps);
        add_stat(*unit, StatKey::COINS, -entry.cost);
        services_.mana_system.add_now(unit->owner_id, entry.cost);
        if (!unit_moved.empty()) unit_moved.emit(unit, entry.to, entry.from);
    } else {
        services_.combat_manager.unqueue(unit, entry.target);
        add_stat(*unit, StatKey::ATTACKS, -1);
        add_stat(*unit, StatKey::COINS, -entry.cost);
        services_.mana_system.add_now(unit->owner_id, entry.cost);
        if (entry.target) attack_unqueued.emit(unit, entry.target);
    }
    turn_actors_ = entry.actors_before;
    turn_mover_ = entry.mover_before;
    if (announces_actions()) announce_action("undo", player_id);
    undone.emit(entry);
    if (!changed.empty()) changed.emit();
    return {};
}

}  // namespace zatra
