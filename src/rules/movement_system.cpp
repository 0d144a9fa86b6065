#include "rules/movement_system.hpp"

#include "core/loc.hpp"
#include "core/tile_masks.hpp"
#include "rules/game_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

namespace zatra {

namespace {

// For every tile, the tiles along each of the eight directions (in ALL_EIGHT's order) up to
// the edge, and the knight's jumps that stay on the board: worked out once, so that a reach
// map walks index lists against the board's blocked bits instead of testing bounds per step.
struct Rays {
    std::array<std::array<std::int8_t, 8>, BoardState::TILES> len{};
    std::array<std::array<std::array<std::int8_t, BoardState::HEIGHT>, 8>, BoardState::TILES> ray{};
    std::array<std::int8_t, BoardState::TILES> jumps{};
    std::array<std::array<std::int8_t, 8>, BoardState::TILES> jump{};
    std::array<Tile, BoardState::TILES> tile{};
};

constexpr Rays make_rays() {
    Rays r;
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile from{i % BoardState::WIDTH, i / BoardState::WIDTH};
        r.tile[static_cast<std::size_t>(i)] = from;
        for (std::size_t d = 0; d < 8; ++d) {
            Tile p = from;
            int n = 0;
            for (;;) {
                p = p + MovementSystem::ALL_EIGHT[d];
                if (!BoardState::is_inside(p)) break;
                r.ray[static_cast<std::size_t>(i)][d][static_cast<std::size_t>(n++)] =
                    static_cast<std::int8_t>(BoardState::index(p));
            }
            r.len[static_cast<std::size_t>(i)][d] = static_cast<std::int8_t>(n);
        }
        int n = 0;
        for (const Tile k : MovementSystem::KNIGHT) {
            const Tile p = from + k;
            if (BoardState::is_inside(p))
                r.jump[static_cast<std::size_t>(i)][static_cast<std::size_t>(n++)] =
                    static_cast<std::int8_t>(BoardState::index(p));
        }
        r.jumps[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(n);
    }
    return r;
}

constexpr Rays kRays = make_rays();

constexpr bool same_dirs(std::size_t first, const std::array<Tile, 4>& dirs) {
    for (std::size_t d = 0; d < 4; ++d)
        if (MovementSystem::ALL_EIGHT[first + d] != dirs[d]) return false;
    return true;
}
static_assert(same_dirs(0, MovementSystem::ORTHOGONAL) && same_dirs(4, MovementSystem::DIAGONALS));

// The same rays and jumps as bits; for each tile and range the tiles of the four straight and
// the four diagonal rays up to that range; the shadow of a tile seen from another: that tile
// and those behind it on their line (none when they share no line); and the tiles between two
// tiles of a line.
struct RayBits {
    std::array<std::array<std::uint64_t, 8>, BoardState::TILES> ray{};
    std::array<std::uint64_t, BoardState::TILES> jumps{};
    std::array<std::array<std::array<std::uint64_t, BoardState::HEIGHT>, 2>, BoardState::TILES> lines{};
    std::array<std::array<std::uint64_t, 64>, BoardState::TILES> shadow{};
    std::array<std::array<std::uint64_t, 64>, BoardState::TILES> between{};
};

constexpr RayBits make_ray_bits() {
    RayBits r;
    for (std::size_t i = 0; i < static_cast<std::size_t>(BoardState::TILES); ++i) {
        for (std::size_t d = 0; d < 8; ++d)
            for (int k = 0; k < kRays.len[i][d]; ++k) {
                const auto j = static_cast<std::size_t>(kRays.ray[i][d][static_cast<std::size_t>(k)]);
                const std::uint64_t bit = std::uint64_t{1} << j;
                r.ray[i][d] |= bit;
                for (int range = k + 1; range < BoardState::HEIGHT; ++range)
                    r.lines[i][d / 4][static_cast<std::size_t>(range)] |= bit;
                for (int behind = k; behind < kRays.len[i][d]; ++behind)
                    r.shadow[i][j] |= std::uint64_t{1} << kRays.ray[i][d][static_cast<std::size_t>(behind)];
                for (int before = 0; before < k; ++before)
                    r.between[i][j] |= std::uint64_t{1} << kRays.ray[i][d][static_cast<std::size_t>(before)];
            }
        for (int k = 0; k < kRays.jumps[i]; ++k)
            r.jumps[i] |= std::uint64_t{1} << kRays.jump[i][static_cast<std::size_t>(k)];
    }
    return r;
}

constexpr RayBits kRayBits = make_ray_bits();

// Directions first..first+count-1 of ALL_EIGHT, each up to `range` steps or the first blocked tile.
void slide(const Unit& unit, const BoardState& board, std::size_t first, std::size_t count, int range, ReachMap& out) {
    const auto from = static_cast<std::size_t>(BoardState::index(unit.pos));
    const std::uint64_t blocked = board.blocked_mask();
    for (std::size_t d = first; d < first + count; ++d) {
        const auto& ray = kRays.ray[from][d];
        const int n = std::min<int>(kRays.len[from][d], range);
        for (int k = 0; k < n; ++k) {
            const int j = ray[static_cast<std::size_t>(k)];
            if ((blocked >> j) & 1U) break;
            out.add_new_at(j, kRays.tile[static_cast<std::size_t>(j)], k + 1);  // rays from one tile never cross
        }
    }
}

// A unit standing off the board (never placed, or placed outside it) walks tile by tile.
template <std::size_t N>
void slide_from_outside(const Unit& unit, const BoardState& board, const std::array<Tile, N>& dirs, int range,
                        ReachMap& out) {
    for (const Tile d : dirs) {
        Tile p = unit.pos;
        for (int step = 1; step <= range; ++step) {
            p = p + d;
            if (!BoardState::is_inside(p) || board.is_blocked(p)) break;
            out.add(p, step);
        }
    }
}

}  // namespace

MovementSystem::MovementSystem(Services& services) : services_(services) {}

ReachMap MovementSystem::get_reachable_tiles(const Unit& unit, const BoardState& board) {
    ReachMap m;
    get_reachable_tiles(unit, board, m);
    return m;
}

void MovementSystem::get_reachable_tiles(const Unit& unit, const BoardState& board, ReachMap& out) {
    out.clear();
    if (unit.movement_blocked_turns > 0) return;
    const MovementType type = unit.data->movement_type;
    if (!BoardState::is_inside(unit.pos)) {
        switch (type) {
            case MovementType::L_SHAPE:
                for (const Tile d : KNIGHT) {
                    const Tile p = unit.pos + d;
                    if (BoardState::is_inside(p) && !board.is_blocked(p)) out.add(p, 1);
                }
                return;
            case MovementType::VERTICAL_HORIZONTAL:
                slide_from_outside(unit, board, ORTHOGONAL, unit.effective_movement(), out);
                return;
            case MovementType::DIAGONAL:
                slide_from_outside(unit, board, DIAGONALS, unit.effective_movement(), out);
                return;
            case MovementType::ALL_DIRECTIONS:
            case MovementType::SLIDING_LINE:
                slide_from_outside(unit, board, ALL_EIGHT, unit.effective_movement(), out);
                return;
        }
        return;
    }
    switch (type) {
        case MovementType::L_SHAPE: {
            const auto from = static_cast<std::size_t>(BoardState::index(unit.pos));
            const std::uint64_t blocked = board.blocked_mask();
            for (int k = 0; k < kRays.jumps[from]; ++k) {
                const int j = kRays.jump[from][static_cast<std::size_t>(k)];
                if (!((blocked >> j) & 1U)) out.add_new_at(j, kRays.tile[static_cast<std::size_t>(j)], 1);
            }
            return;
        }
        // ORTHOGONAL and DIAGONALS are the first and the last four of ALL_EIGHT, in order.
        case MovementType::VERTICAL_HORIZONTAL: slide(unit, board, 0, 4, unit.effective_movement(), out); return;
        case MovementType::DIAGONAL: slide(unit, board, 4, 4, unit.effective_movement(), out); return;
        case MovementType::ALL_DIRECTIONS:
        case MovementType::SLIDING_LINE: slide(unit, board, 0, 8, unit.effective_movement(), out); return;
    }
}

namespace {

// The usual range inline, without the call.
int slide_range(const Unit& unit) {
    return unit.movement_range_multiplier == 1.0
               ? unit.data->movement + unit.extra_movement_this_turn + unit.permanent_extra_movement
               : unit.effective_movement();
}

}  // namespace

std::uint64_t MovementSystem::reach_bits(const Unit& unit, const BoardState& board) {
    if (unit.movement_blocked_turns > 0 || !BoardState::is_inside(unit.pos)) return 0;
    const auto from = static_cast<std::size_t>(BoardState::index(unit.pos));
    const std::uint64_t blocked = board.blocked_mask();
    const MovementType type = unit.data->movement_type;
    if (type == MovementType::L_SHAPE) return kRayBits.jumps[from] & ~blocked;
    const int range = slide_range(unit);
    if (range <= 0) return 0;
    const auto r = static_cast<std::size_t>(std::min(range, BoardState::HEIGHT - 1));
    std::uint64_t out = 0;
    if (type != MovementType::DIAGONAL) out |= kRayBits.lines[from][0][r];
    if (type != MovementType::VERTICAL_HORIZONTAL) out |= kRayBits.lines[from][1][r];
    // Every blocked tile in range hides itself and what lies behind it.
    for (std::uint64_t hit = out & blocked; hit; hit &= hit - 1)
        out &= ~kRayBits.shadow[from][static_cast<std::size_t>(std::countr_zero(hit))];
    return out;
}

int MovementSystem::steps_to(const Unit& unit, const BoardState& board, Tile to) {
    if (unit.movement_blocked_turns > 0 || !BoardState::is_inside(to)) return 0;
    if (!BoardState::is_inside(unit.pos)) {
        ReachMap reach;
        get_reachable_tiles(unit, board, reach);
        return reach.steps(to);
    }
    // The bit of reach_bits for that tile alone: on a ray of the unit's pattern within its range,
    // and neither that tile nor one before it on the ray blocked.
    const auto from = static_cast<std::size_t>(BoardState::index(unit.pos));
    const auto at = static_cast<std::size_t>(BoardState::index(to));
    const std::uint64_t blocked = board.blocked_mask();
    if ((blocked >> at) & 1U) return 0;
    const MovementType type = unit.data->movement_type;
    if (type == MovementType::L_SHAPE) return (kRayBits.jumps[from] >> at) & 1U ? 1 : 0;
    const int range = std::min(slide_range(unit), BoardState::HEIGHT - 1);
    if (range <= 0) return 0;
    const auto r = static_cast<std::size_t>(range);
    std::uint64_t lines = 0;
    if (type != MovementType::DIAGONAL) lines |= kRayBits.lines[from][0][r];
    if (type != MovementType::VERTICAL_HORIZONTAL) lines |= kRayBits.lines[from][1][r];
    if (!((lines >> at) & 1U) || (kRayBits.between[from][at] & blocked)) return 0;
    return BoardState::chebyshev(unit.pos, to);
}

namespace {

inline int move_cost(const Unit& unit, int steps) {
    // std::round rounds halves away from zero, as the cost rule wants; the usual multiplier of
    // 1 leaves the steps as they are.
    const int scaled = unit.movement_cost_multiplier == 1.0
                           ? steps
                           : static_cast<int>(std::round(steps * unit.movement_cost_multiplier));
    const int cost = scaled - unit.movement_cost_discount;
    return cost > 0 ? cost : 0;
}

}  // namespace

int MovementSystem::get_move_cost(const Unit& unit, int steps) { return move_cost(unit, steps); }

std::array<int, BoardState::HEIGHT> MovementSystem::get_move_costs(const Unit& unit, int max_steps) {
    std::array<int, BoardState::HEIGHT> costs;
    costs.fill(INT_MAX);
    for (int steps = 0; steps <= std::min(max_steps, BoardState::HEIGHT - 1); ++steps)
        costs[static_cast<std::size_t>(steps)] = move_cost(unit, steps);
    return costs;
}

std::string MovementSystem::try_move(const UnitPtr& unit, Tile destination) {
    auto& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    if (!unit || !unit->data) return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
    if (!gm.is_turn_of(unit->owner_id)) return loc.t("Não é a tua vez.", "It's not your turn.");
    // A unit that is no longer on the board (dead and cleared) cannot move.
    if (gm.board_.get_unit(unit->pos) != unit)
        return loc.t("Esse Tactician já não está em campo.", "That Tactician is no longer on the board.");
    if (gm.turn_mover_) return gm.move_limit_text();  // check_can_move without an empty text for a yes
    if (unit->movement_blocked_turns > 0)
        return loc.t("Este Tactician está preso em grilhões.", "This Tactician is shackled.");

    const int steps = steps_to(*unit, gm.board_, destination);
    if (steps <= 0) return loc.t("Casa fora do alcance de movimento.", "Tile out of movement range.");
    const int cost = get_move_cost(*unit, steps);
    if (!services_.mana_system.try_spend(unit->owner_id, cost))
        return loc.tf("Coins insuficientes (precisa de %d).", "Not enough coins (needs %d).", cost);

    if (gm.keeps_undo(unit->owner_id)) {
        UndoEntry& entry = gm.begin_undo("move");
        entry.unit = unit;
        entry.from = unit->pos;
        entry.to = destination;
        entry.cost = cost;
        entry.steps = steps;
        entry.discount = unit->movement_cost_discount;
        entry.moved_before = unit->moved_this_turn;
    }

    unit->movement_cost_discount = 0;
    unit->moved_this_turn = true;
    gm.count_move(*unit, steps, cost);
    gm.mark_acted(unit, true);

    const Tile from = unit->pos;
    gm.board_.move_unit(unit, destination);
    if (!gm.unit_moved.empty()) gm.unit_moved.emit(unit, from, destination);
    gm.notify_changed();
    if (gm.announces_actions()) gm.announce_action("move", unit->owner_id, from, destination);
    return {};
}

}  // namespace zatra
