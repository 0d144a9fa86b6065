#pragma once
// A text that sums up the visible state of a match. Two devices that ran the same match
// produce the same text whatever order they keep their units and Boulders in, so it serves
// to agree on results and to compare simulation runs.
#include "core/board_state.hpp"

#include <string>

namespace zatra {

struct PileCounts {
    int hand = 0;
    int draw = 0;
    int discard = 0;
};

struct ChecksumInput {
    int round = 0;
    int coins[2] = {0, 0};              // players 1 and 2
    PileCounts piles[2];                // players 1 and 2
    const BoardState* board = nullptr;  // none: no unit or Boulder parts
};

// r<round>|m<c1>/<c2>|p1:h<n>:d<n>:u<n>|p2:...|<units, sorted>|<Boulders, sorted>
std::string state_checksum(const ChecksumInput& in);

}  // namespace zatra
