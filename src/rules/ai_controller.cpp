#include "rules/ai_controller.hpp"

#include "core/tile_masks.hpp"
#include "data/cards/character_card.hpp"
#include "data/cards/fielder_card.hpp"
#include "data/cards/item_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "data/cards/tool_card.hpp"
#include "rules/card_manager.hpp"
#include "rules/combat_manager.hpp"
#include "rules/game_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/movement_system.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace zatra {

namespace {

int front_row(int player_id) { return player_id == 2 ? BoardState::HEIGHT - 2 : 1; }

// The Chebyshev distance, inline in the header: the plan measures it thousands of times a turn.
constexpr int dist(Tile a, Tile b) { return BoardState::chebyshev(a, b); }

// Smallest distance from t to any of `units` (other than `except`), or the no-units distance.
int nearest_distance(const std::vector<UnitPtr>& units, Tile t, const Unit* except = nullptr) {
    int best = AIController::NO_UNITS_DISTANCE;
    for (const auto& u : units) {
        if (u.get() == except) continue;
        best = std::min(best, dist(t, u->pos));
    }
    return best;
}

bool is_free(const BoardState& board, Tile t) { return BoardState::is_inside(t) && !board.is_blocked(t); }

// The card as that kind: by its exact type first (the same type_info object, cheap), then
// anything derived from it.
template <class Kind>
const Kind* as_kind(const CardBase* card) {
    if (!card) return nullptr;
    if (&typeid(*card) == &typeid(Kind)) return static_cast<const Kind*>(card);
    return dynamic_cast<const Kind*>(card);
}
template <class Kind>
const Kind* as_kind(const CardPtr& card) {
    return as_kind<Kind>(card.get());
}

}  // namespace

AIController::AIController(Services& services)
    : game_(services.game_manager), cards_(services.card_manager), combat_(services.combat_manager),
      movement_(services.movement_system), mana_(services.mana_system), rng_(Rng::from_entropy()) {
    turn_conn_ = game_.turn_started.connect([this](int player_id) { on_turn_started(player_id); });
}

void AIController::drive_players(bool player1, bool player2) { driven_ = std::array<bool, 2>{player1, player2}; }

void AIController::drive_default() { driven_.reset(); }

void AIController::set_planner(int player_id, Planner planner) {
    if (player_id == 1 || player_id == 2) planners_[static_cast<std::size_t>(player_id - 1)] = std::move(planner);
}

bool AIController::has_planner(int player_id) const {
    return (player_id == 1 || player_id == 2) && planners_[static_cast<std::size_t>(player_id - 1)] != nullptr;
}

void AIController::set_next_style(int player_id, Style style) {
    if (player_id == 1 || player_id == 2) next_style_[static_cast<std::size_t>(player_id - 1)] = style;
}

bool AIController::drives(int player_id) const {
    if (player_id != 1 && player_id != 2) return false;
    if (driven_) return (*driven_)[static_cast<std::size_t>(player_id - 1)];
    return player_id == 2 && game_.vs_ai && !game_.online;
}

void AIController::on_turn_started(int player_id) {
    if (!drives(player_id)) return;
    pending_ = Turn{player_id, game_.match_id()};
    // A turn played without pauses ends inside play_turn, and ending it announces the next
    // turn here again: that turn is only noted, and the loop below plays it once the first
    // call has returned, so a whole match never nests in one call stack.
    if (dispatching_) return;
    dispatching_ = true;
    while (pending_) {
        const Turn next = *pending_;
        pending_.reset();
        if (game_.match_id() != next.match_ref || !drives(next.player) || !game_.is_turn_of(next.player)) continue;
        // Headless play without a planner needs no coroutine: its pauses would pass at once.
        if (game_.instant_waits() && !has_planner(next.player))
            play_turn_now(next.player);
        else
            static_cast<void>(play_turn(next.player));
    }
    dispatching_ = false;
}

bool AIController::still_my_turn(const Turn& turn) const {
    return game_.match_id() == turn.match_ref && game_.is_turn_of(turn.player);
}

// Inline into the turn: a turn pauses a few times per action.
[[gnu::always_inline]] inline AIController::Pause AIController::pause(double seconds) {
    Pause p;
    if (!game_.instant_waits()) p.wait.emplace(game_.wait(seconds, &lifetime_));
    return p;
}

bool AIController::accepted(int player_id, const std::string& result) {
    if (result.empty()) return true;
    action_refused.emit(player_id, result);
    return false;
}

namespace {

// The tiles of each column, and those of rows 3 to 6 (where mines go), as bits.
constexpr std::array<std::uint64_t, BoardState::WIDTH> make_column_bits() {
    std::array<std::uint64_t, BoardState::WIDTH> c{};
    for (int i = 0; i < BoardState::TILES; ++i)
        c[static_cast<std::size_t>(i % BoardState::WIDTH)] |= std::uint64_t{1} << i;
    return c;
}
constexpr std::array<std::uint64_t, BoardState::WIDTH> kColumnBits = make_column_bits();
constexpr std::uint64_t kMineRows =
    ((std::uint64_t{1} << (7 * BoardState::WIDTH)) - 1) & ~((std::uint64_t{1} << (3 * BoardState::WIDTH)) - 1);

}  // namespace

