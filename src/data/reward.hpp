#pragma once
// A reward record: what an arena, a league, a battle-pass tier or the daily gift pays.
// Only PlayerProfile::grant_reward pays one out.
#include "engine/json_util.hpp"

#include <string>
#include <vector>

namespace zatra {

struct Reward {
    std::string type;                 // "gold", "gems", "pack", "skin"; empty: no reward
    int amount = 0;                   // gold and gems
    int cards = 0;                    // pack: how many random cards
    std::string skin_type;            // skin
    std::string id;                   // skin
    std::vector<std::string> pulled;  // pack, once granted: the ids drawn, in order

    bool empty() const { return type.empty(); }

    static Reward gold(int n) { return Reward{"gold", n, 0, {}, {}, {}}; }
    static Reward gems(int n) { return Reward{"gems", n, 0, {}, {}, {}}; }
    static Reward pack(int n) { return Reward{"pack", 0, n, {}, {}, {}}; }
    static Reward skin(std::string skin_type, std::string id) {
        return Reward{"skin", 0, 0, std::move(skin_type), std::move(id), {}};
    }

    // The keyed form screens and the wire use: `type` and only the keys of that type
    // (`pulled` once granted); the empty reward is an empty object.
    OrderedJson to_json() const;

    bool operator==(const Reward&) const = default;
};

}  // namespace zatra
