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

int ManaSystem::gain_for_round(int round_number) {
    // Rounds count from 1; a round number below that is read on the same cycle.
    const int n = static_cast<int>(MANA_SEQUENCE.size());
    const int i = ((round_number - 1) % n + n) % n;
    return MANA_SEQUENCE[static_cast<std::size_t>(i)];
}

void ManaSystem::add_for_round(int player_id, int round_number) {
    if (!valid(player_id)) return;
    coins_[slot(player_id)] += gain_for_round(round_number) + pending_[slot(player_id)];
    pending_[slot(player_id)] = 0;
    if (!mana_changed.empty()) mana_changed.emit(player_id, coins_[slot(player_id)]);
}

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