// The tiles of a list of units, for the distance tests of the move scores: the distance table
// and the discs around them, each worked out when first read (a move search reads a few discs
// of the enemies, a deploy the table).
struct AIController::Positions {
    // Plain pairs without initialisers: only the first n are ever written or read, so the
    // array is not cleared on every construction.
    struct XY {
        int x;
        int y;
    };
    XY tiles[BoardState::TILES];
    int index[BoardState::TILES];  // the same by tile index, while on_board
    int n = 0;
    bool on_board = true;   // every tile is on the board, so the table and the discs hold
    Positions() = default;  // none: every distance is the no-units one
    explicit Positions(const std::vector<UnitPtr>& units, const Unit* except = nullptr) { add_tiles(units, except); }
    // Whether these are the tiles of that whole list, in its order.
    bool same_tiles(const std::vector<UnitPtr>& units) const {
        if (static_cast<std::size_t>(n) != units.size()) return false;
        for (int i = 0; i < n; ++i)
            if (tiles[i].x != units[static_cast<std::size_t>(i)]->pos.x ||
                tiles[i].y != units[static_cast<std::size_t>(i)]->pos.y)
                return false;
        return true;
    }
    // Starts again with the tiles of that list.
    void reset(const std::vector<UnitPtr>& units) {
        n = 0;
        on_board = true;
        table_known_ = false;
        discs_known_ = 0;
        add_tiles(units, nullptr);
    }
    void add_tiles(const std::vector<UnitPtr>& units, const Unit* except) {
        for (const auto& u : units) {
            if (u.get() == except) continue;
            if (!BoardState::is_inside(u->pos)) on_board = false;
            if (n < BoardState::TILES) {
                tiles[n] = {u->pos.x, u->pos.y};
                index[n++] = on_board ? BoardState::index(u->pos) : 0;
            }
        }
    }
    // The distance from tile index t to the nearest of them by a scan (on_board only).
    int nearest_by_scan(int t) const {
        int best = AIController::NO_UNITS_DISTANCE;
        for (int i = 0; i < n; ++i)
            best =
                std::min<int>(best, tiles::kDistance[static_cast<std::size_t>(t)][static_cast<std::size_t>(index[i])]);
        return best;
    }
    // The same for a tile of the board by index.
    int nearest_at(int i) const {
        if (n == 0) return AIController::NO_UNITS_DISTANCE;
        return on_board ? table()[static_cast<std::size_t>(i)] : nearest(BoardState::tile_at(i));
    }
    int nearest(Tile t) const {
        if (n == 0) return AIController::NO_UNITS_DISTANCE;
        if (on_board && BoardState::is_inside(t)) return table()[static_cast<std::size_t>(BoardState::index(t))];
        int best = AIController::NO_UNITS_DISTANCE;
        for (int i = 0; i < n; ++i) best = std::min(best, dist(t, Tile{tiles[i].x, tiles[i].y}));
        return best;
    }
    // The tiles within r of any of them (on_board only).
    std::uint64_t within(int r) const {
        if (r < 0) return 0;
        const auto k = static_cast<std::size_t>(std::min(r, tiles::MAX_DISTANCE));
        if (!((discs_known_ >> k) & 1U)) {
            std::uint64_t bits = 0;
            for (int i = 0; i < n; ++i) bits |= tiles::kWithin[static_cast<std::size_t>(index[i])][k];
            discs_[k] = bits;
            discs_known_ |= 1U << k;
        }
        return discs_[k];
    }

    // The distance to the nearest of them by tile index (on_board only).
    const std::array<std::uint8_t, 64>& table() const {
        if (!table_known_) {
            std::array<std::uint8_t, 64> near;  // a local, so that the loop runs in vector steps
            near.fill(0xFF);
            for (int i = 0; i < n; ++i) {
                const auto& row = tiles::kDistance[static_cast<std::size_t>(index[i])];
                for (std::size_t k = 0; k < 64; ++k) near[k] = std::min(near[k], row[k]);
            }
            near_ = near;
            table_known_ = true;
        }
        return near_;
    }

private:
    mutable std::array<std::uint8_t, 64> near_;
    mutable bool table_known_ = false;
    mutable std::array<std::uint64_t, tiles::MAX_DISTANCE + 1> discs_;
    mutable unsigned discs_known_ = 0;
};

AIController::~AIController() = default;

// Inline: every deploy and move search asks it, and the tiles are usually the same.
[[gnu::always_inline]] inline const AIController::Positions& AIController::side_positions(int player_id) const {
    const auto& units = game_.get_units(player_id);
    auto& kept = side_positions_[player_id == 2 ? 1 : 0];
    if (!kept)
        kept = std::make_unique<Positions>(units);
    else if (!kept->same_tiles(units))
        kept->reset(units);
    return *kept;
}

namespace {

// Some cards of a hand by address, without a heap allocation for any hand of usual size. The
// cards stay alive for the whole match (held by the deck's piles or the played cards), so the
// list holds no reference; a card is looked up in the hand again before it is played.
class CardList {
public:
    void clear() {
        more_.clear();
        n_ = 0;
    }
    void push_back(const CardBase* c) {
        if (n_ < FIXED)
            fixed_[n_] = c;
        else
            push_more(c);
        ++n_;
    }
    std::size_t size() const { return n_; }
    const CardBase* operator[](std::size_t i) const { return i < FIXED ? fixed_[i] : more_[i - FIXED]; }

private:
    // Out of line: a hand this big hardly ever comes, and the usual push stays small enough to inline.
    [[gnu::noinline]] void push_more(const CardBase* c) { more_.push_back(c); }
    static constexpr std::size_t FIXED = 12;
    std::array<const CardBase*, FIXED> fixed_;
    std::vector<const CardBase*> more_;
    std::size_t n_ = 0;
};

// The hand's own pointer to that card, or none when it has left the hand.
const CardPtr* in_hand(const std::vector<CardPtr>& hand, const CardBase* card) {
    for (const auto& c : hand)
        if (c.get() == card) return &c;
    return nullptr;
}

}  // namespace

