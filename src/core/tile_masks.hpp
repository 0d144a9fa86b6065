#pragma once
// Distances between tiles, and the tiles within each distance of a tile as bits by tile index,
// worked out at compile time: "who stands within r of here" is one AND against the board's bits.
#include "core/board_state.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zatra::tiles {

// The widest distance on the board: a tile's disc of this radius is the whole board.
inline constexpr int MAX_DISTANCE = BoardState::HEIGHT - 1;
static_assert(BoardState::WIDTH <= BoardState::HEIGHT);

constexpr int distance_at(int i, int j) {
    return BoardState::chebyshev(BoardState::tile_at(i), BoardState::tile_at(j));
}

// kDistance[i][j]: the Chebyshev distance between tiles i and j. Rows are padded to 64 (zeros
// past the board) so that a minimum over a row runs in whole vector steps.
using DistanceRows = std::array<std::array<std::uint8_t, 64>, BoardState::TILES>;

constexpr DistanceRows make_distance_rows() {
    DistanceRows r{};
    for (int i = 0; i < BoardState::TILES; ++i)
        for (int j = 0; j < BoardState::TILES; ++j)
            r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(distance_at(i, j));
    return r;
}

inline constexpr DistanceRows kDistance = make_distance_rows();

// kWithin[i][r]: the tiles at distance r or less from tile i.
using DiscRows = std::array<std::array<std::uint64_t, MAX_DISTANCE + 1>, BoardState::TILES>;

constexpr DiscRows make_disc_rows() {
    DiscRows r{};
    for (int i = 0; i < BoardState::TILES; ++i)
        for (int j = 0; j < BoardState::TILES; ++j)
            for (int k = distance_at(i, j); k <= MAX_DISTANCE; ++k)
                r[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] |= std::uint64_t{1} << j;
    return r;
}

inline constexpr DiscRows kWithin = make_disc_rows();

// The tiles within r of tile index i (none for a negative r, the whole board from MAX_DISTANCE).
inline std::uint64_t within(int i, int r) {
    if (r < 0) return 0;
    return kWithin[static_cast<std::size_t>(i)][static_cast<std::size_t>(r < MAX_DISTANCE ? r : MAX_DISTANCE)];
}

}  // namespace zatra::tiles
