#pragma once
// The six trophy arenas: the trophy count picks the arena, which colours the board and pays
// one-time rewards on first arrival. Static members only.
#include "data/reward.hpp"
#include "data/table_color.hpp"

#include <string>
#include <vector>

namespace zatra {

class Loc;

struct ArenaInfo {
    int trophies = 0;  // threshold
    std::string name_pt;
    std::string name_en;
    TableColor light;  // checkerboard tiles
    TableColor dark;
    TableColor frame;             // board frame
    TableColor rim;               // board rim, the arena's accent in menus
    TableColor zone;              // deployment zones
    TableColor particles;         // ambient particles; alpha 0: none
    std::vector<Reward> rewards;  // in the order they are granted
};

class Arenas {
public:
    // In ascending order of threshold; the index is the arena index.
    static const std::vector<ArenaInfo>& LIST();
    static int count() { return static_cast<int>(LIST().size()); }

    // The highest arena whose threshold is at most `trophies` (0 below 300, negatives too).
    static int index_for(long long trophies);
    // The arena record, the index clamped into the table.
    static const ArenaInfo& get_arena(int index);
    static std::string display_name(int index, const Loc& loc);
    // The threshold of the next arena, or -1 in the last one.
    static int next_threshold(long long trophies);
};

}  // namespace zatra