// Where a turn's plan stands between two actions. Its phases, in order: deploy every tactician
// card of the hand (in hand order, while tiles are left), play the other cards (in hand order;
// cards that arrive meanwhile wait for the next turn), then attack and move.
struct AIController::TurnPlan {
    enum class Step {
        DEPLOY_BEGIN,
        DEPLOY,
        CARDS_BEGIN,
        CARDS,
        CARDS_CHECK,  // after a card was tried: only that can have ended the turn
        FIGHT,
        MOVED,  // the best move made: that unit attacks if it now can
        EXTRA_BEGIN,
        EXTRA,
        EXTRA_PAUSED,  // after an extra attack's pause: the limit may have changed
        LAST_MOVE,
        OVER,
    };
    explicit TurnPlan(const Turn& t) : turn(t) {}
    Turn turn;
    Step step = Step::DEPLOY_BEGIN;
    std::size_t i = 0;  // the card or unit the phase looks at next
    CardList cards;
    UnitPtr attacker;  // the unit that attacked first, if one could
    UnitPtr mover;     // the unit that made the best move when none could attack
    int limit = 0;     // the attacker limit, read again after each pause
};

// Inline in both drivers: played at once, the plan then lives in registers rather than memory.
template <bool Paced>
[[gnu::always_inline]] inline std::optional<double> AIController::next_action(TurnPlan& plan) {
    using Step = TurnPlan::Step;
    const Turn& turn = plan.turn;
    const int p = turn.player;
    // Each phase loops over its cards or units here and leaves the switch only once an action
    // was taken (`delay` set) or the phase is over.
    for (double delay = 0;; delay = 0) {
        switch (plan.step) {
            case Step::DEPLOY_BEGIN:
                plan.step = Step::CARDS_BEGIN;
                if (!still_my_turn(turn)) break;
                for (const auto& card : cards_.get_hand(p))
                    if (card->get_category() == CardBase::Category::TACTICIAN) plan.cards.push_back(card.get());
                plan.i = 0;
                plan.step = Step::DEPLOY;
                [[fallthrough]];
            case Step::DEPLOY:
                while (delay == 0) {
                    const std::size_t i = plan.i++;
                    // Only an action or a pause ends a turn; with no tile left nothing more deploys.
                    const std::optional<Tile> tile = i < plan.cards.size() && (i == 0 || still_my_turn(turn))
                                                         ? deploy_tile(p, *plan.cards[i])
                                                         : std::nullopt;
                    if (!tile) {
                        plan.step = Step::CARDS_BEGIN;
                        break;
                    }
                    // A copy of the hand's pointer: playing takes it out of the hand. A card no
                    // longer there is refused as not in the hand, none and itself alike.
                    const CardPtr* held = in_hand(cards_.get_hand(p), plan.cards[i]);
                    if (accepted(p, cards_.try_play_card(p, held ? CardPtr(*held) : CardPtr(), *tile)))
                        delay = ACTION_DELAY + CARD_SHOWCASE_WAIT;
                }
                break;
            case Step::CARDS_BEGIN:
                plan.step = Step::FIGHT;
                if (!still_my_turn(turn)) break;
                plan.cards.clear();
                for (const auto& card : cards_.get_hand(p))
                    if (card->get_category() != CardBase::Category::TACTICIAN) plan.cards.push_back(card.get());
                plan.i = 0;
                plan.step = Step::CARDS;
                [[fallthrough]];
            case Step::CARDS:
                while (plan.step == Step::CARDS) {
                    if (plan.i >= plan.cards.size()) {
                        plan.step = Step::FIGHT;
                        break;
                    }
                    // An earlier card of this phase may have sent it back to the pile or discarded it.
                    const CardPtr* held = in_hand(cards_.get_hand(p), plan.cards[plan.i++]);
                    if (!held) continue;
                    const Choice choice = choose_target(p, *held);
                    if (choice.kind == Choice::SKIP) continue;
                    if (accepted(p, play_choice(p, CardPtr(*held), choice))) {
                        delay = ACTION_DELAY + CARD_SHOWCASE_WAIT;
                        plan.step = Step::CARDS_CHECK;
                    } else if (!still_my_turn(turn)) {
                        plan.step = Step::FIGHT;
                    }
                }
                break;
            case Step::CARDS_CHECK:
                // After a card's pause: only that card can have ended the turn.
                plan.step = still_my_turn(turn) ? Step::CARDS : Step::FIGHT;
                break;
            case Step::FIGHT: {
                plan.cards.clear();
                plan.step = Step::OVER;
                // The attacker search first: it looks at every living unit (and draws nothing
                // without one).
                const UnitPtr* target = nullptr;
                bool living = false;
                const UnitPtr* best = still_my_turn(turn) ? best_attacker_of(p, target, &living) : nullptr;
                if (!living) break;
                if (best) plan.attacker = *best;
                if (!plan.attacker && game_.get_units(3 - p).empty()) break;
                plan.step = Step::EXTRA_BEGIN;
                if (plan.attacker) {
                    // Without noise the search for its target would find the same one, drawing nothing.
                    if (try_attack(turn, plan.attacker, noise_ > 0 ? nullptr : target)) delay = ATTACK_DELAY;
                } else if (auto proposal = best_proposal(p, nullptr)) {
                    // Nothing can attack: the best move, then that unit attacks if it now can.
                    if (accepted(p, movement_.try_move(proposal->unit, proposal->to))) {
                        plan.mover = std::move(proposal->unit);
                        plan.step = Step::MOVED;
                        delay = ACTION_DELAY;
                    }
                }
                break;
            }
            case Step::MOVED:
                plan.step = Step::EXTRA_BEGIN;
                if (still_my_turn(turn) && try_attack(turn, plan.mover)) delay = ATTACK_DELAY;
                break;
            case Step::EXTRA_BEGIN:
                // Extra attacks: every other unit within the attacker limit, in list order. By
                // index, because the list is read again after every pause.
                plan.i = 0;
                [[fallthrough]];
            case Step::EXTRA_PAUSED:
                // The limit changes only with a card: it is read again after each pause.
                plan.limit = game_.attacker_limit();
                plan.step = Step::EXTRA;
                [[fallthrough]];
            case Step::EXTRA:
                while (delay == 0) {
                    const auto& units = game_.get_units(p);
                    if (plan.i >= units.size()) {
                        plan.step = Step::LAST_MOVE;
                        break;
                    }
                    const UnitPtr& u = units[plan.i++];
                    if (u->is_dead() || combat_.has_queued_attack_for(u) || !within_attacker_limit(u, plan.limit))
                        continue;
                    // The turn is looked at before each attack: only an action or a pause ends it.
                    if (!still_my_turn(turn)) {
                        plan.step = Step::LAST_MOVE;
                        break;
                    }
                    if (queue_best_attack(turn, u, nullptr)) {
                        plan.step = Step::EXTRA_PAUSED;
                        delay = ATTACK_DELAY;
                    }
                }
                break;
            case Step::LAST_MOVE:
                // After an attack, one other unit moves if no one has yet.
                plan.step = Step::OVER;
                if (plan.attacker && still_my_turn(turn) && !game_.turn_mover() && !game_.get_units(3 - p).empty())
                    if (auto proposal = best_proposal(p, plan.attacker))
                        if (accepted(p, movement_.try_move(proposal->unit, proposal->to))) delay = ACTION_DELAY;
                break;
            case Step::OVER: return std::nullopt;
        }
        if (Paced && delay > 0) return delay;
    }
}

