/*
 * Resets and credits the two players' coins, ignoring player ids other than 1 and 2 and announcing
 * the new total.
 */
#include "rules/mana_system.hpp"

namespace zatra {

ManaSystem::ManaSystem(Services& /*services*/) {}

void ManaSystem::reset() {
    for (int pid = 1; pid <= 2; ++pid) {
        coins_[slot(pid)] = starting_mana;
        pending_[slot(pid)] = 0;
        if (!mana_changed.empty()) mana_changed.emit(pid, coins_[slot(pid)]);
    }
}

// Bonuses add up here until add_for_round pays them; coins stay unchanged, so nothing is
// announced.
void ManaSystem::add_pending_bonus(int player_id, int amount) {
    if (!valid(player_id)) return;
    pending_[slot(player_id)] += amount;
}

void ManaSystem::add_now(int player_id, int amount) {
    if (!valid(player_id)) return;
    coins_[slot(player_id)] += amount;
    if (!mana_changed.empty()) mana_changed.emit(player_id, coins_[slot(player_id)]);
}

}  // namespace zatra
