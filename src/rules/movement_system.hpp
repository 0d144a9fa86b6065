#pragma once
// Which tiles a Tactician can reach with its movement pattern, what a move costs, and the
// move itself with its checks, undo entry, statistics and event.
#include "core/board_state.hpp"
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "rules/reach_map.hpp"

#include <array>
#include <string>

namespace zatra {

class Services;

class MovementSystem {
public:
    // x grows to the right, y towards player 2.
    static constexpr std::array<Tile, 4> ORTHOGONAL{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    static constexpr std::array<Tile, 4> DIAGONALS{{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    static constexpr std::array<Tile, 8> ALL_EIGHT{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    static constexpr std::array<Tile, 8> KNIGHT{
        {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}}};

    explicit MovementSystem(Services& services);
    MovementSystem(const MovementSystem&) = delete;
    MovementSystem& operator=(const MovementSystem&) = delete;

    static ReachMap get_reachable_tiles(const Unit& unit, const BoardState& board);
    // The same into a map the caller keeps (no copy).
    static void get_reachable_tiles(const Unit& unit, const BoardState& board, ReachMap& out);
    static int get_move_cost(const Unit& unit, int steps);
    // The steps a reach map would give for that one tile (0: out of reach), without the map.
    static int steps_to(const Unit& unit, const BoardState& board, Tile to);

    // "" on success, else the message; a refusal changes nothing.
    std::string try_move(const UnitPtr& unit, Tile destination);

private:
    Services& services_;
};

}  // namespace zatra