void AIController::take_style(std::optional<Style> style) {
    styled_ = style.has_value();
    noise_ = style ? style->noise : 0.0;
    if (style) style_rng_.seed(style->seed);
}

// One coroutine for the whole turn, pausing after each action so that the player can follow it.
Task<> AIController::play_turn(int player_id) {
    // A run left over from an abandoned match does not hold up a turn of the next one: it
    // stops at its next check because its match reference is stale.
    if (running_ && running_match_ == game_.match_id()) co_return;
    TurnPlan plan(Turn{player_id, game_.match_id()});
    const Turn& turn = plan.turn;
    running_ = true;
    running_match_ = turn.match_ref;

    co_await pause(START_DELAY);
    {
        const auto slot = static_cast<std::size_t>(player_id - 1);
        std::optional<Style> style = std::exchange(next_style_[slot], std::nullopt);
        if (!style && planners_[slot] && still_my_turn(turn)) {
            Planner planner = planners_[slot];  // the planner may be replaced while it thinks
            style = co_await planner(player_id);
        }
        take_style(style);
    }
    while (const std::optional<double> delay = next_action<true>(plan)) co_await pause(*delay);

    styled_ = false;
    noise_ = 0;
    if (running_match_ == turn.match_ref) running_ = false;
    if (!still_my_turn(turn)) co_return;
    co_await pause(END_DELAY);
    // Left to run on its own: nothing of this turn follows it.
    if (still_my_turn(turn)) game_.end_turn_detached();
}

// play_turn step for step with every pause passing at once.
void AIController::play_turn_now(int player_id) {
    if (running_ && running_match_ == game_.match_id()) return;
    TurnPlan plan(Turn{player_id, game_.match_id()});
    running_ = true;
    running_match_ = plan.turn.match_ref;
    take_style(std::exchange(next_style_[static_cast<std::size_t>(player_id - 1)], std::nullopt));
    next_action<false>(plan);
    styled_ = false;
    noise_ = 0;
    if (running_match_ == plan.turn.match_ref) running_ = false;
    if (still_my_turn(plan.turn)) game_.end_turn_detached();
}

// ---- deploy

namespace {

// 0.3 x a distance and 0.5 x a column's distance from the board's middle, as the deploy score
// works them out (the same products to the bit), read from tables in its loop.
constexpr std::array<double, tiles::MAX_DISTANCE + 1> make_three_tenths() {
    std::array<double, tiles::MAX_DISTANCE + 1> t{};
    for (int d = 0; d <= tiles::MAX_DISTANCE; ++d) t[static_cast<std::size_t>(d)] = 0.3 * d;
    return t;
}
constexpr std::array<double, tiles::MAX_DISTANCE + 1> kThreeTenths = make_three_tenths();
constexpr std::array<double, BoardState::WIDTH> make_half_from_middle() {
    std::array<double, BoardState::WIDTH> t{};
    for (int x = 0; x < BoardState::WIDTH; ++x) t[static_cast<std::size_t>(x)] = 0.5 * (x < 2.5 ? 2.5 - x : x - 2.5);
    return t;
}
constexpr std::array<double, BoardState::WIDTH> kHalfFromMiddle = make_half_from_middle();

}  // namespace

int AIController::nearest_enemy_distance(int player_id, Tile t) const {
    return nearest_distance(game_.get_units(3 - player_id), t);
}

std::optional<Tile> AIController::choose_deploy_tile(int player_id, const CardPtr& card) {
    return card ? deploy_tile(player_id, *card) : std::nullopt;
}

