#pragma once
// Which tiles a Tactician can reach with its movement pattern, what a move costs, and the
// move itself with its checks, undo entry, statistics and event.
#include "core/board_state.hpp"
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "rules/reach_map.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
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
    // get_move_cost for every count of steps from 0 to max_steps (at most the board's widest
    // distance) in one call; more steps than that are out of reach and cost INT_MAX.
    static std::array<int, BoardState::HEIGHT> get_move_costs(const Unit& unit, int max_steps);
    // The steps a reach map would give for that one tile (0: out of reach), without the map.
    static int steps_to(const Unit& unit, const BoardState& board, Tile to);
    // The tiles of get_reachable_tiles as bits by tile index, for a unit on the board (none for
    // one off it). The steps to each tile are its distance from the unit, or 1 for a jump; where
    // a tile comes in the map is reach_rank.
    static std::uint64_t reach_bits(const Unit& unit, const BoardState& board);

    // "" on success, else the message; a refusal changes nothing.
    std::string try_move(const UnitPtr& unit, Tile destination);

private:
    Services& services_;
};

namespace reach {

// kLineRank[from][to]: where `to` comes in the reach map of a sliding unit at `from` (direction
// in ALL_EIGHT's order, then steps); kJumpRank the same for a knight's jumps (KNIGHT's order).
// 255 where the pattern never leads. Tie-breaks "first found" without the map.
using RankRows = std::array<std::array<std::uint8_t, 64>, BoardState::TILES>;

constexpr RankRows make_line_ranks() {
    RankRows r{};
    for (auto& row : r) row.fill(255);
    for (int i = 0; i < BoardState::TILES; ++i)
        for (std::size_t d = 0; d < 8; ++d) {
            Tile p = BoardState::tile_at(i);
            for (int k = 0;; ++k) {
                p = p + MovementSystem::ALL_EIGHT[d];
                if (!BoardState::is_inside(p)) break;
                r[static_cast<std::size_t>(i)][static_cast<std::size_t>(BoardState::index(p))] =
                    static_cast<std::uint8_t>(16 * d + static_cast<std::size_t>(k));
            }
        }
    return r;
}

constexpr RankRows make_jump_ranks() {
    RankRows r{};
    for (auto& row : r) row.fill(255);
    for (int i = 0; i < BoardState::TILES; ++i)
        for (std::size_t k = 0; k < MovementSystem::KNIGHT.size(); ++k) {
            const Tile p = BoardState::tile_at(i) + MovementSystem::KNIGHT[k];
            if (BoardState::is_inside(p))
                r[static_cast<std::size_t>(i)][static_cast<std::size_t>(BoardState::index(p))] =
                    static_cast<std::uint8_t>(k);
        }
    return r;
}

inline constexpr RankRows kLineRank = make_line_ranks();
inline constexpr RankRows kJumpRank = make_jump_ranks();

}  // namespace reach

}  // namespace zatra
