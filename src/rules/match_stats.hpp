#pragma once
// What happened in a match, per unit and per player, for the end screen and its MVP.
#include "core/unit.hpp"
#include "engine/json_util.hpp"

#include <array>
#include <string>
#include <vector>

namespace zatra {

// Counters shared by unit and player records; a unit's count also goes to its owner's record
// where that record has the key (damage_taken is the unit's only).
enum class StatKey { KILLS, DAMAGE, DAMAGE_TAKEN, HEALING, STEPS, COINS, ATTACKS };

struct UnitStats {
    int uid = 0;
    std::string id;
    int owner = 0;
    int kills = 0;
    int damage = 0;
    int damage_taken = 0;
    int healing = 0;
    int steps = 0;
    int coins = 0;
    int attacks = 0;
    bool alive = true;
    std::string skin;

    bool empty() const { return uid == 0; }
    int* counter(StatKey key) {
        switch (key) {
            case StatKey::KILLS: return &kills;
            case StatKey::DAMAGE: return &damage;
            case StatKey::DAMAGE_TAKEN: return &damage_taken;
            case StatKey::HEALING: return &healing;
            case StatKey::STEPS: return &steps;
            case StatKey::COINS: return &coins;
            case StatKey::ATTACKS: return &attacks;
        }
        return nullptr;
    }
    OrderedJson to_json() const;
};

struct PlayerStats {
    int kills = 0;
    int damage = 0;
    int healing = 0;
    int steps = 0;
    int coins = 0;
    int attacks = 0;
    int cards = 0;
    int deployed = 0;
    int lost = 0;
    int hazard_damage = 0;
    int turns = 0;

    // The counter of that key, or none where player records do not count it.
    int* counter(StatKey key) {
        switch (key) {
            case StatKey::KILLS: return &kills;
            case StatKey::DAMAGE: return &damage;
            case StatKey::HEALING: return &healing;
            case StatKey::STEPS: return &steps;
            case StatKey::COINS: return &coins;
            case StatKey::ATTACKS: return &attacks;
            case StatKey::DAMAGE_TAKEN: return nullptr;
        }
        return nullptr;
    }
    OrderedJson to_json() const;
};

struct MatchStats {
    std::vector<UnitStats> units;        // creation order, which is deploy order
    std::array<PlayerStats, 2> players;  // players 1 and 2

    void clear();
    // The record of that uid, or none.
    UnitStats* find(int uid);
    const UnitStats* find(int uid) const;
    PlayerStats& player(int player_id) { return players[player_id == 2 ? 1 : 0]; }
    const PlayerStats& player(int player_id) const { return players[player_id == 2 ? 1 : 0]; }
    // {"units": {"<uid>": {...}}, "players": {"1": {...}, "2": {...}}}
    OrderedJson to_json() const;
};

// The key of a statistic by its name ("kills", "damage"...); false when unknown.
bool parse_stat_key(const std::string& name, StatKey& out);

}  // namespace zatra