std::optional<Tile> AIController::deploy_tile(int player_id, const CardBase& card) {
    const auto* cc = as_kind<CharacterCard>(&card);
    if (!cc) return std::nullopt;
    const BoardState& board = game_.board();
    const int front = front_row(player_id);
    const bool no_front_preference = cc->character.attack_range >= 2 || cc->character.is_healer();
    const bool has_enemies = !game_.get_units(3 - player_id).empty();
    const Positions& enemies = side_positions(3 - player_id);

    // The legal tiles of a tactician card, in the card rules' scan order: the free tiles of
    // the player's two back rows, y from 0 up, x from 0 up (tile index order).
    const int first_row = player_id == 1 ? 0 : BoardState::HEIGHT - 2;  // as BoardState::is_deploy_row
    const std::uint64_t free = ~board.blocked_mask();
    const std::uint8_t* near = has_enemies && enemies.on_board ? enemies.table().data() : nullptr;
    int best = -1;
    double best_score = 0;
    // Without noise the draws come from a copy of the generator that the loop keeps to itself.
    const auto scan = [&](Rng& rng, auto noisy) {
        for (int y = first_row; y < first_row + 2; ++y) {
            // The front row's 2 (taken back for ranged units and Healers: 2 - 2 is exactly 0).
            const double row_score = y == front && !no_front_preference ? 2.0 : 0.0;
            const std::uint64_t row = ((std::uint64_t{1} << BoardState::WIDTH) - 1) << (y * BoardState::WIDTH);
            for (std::uint64_t bits = row & free; bits; bits &= bits - 1) {
                const int i = std::countr_zero(bits);
                double score = row_score;
                if (!has_enemies)
                    score -= kHalfFromMiddle[static_cast<std::size_t>(i - y * BoardState::WIDTH)];
                else if (near)
                    score -= kThreeTenths[near[i]];
                else
                    score -= 0.3 * enemies.nearest_at(i);
                score += rng.randf() * 0.4;
                if constexpr (noisy) score += jitter(4.0);
                if (best < 0 || score > best_score) {
                    best = i;
                    best_score = score;
                }
            }
        }
    };
    if (noise_ > 0) {
        scan(style_rng_, std::true_type{});
    } else {
        Rng rng = turn_rng();
        scan(rng, std::false_type{});
        turn_rng() = rng;
    }
    if (best < 0) return std::nullopt;
    return BoardState::tile_at(best);
}

// ---- other cards

std::string AIController::play_choice(int player_id, const CardPtr& card, const Choice& choice) {
    switch (choice.kind) {
        case Choice::SKIP: break;
        case Choice::PLAY: return cards_.try_play_card(player_id, card);
        case Choice::UNIT: return cards_.try_play_card(player_id, card, choice.unit);
        case Choice::TILE: return cards_.try_play_card(player_id, card, choice.tile);
    }
    return {};
}

std::optional<Tile> AIController::choose_fielder_tile(int player_id, const CardPtr& card) {
    const auto* fc = as_kind<FielderCard>(card);
    if (!fc) return std::nullopt;
    const BoardState& board = game_.board();
    const auto& own = game_.get_units(player_id);
    const auto& enemies = game_.get_units(3 - player_id);

    switch (fc->effect) {
        case FielderEffect::PLACE_TIMED_BOMB: {
            // Units within distance 1 of each tile, counted from the units' side; only tiles
            // next to an enemy can score above 0.
            std::array<int, BoardState::TILES> near{};
            std::uint64_t beside_enemy = 0;
            auto count = [&](const std::vector<UnitPtr>& units, int weight) {
                for (const auto& u : units) {
                    if (BoardState::is_inside(u->pos)) {
                        // On the board those tiles are the unit's disc of radius 1 (of its own
                        // side's, only those next to an enemy are ever read: the enemies come first).
                        const std::uint64_t disc = tiles::within(BoardState::index(u->pos), 1);
                        for (std::uint64_t bits = weight > 0 ? disc : disc & beside_enemy; bits; bits &= bits - 1)
                            near[static_cast<std::size_t>(std::countr_zero(bits))] += weight;
                        if (weight > 0) beside_enemy |= disc;
                        continue;
                    }
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const Tile t{u->pos.x + dx, u->pos.y + dy};
                            if (!BoardState::is_inside(t)) continue;
                            const int i = BoardState::index(t);
                            near[static_cast<std::size_t>(i)] += weight;
                            if (weight > 0) beside_enemy |= std::uint64_t{1} << i;
                        }
                }
            };
            count(enemies, 2);
            count(own, -2);
            std::optional<Tile> best;
            int best_score = 0;
            // In tile order, the first of the best.
            for (std::uint64_t bits = beside_enemy & ~board.blocked_mask(); bits; bits &= bits - 1) {
                const int i = std::countr_zero(bits);
                const int score = near[static_cast<std::size_t>(i)];
                if (score > best_score) {
                    best = BoardState::tile_at(i);
                    best_score = score;
                }
            }
            return best;
        }
        case FielderEffect::PLACE_MINE: {
            // The free tiles of rows 3 to 6 in a column next to an enemy's (or its own), in
            // tile order: one at random.
            std::uint64_t columns = 0;
            for (const auto& e : enemies)
                for (int x = std::max(0, e->pos.x - 1); x <= std::min(BoardState::WIDTH - 1, e->pos.x + 1); ++x)
                    columns |= kColumnBits[static_cast<std::size_t>(x)];
            const std::uint64_t candidates = columns & kMineRows & ~board.blocked_mask();
            if (!candidates) return std::nullopt;
            const auto pick = turn_rng().randi_range(0, std::popcount(candidates) - 1);
            std::uint64_t bits = candidates;
            for (std::int64_t k = 0; k < pick; ++k) bits &= bits - 1;
            return BoardState::tile_at(std::countr_zero(bits));
        }
        case FielderEffect::PLACE_OBSTACLE: {
            UnitPtr weakest;
            for (const auto& u : own) {
                if (u->is_dead() || nearest_distance(enemies, u->pos) > 3) continue;
                if (!weakest || u->current_hp < weakest->current_hp) weakest = u;
            }
            if (!weakest) return std::nullopt;
            const Tile front{weakest->pos.x, weakest->pos.y + (player_id == 2 ? -1 : 1)};
            if (!is_free(board, front)) return std::nullopt;
            return front;
        }
    }
    return std::nullopt;
}

