#pragma once
// Attacks: queued during a turn (paid at once, nothing hit yet) and resolved together when
// the turn ends, with short waits between blows for the board view. Owns who may target whom,
// range, cost, the class rules of damage, area splash, attacks on Boulders, Healers that heal
// instead of hitting, and the previews shown before an attack is confirmed.
#include "core/board_state.hpp"
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "engine/task.hpp"

#include <string>
#include <vector>

namespace zatra {

class Services;

struct AttackRecord {
    UnitPtr attacker;
    UnitPtr target;  // none for an attack on a Boulder
    Tile wall;       // the Boulder's tile when target is none

    bool is_wall_attack() const { return target == nullptr; }
};

// heal/splash are left false/0 for a Boulder preview.
struct AttackPreview {
    bool heal = false;
    int amount = 0;
    int hp_after = 0;
    bool kill = false;
    int splash = 0;
};

class CombatManager {
public:
    static constexpr double LUNGE_OUT = 0.09;
    static constexpr double LUNGE_BACK = 0.15;
    static constexpr double DELAY_BETWEEN_ATTACKS = 0.08;
    static constexpr double DEATH_WAIT = 0.35;

    explicit CombatManager(Services& services);
    CombatManager(const CombatManager&) = delete;
    CombatManager& operator=(const CombatManager&) = delete;

    void reset();
    const std::vector<AttackRecord>& queued() const { return queued_; }

    // Inline: the computer asks these for every pair of units, every turn.
    int get_attack_cost(const Unit& attacker) const {
        int cost = attacker.data->attack_cost - attacker.attack_cost_reduction;
        if (attacker.data->tactician_class == TacticianClass::ARCHER && attacker.moved_last_turn) cost -= 1;
        return cost > 0 ? cost : 0;
    }
    bool is_valid_target_kind(const Unit& attacker, const UnitPtr& target) const {
        if (!target || target.get() == &attacker || target->is_dead()) return false;
        if (attacker.data->is_healer()) return target->owner_id == attacker.owner_id;
        return target->owner_id != attacker.owner_id;
    }
    bool is_in_range(const Unit& attacker, const Unit& target) const {
        return BoardState::chebyshev(attacker.pos, target.pos) <= attacker.data->attack_range;
    }
    bool can_target(const Unit& attacker, const UnitPtr& target) const {
        return is_valid_target_kind(attacker, target) && is_in_range(attacker, *target);
    }
    Tile target_pos(const AttackRecord& record) const;

    std::string check_attack(const UnitPtr& attacker, const UnitPtr& target) const;
    std::string queue_attack(const UnitPtr& attacker, const UnitPtr& target);
    std::string check_wall_attack(const UnitPtr& attacker, Tile tile) const;
    std::string queue_wall_attack(const UnitPtr& attacker, Tile tile);

    // Inline: the computer asks it for each unit it weighs.
    bool has_queued_attack_for(const UnitPtr& unit) const {
        for (const auto& r : queued_)
            if (r.attacker == unit) return true;
        return false;
    }
    std::vector<AttackRecord> queued_attacks_of(int player_id) const;
    bool has_unused_attack_opportunity(int player_id) const;

    int get_modified_damage(const Unit& attacker, const Unit& target, int base) const;
    int attack_power(const Unit& attacker) const;
    AttackPreview preview_attack(const UnitPtr& attacker, const UnitPtr& target) const;
    AttackPreview preview_wall_attack(const UnitPtr& attacker, Tile tile) const;
    bool is_attack_from_behind(const Unit& attacker, const Unit& target) const;
    std::vector<UnitPtr> get_splash_targets(const Unit& attacker, const Unit& primary) const;

    // Resolves the whole queue in order and adds the units it killed to `killed` (which the
    // caller keeps alive meanwhile). Waits between blows through GameManager::wait; stops at
    // once when the match changes under it.
    Task<> resolve_queued_attacks(std::vector<UnitPtr>& killed);
    // The same at once, for a match whose waits are all instant (GameManager::instant_waits):
    // the same blows and events in the same order, without a task.
    void resolve_queued_attacks_now(std::vector<UnitPtr>& killed);

    // Removes the last queued record of this attacker against this target (none: a Boulder);
    // false when there is none. Used by undo.
    bool unqueue(const UnitPtr& attacker, const UnitPtr& target);

private:
    friend class MatchCopy;
    // Why an attack is refused (NONE: it is not). The checks answer with this, so that the
    // text is built only for a refusal.
    enum class Refusal {
        NONE,
        NO_ATTACKER,
        NOT_TURN,
        ATTACK_LIMIT,
        ALREADY_ATTACKED,
        COINS,
        HEALER_TARGET,
        ENEMY_TARGET,
        OUT_OF_RANGE,
        NO_WALL,
        HEALER_WALL
    };
    // The inline ones are defined and called in combat_manager.cpp alone.
    inline Refusal attacker_refusal(const Unit& attacker) const;
    inline Refusal attack_refusal(const UnitPtr& attacker, const UnitPtr& target) const;
    Refusal wall_attack_refusal(const UnitPtr& attacker, Tile tile) const;
    std::string refusal_text(Refusal refusal, const Unit* attacker) const;
    std::string pay_and_queue(const UnitPtr& attacker, const UnitPtr& target, Tile wall);
    // The steps of one queued attack, shared by both resolutions: whether it is struck (and its
    // power, taken from the attacker), then the blow landing, then the dead taken off the board
    // at the end (true when there were any, which the board view waits for).
    inline bool begin_strike(const AttackRecord& rec, int& power);
    inline void land_strike(const AttackRecord& rec, int power, std::vector<UnitPtr>& killed);
    // One unit hit by a blow of that amount.
    inline void hit(const Unit& attacker, const UnitPtr& victim, int amount, std::vector<UnitPtr>& killed);
    inline bool clear_killed(const std::vector<UnitPtr>& killed);
    // The queue's storage comes back for the next turn once a resolution is done with it.
    inline void give_back(std::vector<AttackRecord>& queue);

    Services& services_;
    std::vector<AttackRecord> queued_;
    // The units one blow hits: the target and, for an area attack, its neighbours.
    struct Blow {
        UnitPtr victim;
        int amount;
    };
    std::vector<Blow> blows_;  // scratch of resolve_queued_attacks
};

}  // namespace zatra
