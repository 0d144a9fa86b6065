#pragma once
// One Tactician on the board: its kind, owner, place, hit points and every modifier that
// cards put on it, with the damage and healing arithmetic.
#include "core/tile.hpp"
#include "data/character_data.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

class Loc;
class CardBase;

struct ArmorBuff {
    int amount = 0;
    int turns = 0;  // below 0: permanent
};

struct DamageResult {
    int dealt = 0;
    int healed = 0;
    bool helm_broken = false;
};

class Unit {
public:
    Unit(std::shared_ptr<const CharacterData> data, int owner, Tile pos);
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    const int uid;
    const std::shared_ptr<const CharacterData> data;
    int owner_id;
    Tile pos;
    int current_hp;
    std::shared_ptr<CardBase> card;
    std::string tool_id;
    int shield = 0;
    int bonus_damage_next_attack = 0;
    int extra_movement_this_turn = 0;
    int movement_blocked_turns = 0;
    std::vector<ArmorBuff> armor_buffs;
    int permanent_extra_movement = 0;
    int max_hp_bonus = 0;
    int attack_cost_reduction = 0;
    int movement_cost_discount = 0;
    double movement_range_multiplier = 1.0;
    double movement_cost_multiplier = 1.0;
    int reactive_heal_on_survive = 0;
    int limited_reduction_amount = 0;
    int limited_reduction_charges = 0;
    bool moved_this_turn = false;
    bool moved_last_turn = false;
    // Where the rules keep this unit's statistics record: an index that holds only for that
    // book (one per match of one set of rules). Bookkeeping, not state: copies start without.
    mutable std::uint64_t stats_book = 0;
    mutable std::size_t stats_slot = 0;

    bool is_dead() const { return current_hp <= 0; }
    bool has_tool() const { return !tool_id.empty(); }
    int effective_max_hp() const { return data->hp + max_hp_bonus; }
    int effective_movement() const {
        // Inline for the usual multiplier: movement asks this for every unit it looks at.
        const int base = data->movement + extra_movement_this_turn + permanent_extra_movement;
        return movement_range_multiplier == 1.0 ? base : scaled_movement(base);
    }
    int total_armor() const;
    std::string display_name(const Loc& loc) const { return data->get_display_name(loc); }

    void add_max_hp(int amount);
    // Armour (unless ignored), then the Helm, then the shield, then hit points; a survivor
    // with a reactive heal is healed after a damaging hit.
    DamageResult take_damage(int amount, bool ignores_armor);
    int heal(int amount);
    void add_bonus_damage(int amount) { bonus_damage_next_attack += amount; }
    int consume_bonus_damage();
    void block_movement(int turns);
    // Both run for every unit every round, inline; most units have no buff to age.
    void tick_round() {
        if (!armor_buffs.empty()) age_buffs();
    }
    void end_own_turn() {
        extra_movement_this_turn = 0;
        moved_last_turn = moved_this_turn;
        moved_this_turn = false;
        if (movement_blocked_turns > 0) --movement_blocked_turns;
    }

    // The id counter is shared by every unit of the run and never reset (a search on another
    // thread spawns units too, hence atomic).
    static int peek_next_uid();

    // A copy of every field, the id included: the same unit in a copied match.
    static std::shared_ptr<Unit> copy_of(const Unit& other);
    // A new unit, as the constructor makes it, in storage the rules recycle.
    static std::shared_ptr<Unit> make(std::shared_ptr<const CharacterData> data, int owner, Tile pos);

private:
    int scaled_movement(int base) const;
    void age_buffs();
    struct CopyTag {};

public:
    // For copy_of only (the tag cannot be named outside): public so that make_shared can
    // build the unit and its count in one allocation.
    Unit(const Unit& other, CopyTag);

private:
    static std::atomic<int> next_uid_;
};

using UnitPtr = std::shared_ptr<Unit>;

}  // namespace zatra