AIController::Choice AIController::choose_target(int player_id, const CardPtr& card) {
    Choice c;
    if (!card) return c;
    const auto& own = game_.get_units(player_id);
    const auto& enemies = game_.get_units(3 - player_id);
    auto unit_choice = [&](const UnitPtr* u) {
        if (u) {
            c.kind = Choice::UNIT;
            c.unit = *u;
        }
        return std::move(c);
    };
    auto yes_no = [&](bool yes) {
        c.kind = yes ? Choice::PLAY : Choice::SKIP;
        return c;
    };

    if (noise_ > 0 && card->get_category() != CardBase::Category::TACTICIAN && style_rng_.randf() < 0.2 * noise_)
        return c;  // a variant that keeps this card for later
    switch (card->get_category()) {
        case CardBase::Category::TACTICIAN: return c;
        case CardBase::Category::TOOL: {
            const UnitPtr* best = nullptr;
            for (const auto& u : own) {
                if (u->is_dead() || u->has_tool()) continue;
                if (!best || u->data->damage + u->current_hp > (*best)->data->damage + (*best)->current_hp) best = &u;
            }
            return unit_choice(best);
        }
        case CardBase::Category::ITEM: {
            const auto* ic = as_kind<ItemCard>(card);
            if (!ic) return c;
            for (const auto& u : own) {
                if (u->is_dead()) continue;
                if (ic->effect == ItemEffect::HEAL_AND_BONUS_IF_TOOL) {
                    if (u->current_hp < u->effective_max_hp() || u->has_tool()) return unit_choice(&u);
                } else if (nearest_distance(enemies, u->pos) > u->data->attack_range) {
                    return unit_choice(&u);
                }
            }
            return c;
        }
        case CardBase::Category::FIELDER: {
            if (auto t = choose_fielder_tile(player_id, card)) {
                c.kind = Choice::TILE;
                c.tile = *t;
            }
            return c;
        }
        case CardBase::Category::SUPPORTER: break;
    }

    const auto* sc = as_kind<SupporterCard>(card);
    if (!sc) return yes_no(true);
    const auto hand_size = [&](int pid) { return static_cast<int>(cards_.get_hand(pid).size()); };
    switch (sc->effect) {
        case SupporterEffect::BLOCK_MOVEMENT: {
            const UnitPtr* best = nullptr;
            int best_d = 0;
            for (const auto& e : enemies) {
                if (e->is_dead()) continue;
                const int d = nearest_distance(own, e->pos);
                if (!best || d < best_d) {
                    best = &e;
                    best_d = d;
                }
            }
            return unit_choice(best);
        }
        case SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET:
            for (const auto& u : own)
                if (!u->is_dead() && !u->data->is_healer()) return unit_choice(&u);
            return c;
        case SupporterEffect::MIRROR_HAND_SIZE: return yes_no(hand_size(3 - player_id) > hand_size(player_id) - 1 + 1);
        case SupporterEffect::DISCARD_TO_MATCH: return yes_no(hand_size(3 - player_id) > hand_size(player_id) - 1);
        case SupporterEffect::BONUS_MAX_HP_TO_CLASS:
            return yes_no(std::any_of(own.begin(), own.end(), [&](const UnitPtr& u) {
                return !u->is_dead() && u->data->tactician_class == sc->target_class;
            }));
        case SupporterEffect::DRAW_CHARACTER_CARD: return yes_no(own.size() < 3);
        default: return yes_no(true);
    }
}

// ---- move and attack

UnitPtr AIController::best_target(const UnitPtr& unit) const {
    const UnitPtr* t = best_target_of(unit);
    return t ? *t : nullptr;
}

// Inline: the attacker search asks it for every unit that can pay, and most answers are quick.
[[gnu::always_inline]] inline const UnitPtr* AIController::best_target_of(const UnitPtr& unit) const {
    if (!unit || unit->is_dead()) return nullptr;
    const Unit& u = *unit;
    // Only living units are targets, and every living unit of a side stands on the board: when
    // the board has none of that side within range, the search would find nothing (and, with
    // noise, draw nothing). Most calls end here, so the search is a function of its own.
    if (BoardState::is_inside(u.pos)) {
        const BoardState& board = game_.board();
        const bool healer = u.data->is_healer();
        const int at = BoardState::index(u.pos);
        std::uint64_t side = board.units_mask(healer ? u.owner_id : 3 - u.owner_id);
        if (healer) side &= ~(std::uint64_t{1} << at);
        const std::uint64_t in_range = side & tiles::within(at, u.data->attack_range);
        if (!in_range) return nullptr;
        // One unit in range: the search would weigh that one alone (and draw once for it).
        if (!(in_range & (in_range - 1))) {
            const UnitPtr& only = board.get_unit(BoardState::tile_at(std::countr_zero(in_range)));
            if (!combat_.can_target(u, only)) return nullptr;
            if (healer) return only->current_hp < only->effective_max_hp() ? &only : nullptr;
            if (noise_ > 0) static_cast<void>(jitter(3.0));
            return &only;
        }
    }
    return search_target(unit);
}

const UnitPtr* AIController::search_target(const UnitPtr& unit) const {
    const Unit& u = *unit;
    const int range = u.data->attack_range;
    const UnitPtr* best = nullptr;
    // The distance test first: it is part of can_target and rules out most units cheaply.
    if (u.data->is_healer()) {
        for (const auto& ally : game_.get_units(u.owner_id)) {
            if (ally == unit || ally->current_hp >= ally->effective_max_hp() || dist(u.pos, ally->pos) > range)
                continue;
            if (!combat_.can_target(u, ally)) continue;
            if (!best || ally->current_hp < (*best)->current_hp) best = &ally;
        }
    } else if (noise_ > 0) {
        double best_key = 0;
        for (const auto& enemy : game_.get_units(3 - u.owner_id)) {
            if (dist(u.pos, enemy->pos) > range || !combat_.can_target(u, enemy)) continue;
            const double key = enemy->current_hp + jitter(3.0);
            if (!best || key < best_key) {
                best = &enemy;
                best_key = key;
            }
        }
    } else {
        for (const auto& enemy : game_.get_units(3 - u.owner_id)) {
            if (dist(u.pos, enemy->pos) > range || !combat_.can_target(u, enemy)) continue;
            if (!best || enemy->current_hp < (*best)->current_hp) best = &enemy;
        }
    }
    return best;
}

