/*
 * Applies a finished match to the profile and pays everything it unlocks. record_match_result
 * notes the old standing, changes gold, trophies and experience, then pays newly reached arenas
 * and ranks through grant_reward, and saves once at the end. The claimed lists ensure that falling
 * back and climbing again does not pay twice. grant_reward does not save, so its callers must.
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

MatchRewards PlayerProfile::record_match_result(bool won, bool ranked) {
    const int gold_change = won ? WIN_GOLD : LOSS_GOLD;
    // A ranked match moves rank points instead of trophies.
    const int trophy_change = ranked ? 0 : (won ? WIN_TROPHIES : LOSS_TROPHIES);
    const int trophies_before = data_.trophies;
    const int tier_before = bp_tier();
    const int arena_before = Arenas::index_for(data_.trophies);

    int xp = won ? BattlePass::XP_WIN : BattlePass::XP_LOSS;
    const std::string today = day_key();
    // Only a win uses up the day's bonus; losses before it do not.
    if (won && data_.last_first_win_day != today) {
        data_.last_first_win_day = today;
        xp += BattlePass::XP_FIRST_WIN_OF_DAY;
    }
    data_.gold = add_clamped(data_.gold, gold_change);
    data_.trophies = add_clamped(data_.trophies, trophy_change);
    data_.bp_xp = add_clamped(data_.bp_xp, xp);

    MatchRewards out;
    const int arena_after = Arenas::index_for(data_.trophies);
    // Goes through every arena up to the current one, so crossing two at once pays both. Index 0
    // is the starting arena and is skipped.
    for (int i = 1; i <= arena_after; ++i) {
        if (contains(data_.arenas_claimed, i)) continue;
        data_.arenas_claimed.push_back(i);
        for (const auto& r : Arenas::get_arena(i).rewards) out.arena_rewards.push_back(grant_reward(r));
    }
    // Taken before the update below, because the result compares the old rank with the new one.
    const int rank_before = data_.rank_points;
    if (ranked) {
        data_.rank_points =
            static_cast<int>(std::min<long long>(Ranks::points_after(data_.rank_points, won), MAX_AMOUNT));
        for (int i = 1; i <= Ranks::rank_for(data_.rank_points); ++i) {
            if (contains(data_.ranks_claimed, i)) continue;
            data_.ranks_claimed.push_back(i);
            for (const auto& r : Ranks::LIST()[static_cast<std::size_t>(i)].rewards) {
                // Rank rewards join the same list as arena rewards, after them.
                out.arena_rewards.push_back(grant_reward(r));
            }
        }
    }
    save_profile();

    out.won = won;
    out.gold_delta = gold_change;
    // A loss reports what was really taken: with 3 trophies and a change of -5, the floor at 0
    // makes it -3. A win reports the full amount.
    out.trophy_delta = won ? trophy_change : data_.trophies - trophies_before;
    // This total includes gold from arena and rank rewards, so it can rise by more than
    // gold_delta.
    out.gold = data_.gold;
    out.trophies = data_.trophies;
    out.xp_delta = xp;
    out.bp_tier = bp_tier();
    out.bp_tier_up = out.bp_tier > tier_before;
    out.new_arena = arena_after > arena_before ? arena_after : -1;
    out.ranked = ranked;
    out.rank_before = rank_before;
    out.rank_points = data_.rank_points;
    out.new_rank = ranked && Ranks::rank_for(data_.rank_points) > Ranks::rank_for(rank_before)
                       ? Ranks::rank_for(data_.rank_points)
                       : -1;
    return out;
}

Reward PlayerProfile::grant_reward(const Reward& r) {
    // The returned copy repeats the request and, for a pack, adds the drawn cards so the caller
    // can show them.
    Reward out = r;
    if (r.type == "gold") {
        data_.gold = add_clamped(data_.gold, r.amount);
    } else if (r.type == "gems") {
        data_.gems = add_clamped(data_.gems, r.amount);
    } else if (r.type == "pack") {
        out.pulled = add_random_cards(r.cards);
    } else if (r.type == "skin") {
        // A skin that is unknown or already owned changes nothing, though the reward is still
        // returned.
        if (Skins::exists(r.skin_type, r.id) && !owns_skin(r.skin_type, r.id))
            data_.owned_skins[r.skin_type].push_back(r.id);
    }
    return out;
}

}  // namespace zatra
