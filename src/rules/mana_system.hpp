#pragma once
// Each player's coins in a match (mana in the operations, coins in every text): the starting
// amount, the gain of each turn by a fixed six-round cycle, immediate gains and spending.
#include "engine/signal.hpp"

#include <array>

namespace zatra {

class Services;

class ManaSystem {
public:
    static constexpr int STARTING_MANA = 2;
    static constexpr std::array<int, 6> MANA_SEQUENCE{1, 2, 3, 2, 1, 2};

    explicit ManaSystem(Services& services);
    ManaSystem(const ManaSystem&) = delete;
    ManaSystem& operator=(const ManaSystem&) = delete;

    // What each player holds when a match starts.
    int starting_mana = STARTING_MANA;

    // (player_id, new value) after every change of a player's coins.
    Signal<int, int> mana_changed;

    void reset();
    static int gain_for_round(int round_number) {
        // Rounds count from 1; a round number below that is read on the same cycle.
        constexpr int n = static_cast<int>(MANA_SEQUENCE.size());
        const int i = round_number >= 1 ? (round_number - 1) % n : ((round_number - 1) % n + n) % n;
        return MANA_SEQUENCE[static_cast<std::size_t>(i)];
    }
    // Inline (forced: the end of a turn is big enough that it would not be): every turn begins here.
    [[gnu::always_inline]] void add_for_round(int player_id, int round_number) {
        if (!valid(player_id)) return;
        int& coins = coins_[slot(player_id)];
        int& pending = pending_[slot(player_id)];
        coins += gain_for_round(round_number) + pending;
        pending = 0;
        if (!mana_changed.empty()) mana_changed.emit(player_id, coins);
    }
    void add_pending_bonus(int player_id, int amount);
    void add_now(int player_id, int amount);
    // Inline: the computer asks these for every choice it weighs.
    int get_mana(int player_id) const { return valid(player_id) ? coins_[slot(player_id)] : 0; }
    int pending_bonus(int player_id) const { return valid(player_id) ? pending_[slot(player_id)] : 0; }
    bool can_afford(int player_id, int amount) const { return valid(player_id) && amount <= coins_[slot(player_id)]; }
    // Spends when the player holds enough; a refusal changes nothing and announces nothing.
    // Inline: every move and attack pays here.
    bool try_spend(int player_id, int amount) {
        // A negative price would be a gain in disguise: refuse it.
        if (!valid(player_id) || amount < 0 || amount > coins_[slot(player_id)]) return false;
        coins_[slot(player_id)] -= amount;
        if (!mana_changed.empty()) mana_changed.emit(player_id, coins_[slot(player_id)]);
        return true;
    }

private:
    friend class MatchCopy;
    static bool valid(int player_id) { return player_id == 1 || player_id == 2; }
    static int slot(int player_id) { return player_id - 1; }

    std::array<int, 2> coins_{STARTING_MANA, STARTING_MANA};
    std::array<int, 2> pending_{0, 0};
};

}  // namespace zatra