UnitPtr AIController::best_attacker(int player_id) const {
    const UnitPtr* target = nullptr;
    const UnitPtr* best = best_attacker_of(player_id, target, nullptr);
    return best ? *best : nullptr;
}

const UnitPtr* AIController::best_attacker_of(int player_id, const UnitPtr*& best_target, bool* living) const {
    const UnitPtr* best = nullptr;
    double best_score = 0;
    const int coins = mana_.get_mana(player_id);
    for (const auto& u : game_.get_units(player_id)) {
        if (u->is_dead()) continue;
        if (living) *living = true;
        // Without noise the target search draws nothing, so the cheaper cost test may go first.
        if (!(noise_ > 0) && combat_.get_attack_cost(*u) > coins) continue;
        const UnitPtr* target = best_target_of(u);
        if (!target || combat_.get_attack_cost(*u) > coins) continue;
        double score = 1.0;
        if (!u->data->is_healer()) {
            score = 10 + 2 * u->data->damage - (*target)->current_hp;
            if (u->data->damage >= (*target)->current_hp) score += 8;
        }
        if (noise_ > 0) score += jitter(12.0);
        if (!best || score > best_score) {
            best = &u;
            best_target = target;
            best_score = score;
        }
    }
    return best;
}

std::optional<AIController::MoveProposal> AIController::best_move(const UnitPtr& unit) const {
    if (!unit || unit->is_dead()) return std::nullopt;
    const Positions& enemies = side_positions(3 - unit->owner_id);
    double score = 0;
    const Tile* to = best_move_tile(*unit, enemies, score);
    if (!to) return std::nullopt;
    return MoveProposal{unit, *to, score};
}

// Inline into the proposal loop: it runs once for every unit searched.
[[gnu::always_inline]] inline const Tile* AIController::best_move_tile(const Unit& u, const Positions& enemies,
                                                                       double& best_score, const double* beat) const {
    const int p = u.owner_id;
    const int c = mana_.get_mana(p);
    const int a = combat_.get_attack_cost(u);
    const bool healer = u.data->is_healer();
    // Without a cost multiplier the move cost is the steps less the discount, exactly.
    const bool plain_cost = u.movement_cost_multiplier == 1.0;
    // No multiplier is negative: a move of more steps never costs less.
    const bool rising_cost = u.movement_cost_multiplier >= 0;

    // Every move takes a step at least, so when even one step costs more than the coins left
    // no tile passes the cost test below: the reach map is not worth working out.
    const int one_step = plain_cost ? std::max(0, 1 - u.movement_cost_discount) : MovementSystem::get_move_cost(u, 1);
    if (rising_cost && one_step > c) return nullptr;
    // Without noise the scores have bounds: a Healer's move scores -30 or less; any other move
    // 100 less the cost of one step or less, and less than 0 unless it goes into range.
    bool approach = true;  // whether a move short of range can matter
    if (beat && !(noise_ > 0) && rising_cost) {
        if (healer ? *beat >= -30.0 : *beat >= 100 - one_step) return nullptr;
        approach = *beat < 0;
    }
    // A Healer keeps near its own side.
    Positions allies;
    if (healer) allies.add_tiles(game_.get_units(p), &u);
    // Without noise, from bits and tables: the same scores as below. (Up to 99 coins, which keeps
    // every move into range above every approach.)
    if (!(noise_ > 0) && rising_cost && enemies.on_board && allies.on_board && BoardState::is_inside(u.pos) && c < 100)
        return usual_move_tile(u, enemies, allies, c, a, approach, best_score);
    const int d0 = enemies.nearest(u.pos);
    const int range = u.data->attack_range;
    ReachMap& reach = reach_;
    MovementSystem::get_reachable_tiles(u, game_.board(), reach);
    const ReachMap::Entry* best = nullptr;
    for (const auto& entry : reach) {
        const int m = plain_cost ? std::max(0, entry.steps - u.movement_cost_discount)
                                 : MovementSystem::get_move_cost(u, entry.steps);
        if (m > c) continue;
        const int d = enemies.nearest(entry.tile);
        double score = 0;
        if (healer) {
            score = -30.0 - allies.nearest(entry.tile) - (d <= 1 ? 3.0 : 0.0) - 0.2 * m;
        } else if (d <= range && c - m >= a) {
            score = 100 - m;
        } else if (d < d0) {
            score = -2 * d - m - (c - m < a ? 4 : 0);
        } else {
            continue;
        }
        if (noise_ > 0) score += jitter(8.0);
        if (!best || score > best_score) {
            best = &entry;
            best_score = score;
        }
    }
    return best ? &best->tile : nullptr;
}

