#include "rules/movement_system.hpp"

#include "core/loc.hpp"
#include "rules/game_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/services.hpp"

#include <cmath>

namespace zatra {

namespace {

template <std::size_t N>
void slide(const Unit& unit, const BoardState& board, const std::array<Tile, N>& dirs, int range, ReachMap& out) {
    for (const Tile d : dirs) {
        Tile p = unit.pos;
        for (int step = 1; step <= range; ++step) {
            p = p + d;
            if (!BoardState::is_inside(p) || board.is_blocked(p)) break;
            out.add_new(p, step);  // rays from one tile never cross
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
    switch (unit.data->movement_type) {
        case MovementType::L_SHAPE:
            for (const Tile d : KNIGHT) {
                const Tile p = unit.pos + d;
                if (BoardState::is_inside(p) && !board.is_blocked(p)) out.add_new(p, 1);  // eight distinct jumps
            }
            return;
        case MovementType::VERTICAL_HORIZONTAL: slide(unit, board, ORTHOGONAL, unit.effective_movement(), out); return;
        case MovementType::DIAGONAL: slide(unit, board, DIAGONALS, unit.effective_movement(), out); return;
        case MovementType::ALL_DIRECTIONS:
        case MovementType::SLIDING_LINE: slide(unit, board, ALL_EIGHT, unit.effective_movement(), out); return;
    }
}

int MovementSystem::get_move_cost(const Unit& unit, int steps) {
    // std::round rounds halves away from zero, as the cost rule wants.
    const int scaled = static_cast<int>(std::round(steps * unit.movement_cost_multiplier));
    const int cost = scaled - unit.movement_cost_discount;
    return cost > 0 ? cost : 0;
}

std::string MovementSystem::try_move(const UnitPtr& unit, Tile destination) {
    auto& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    if (!unit || !unit->data) return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
    if (!gm.is_turn_of(unit->owner_id)) return loc.t("Não é a tua vez.", "It's not your turn.");
    // A unit that is no longer on the board (dead and cleared) cannot move.
    if (gm.board_.get_unit(unit->pos) != unit)
        return loc.t("Esse Tactician já não está em campo.", "That Tactician is no longer on the board.");
    if (auto err = gm.check_can_move(*unit); !err.empty()) return err;
    if (unit->movement_blocked_turns > 0)
        return loc.t("Este Tactician está preso em grilhões.", "This Tactician is shackled.");

    ReachMap reach;
    get_reachable_tiles(*unit, gm.board_, reach);
    const int steps = reach.steps(destination);
    if (steps <= 0) return loc.t("Casa fora do alcance de movimento.", "Tile out of movement range.");
    const int cost = get_move_cost(*unit, steps);
    if (!services_.mana_system.try_spend(unit->owner_id, cost))
        return loc.tf("Coins insuficientes (precisa de %d).", "Not enough coins (needs %d).", cost);

    ActorsSnapshot snap = gm.actors_snapshot();
    UndoEntry entry;
    entry.t = "move";
    entry.unit = unit;
    entry.from = unit->pos;
    entry.to = destination;
    entry.cost = cost;
    entry.steps = steps;
    entry.discount = unit->movement_cost_discount;
    entry.moved_before = unit->moved_this_turn;
    entry.actors_before = std::move(snap.actors_before);
    entry.mover_before = std::move(snap.mover_before);
    gm.push_undo(std::move(entry));

    unit->movement_cost_discount = 0;
    unit->moved_this_turn = true;
    gm.add_stat(*unit, StatKey::STEPS, steps);
    gm.add_stat(*unit, StatKey::COINS, cost);
    gm.mark_acted(unit, true);

    const Tile from = unit->pos;
    gm.board_.move_unit(unit, destination);
    gm.unit_moved.emit(unit, from, destination);
    gm.notify_changed();
    if (gm.announces_actions())
        gm.action_taken.emit(Json{{"t", "move"},
                                  {"pid", unit->owner_id},
                                  {"from", Json::array({from.x, from.y})},
                                  {"to", Json::array({destination.x, destination.y})}});
    return {};
}

}  // namespace zatra
