/*
 * Creates and copies units in pooled storage and works out hits, healing and timed armour. A new
 * unit draws its uid from one atomic counter, while a copy keeps its source's uid and leaves the
 * counter alone. A hit runs through total_armor, the limited reduction and the shield before it
 * reaches current_hp, and may end in a call to heal.
 */
#include "core/unit.hpp"

#include "engine/task.hpp"

#include <algorithm>
#include <cmath>

namespace zatra {

namespace {
// Units come and go every match (and by the thousand in a search's copies): their blocks, the
// count and the unit in one, come from the per-thread free lists of the task frames.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    // allocate_shared rebinds the allocator to its own block type, which needs this conversion.
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(detail::pool_alloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { detail::pool_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        // No allocator holds state, so a block from one can be released through another.
        return true;
    }
};
}  // namespace

std::atomic<int> Unit::next_uid_{1};

// Only a snapshot: another thread may take this uid right after the load.
int Unit::peek_next_uid() { return next_uid_.load(std::memory_order_relaxed); }

std::shared_ptr<Unit> Unit::copy_of(const Unit& other) {
    return std::allocate_shared<Unit>(PoolAllocator<Unit>{}, other, CopyTag{});
}

std::shared_ptr<Unit> Unit::make(std::shared_ptr<const CharacterData> data, int owner, Tile pos) {
    return std::allocate_shared<Unit>(PoolAllocator<Unit>{}, std::move(data), owner, pos);
}

// The list is written by hand: a new field left out of it takes its default in copies. The card
// and data pointers are shared with the source, not cloned.
Unit::Unit(const Unit& o, CopyTag)
    : uid(o.uid), data(o.data), owner_id(o.owner_id), pos(o.pos), current_hp(o.current_hp), card(o.card),
      tool_id(o.tool_id), shield(o.shield), bonus_damage_next_attack(o.bonus_damage_next_attack),
      extra_movement_this_turn(o.extra_movement_this_turn), movement_blocked_turns(o.movement_blocked_turns),
      armor_buffs(o.armor_buffs), permanent_extra_movement(o.permanent_extra_movement), max_hp_bonus(o.max_hp_bonus),
      attack_cost_reduction(o.attack_cost_reduction), movement_cost_discount(o.movement_cost_discount),
      movement_range_multiplier(o.movement_range_multiplier), movement_cost_multiplier(o.movement_cost_multiplier),
      reactive_heal_on_survive(o.reactive_heal_on_survive), limited_reduction_amount(o.limited_reduction_amount),
      limited_reduction_charges(o.limited_reduction_charges), moved_this_turn(o.moved_this_turn),
      moved_last_turn(o.moved_last_turn) {}

// A null d becomes a default record, so data is never null. Members initialise in declaration
// order, so data is ready when current_hp reads it; d may be moved from by then.
Unit::Unit(std::shared_ptr<const CharacterData> d, int owner, Tile p)
    : uid(next_uid_.fetch_add(1, std::memory_order_relaxed)),
      data(d ? std::move(d) : std::make_shared<const CharacterData>()), owner_id(owner), pos(p), current_hp(data->hp) {}

int Unit::scaled_movement(int base) const {
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(static_cast<double>(base) * movement_range_multiplier));
}

int Unit::total_armor() const {
    int sum = 0;
    for (const auto& b : armor_buffs) sum += b.amount;
    return sum;
}

// Raising both keeps the damage already taken: 7 of 10 plus 3 becomes 10 of 13.
void Unit::add_max_hp(int amount) {
    max_hp_bonus += amount;
    current_hp += amount;
}

// A hit of 10 against armour 2, reduction 3 and shield 4 goes 8, 5, 1, so dealt is 1: what the
// shield absorbs isn't counted.
DamageResult Unit::take_damage(int amount, bool ignores_armor) {
    DamageResult r;
    if (!ignores_armor) amount = std::max(0, amount - total_armor());
    // A charge is spent even when armour has already cut the hit to 0.
    if (limited_reduction_charges > 0) {
        amount = std::max(0, amount - limited_reduction_amount);
        if (--limited_reduction_charges <= 0) {
            limited_reduction_charges = 0;
            limited_reduction_amount = 0;
            tool_id.clear();
            r.helm_broken = true;
        }
    }
    const int absorbed = std::min(shield, amount);
    shield -= absorbed;
    amount -= absorbed;
    current_hp -= amount;
    r.dealt = amount;
    if (reactive_heal_on_survive > 0 && amount > 0 && !is_dead()) r.healed = heal(reactive_heal_on_survive);
    return r;
}

// Returns the real gain, not the request: 4 on a unit at 9 of 10 gives 1.
int Unit::heal(int amount) {
    const int before = current_hp;
    current_hp = std::min(effective_max_hp(), current_hp + amount);
    return std::max(0, current_hp - before);
}

int Unit::consume_bonus_damage() {
    const int b = bonus_damage_next_attack;
    bonus_damage_next_attack = 0;
    return b;
}

// Blocks don't add up; the longer one wins.
void Unit::block_movement(int turns) { movement_blocked_turns = std::max(movement_blocked_turns, turns); }

void Unit::age_buffs() {
    // Timed buffs age by one and go at 0; permanent ones (negative turns) stay.
    // In place, keeping the order: most units have no buff at all.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < armor_buffs.size(); ++i) {
        ArmorBuff b = armor_buffs[i];
        // Turns of 2 become 1 and stay, 1 becomes 0 and goes; a negative count skips the
        // decrement.
        if (b.turns >= 0 && --b.turns <= 0) continue;
        armor_buffs[kept++] = b;
    }
    armor_buffs.resize(kept);
}

}  // namespace zatra
