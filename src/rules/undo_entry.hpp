#pragma once
// One step of the current turn that can be taken back: a move or a queued attack, with the
// turn's actors as they were just before it.
#include "core/tile.hpp"
#include "core/unit.hpp"

#include <string>
#include <vector>

namespace zatra {

struct ActorsSnapshot {
    std::vector<UnitPtr> actors_before;
    UnitPtr mover_before;
};

struct UndoEntry {
    std::string t;  // "move" or "attack"
    UnitPtr unit;   // the mover or the attacker
    // "move"
    Tile from;
    Tile to;
    int steps = 0;
    int discount = 0;
    bool moved_before = false;
    // "attack": none for an attack on a Boulder
    UnitPtr target;
    int cost = 0;
    // both
    std::vector<UnitPtr> actors_before;
    UnitPtr mover_before;

    bool is_move() const { return t == "move"; }
    bool is_attack() const { return t == "attack"; }
};

}  // namespace zatra
