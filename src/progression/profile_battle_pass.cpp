/*
 * Turns one stored experience total into battle pass tiers and pays out the rewards of reached
 * tiers. The tier is never stored: bp_tier derives it from bp_xp, and both claiming and counting
 * go through bp_can_claim, which compares it with the free and premium claimed lists. A claim or a
 * premium purchase changes the data in memory first and then saves.
 */
#include "progression/player_profile.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "engine/utf8.hpp"
#include "progression/profile_fields.hpp"
#include "progression/secret_store.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>

namespace zatra {

using namespace profile_fields;

int PlayerProfile::bp_tier() const {
    return std::min(BattlePass::TIERS, std::max(0, data_.bp_xp) / BattlePass::XP_PER_TIER);
}

int PlayerProfile::bp_tier_progress() const {
    // At the last tier the remainder would start again from 0, so a full tier is reported instead.
    if (bp_tier() >= BattlePass::TIERS) return BattlePass::XP_PER_TIER;
    return std::max(0, data_.bp_xp) % BattlePass::XP_PER_TIER;
}

bool PlayerProfile::bp_can_claim(int tier, bool premium) const {
    if (tier < 1 || tier > bp_tier()) return false;
    if (premium) return data_.bp_premium && !contains(data_.bp_claimed_premium, tier);
    return !contains(data_.bp_claimed_free, tier);
}

Reward PlayerProfile::bp_claim(int tier, bool premium) {
    // A refused claim returns a default Reward and touches neither the lists nor the file.
    if (!bp_can_claim(tier, premium)) return {};
    (premium ? data_.bp_claimed_premium : data_.bp_claimed_free).push_back(tier);
    Reward r = grant_reward(premium ? BattlePass::premium_reward(tier) : BattlePass::free_reward(tier));
    save_profile();
    return r;
}

std::string PlayerProfile::bp_unlock_premium() {
    // An empty text means success, so asking again costs no gems.
    if (data_.bp_premium) return "";
    if (!spend("gems", BattlePass::PREMIUM_COST_GEMS)) return not_enough_message("gems");
    data_.bp_premium = true;
    save_profile();
    return "";
}

int PlayerProfile::bp_claimable_count() const {
    int n = 0;
    for (int t = 1; t <= bp_tier(); ++t) n += (bp_can_claim(t, false) ? 1 : 0) + (bp_can_claim(t, true) ? 1 : 0);
    return n;
}

}  // namespace zatra