const Tile* AIController::usual_move_tile(const Unit& u, const Positions& enemies, const Positions& allies, int c,
                                          int a, bool approach, double& best_score) const {
    const int from = BoardState::index(u.pos);
    const auto row = static_cast<std::size_t>(from);
    const bool jumps = u.data->movement_type == MovementType::L_SHAPE;
    const int discount = u.movement_cost_discount;
    // The steps to a tile are its distance, or 1 for a jump. Without a multiplier a move costs
    // the steps less the discount (never below 0), so "costs at most k" is "at most k + discount
    // steps"; with one, the costs by steps come from the rule, and more steps never cost less.
    const bool plain = u.movement_cost_multiplier == 1.0;
    static_assert(tiles::MAX_DISTANCE + 1 == BoardState::HEIGHT);
    std::array<int, BoardState::HEIGHT> scaled{};
    // Only the steps it can take: a jump's one, a slide's range.
    if (!plain) scaled = move_costs(u, jumps ? 1 : u.effective_movement());
    const auto cost = [&](int steps) {
        return plain ? std::max(0, steps - discount) : scaled[static_cast<std::size_t>(steps)];
    };
    const auto steps_up_to = [&](int k) {
        if (plain) return k + discount;
        int steps = 0;
        while (steps < tiles::MAX_DISTANCE && scaled[static_cast<std::size_t>(steps + 1)] <= k) ++steps;
        return steps;
    };
    const auto cost_up_to = [&](int k) -> std::uint64_t {
        if (k < 0) return 0;
        if (jumps) return cost(1) <= k ? ~std::uint64_t{0} : 0;
        return tiles::within(from, steps_up_to(k));
    };
    const auto steps_to = [&](std::size_t t) { return jumps ? 1 : tiles::kDistance[row][t]; };
    const auto& ranks = jumps ? reach::kJumpRank[row] : reach::kLineRank[row];
    const std::uint64_t reach = MovementSystem::reach_bits(u, game_.board()) & cost_up_to(c);
    if (!reach) return nullptr;
    int best = -1;

    if (u.data->is_healer()) {
        // Near its own side, away from enemies next to it, then cheap; the first found of equals.
        const std::uint64_t beside_enemy = enemies.within(1);
        for (std::uint64_t bits = reach; bits; bits &= bits - 1) {
            const int t = std::countr_zero(bits);
            const auto ti = static_cast<std::size_t>(t);
            const int m = cost(steps_to(ti));
            const double score = -30.0 - allies.nearest_by_scan(t) - ((beside_enemy >> t) & 1U ? 3.0 : 0.0) - 0.2 * m;
            if (best < 0 || score > best_score ||
                (score == best_score && ranks[ti] < ranks[static_cast<std::size_t>(best)])) {
                best = t;
                best_score = score;
            }
        }
        move_tile_ = BoardState::tile_at(best);
        return &move_tile_;
    }
    if (enemies.n == 0) return nullptr;  // nothing to go for

    // Into range with the attack's coins left: the cheapest such move wins, the first found of
    // those (score 100 less its cost).
    const int range = u.data->attack_range;
    if (range >= 0 && c >= a) {
        const std::uint64_t hits = reach & enemies.within(range) & cost_up_to(c - a);
        if (hits) {
            int least = 1;
            while (!jumps && !(hits & tiles::within(from, least))) ++least;
            const int m = cost(least);
            std::uint64_t bits = hits & cost_up_to(m);
            best = std::countr_zero(bits);
            for (bits &= bits - 1; bits; bits &= bits - 1) {
                const int t = std::countr_zero(bits);
                if (ranks[static_cast<std::size_t>(t)] < ranks[static_cast<std::size_t>(best)]) best = t;
            }
            best_score = 100 - m;
            move_tile_ = BoardState::tile_at(best);
            return &move_tile_;
        }
    }
    if (!approach) return nullptr;
    // Else a tile closer to the enemies than this one, scored by its distance and cost (less
    // when the attack's coins would not be left); ties go to the first found.
    const auto& near = enemies.table();
    const int d0 = near[row];
    int best_key = INT_MIN;
    int best_int = 0;
    for (std::uint64_t bits = reach & enemies.within(d0 - 1); bits; bits &= bits - 1) {
        const int t = std::countr_zero(bits);
        const auto ti = static_cast<std::size_t>(t);
        const int m = cost(steps_to(ti));
        const int score = -2 * near[ti] - m - (c - m < a ? 4 : 0);
        const int key = score * 256 - ranks[ti];
        if (key > best_key) {
            best = t;
            best_key = key;
            best_int = score;
        }
    }
    if (best < 0) return nullptr;
    best_score = best_int;
    move_tile_ = BoardState::tile_at(best);
    return &move_tile_;
}

const std::array<int, BoardState::HEIGHT>& AIController::move_costs(const Unit& u, int max_steps) const {
    MoveCosts& k = move_costs_;
    if (!k.known || k.multiplier != u.movement_cost_multiplier || k.discount != u.movement_cost_discount ||
        k.max_steps != max_steps)
        k = {true, u.movement_cost_multiplier, u.movement_cost_discount, max_steps,
             MovementSystem::get_move_costs(u, max_steps)};
    return k.costs;
}

std::optional<AIController::MoveProposal> AIController::best_proposal(int player_id, const UnitPtr& except) const {
    const Positions& enemies = side_positions(3 - player_id);
    const UnitPtr* best_unit = nullptr;
    Tile best_tile;
    double best_score = 0;
    for (const auto& u : game_.get_units(player_id)) {
        if (u == except || u->is_dead()) continue;
        double score = 0;
        const Tile* to = best_move_tile(*u, enemies, score, best_unit ? &best_score : nullptr);
        if (to && (!best_unit || score > best_score)) {
            best_unit = &u;
            best_tile = *to;
            best_score = score;
        }
    }
    if (!best_unit) return std::nullopt;
    return MoveProposal{*best_unit, best_tile, best_score};
}

// Inline into the extra attacks' loop, which asks it for every unit.
[[gnu::always_inline]] inline bool AIController::within_attacker_limit(const UnitPtr& unit, int limit) const {
    // The same test as GameManager::check_can_attack, without building its refusal text; the
    // count first, as it answers most calls without a search of the actors.
    const auto& actors = game_.turn_actors();
    if (static_cast<int>(actors.size()) < limit) return true;
    return std::find(actors.begin(), actors.end(), unit) != actors.end();
}

bool AIController::try_attack(Turn turn, const UnitPtr& unit, const UnitPtr* target) {
    return unit && !combat_.has_queued_attack_for(unit) && queue_best_attack(turn, unit, target);
}

bool AIController::queue_best_attack(Turn turn, const UnitPtr& unit, const UnitPtr* target) {
    if (!target) target = best_target_of(unit);
    if (!target || combat_.get_attack_cost(*unit) > mana_.get_mana(turn.player)) return false;
    return accepted(turn.player, combat_.queue_attack(unit, *target));
}

}  // namespace zatra
