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
    const int trophy_change = ranked ? 0 : (won ? WIN_TROPHIES : LOSS_TROPHIES);
    const int trophies_before = trophies;
    const int tier_before = bp_tier();
    const int arena_before = Arenas::index_for(trophies);

    int xp = won ? BattlePass::XP_WIN : BattlePass::XP_LOSS;
    const std::string today = day_key();
    if (won && last_first_win_day != today) {
        last_first_win_day = today;
        xp += BattlePass::XP_FIRST_WIN_OF_DAY;
    }
    gold = add_clamped(gold, gold_change);
    trophies = add_clamped(trophies, trophy_change);
    bp_xp = add_clamped(bp_xp, xp);

    MatchRewards out;
    const int arena_after = Arenas::index_for(trophies);
    for (int i = 1; i <= arena_after; ++i) {
        if (contains(arenas_claimed, i)) continue;
        arenas_claimed.push_back(i);
        for (const auto& r : Arenas::get_arena(i).rewards) out.arena_rewards.push_back(grant_reward(r));
    }
    const int rank_before = rank_points;
    if (ranked) {
        rank_points = static_cast<int>(std::min<long long>(Ranks::points_after(rank_points, won), MAX_AMOUNT));
        for (int i = 1; i <= Ranks::rank_for(rank_points); ++i) {
            if (contains(ranks_claimed, i)) continue;
            ranks_claimed.push_back(i);
            for (const auto& r : Ranks::LIST()[static_cast<std::size_t>(i)].rewards) {
                out.arena_rewards.push_back(grant_reward(r));
            }
        }
    }
    save_profile();

    out.won = won;
    out.gold_delta = gold_change;
    out.trophy_delta = won ? trophy_change : trophies - trophies_before;
    out.gold = gold;
    out.trophies = trophies;
    out.xp_delta = xp;
    out.bp_tier = bp_tier();
    out.bp_tier_up = out.bp_tier > tier_before;
    out.new_arena = arena_after > arena_before ? arena_after : -1;
    out.ranked = ranked;
    out.rank_before = rank_before;
    out.rank_points = rank_points;
    out.new_rank =
        ranked && Ranks::rank_for(rank_points) > Ranks::rank_for(rank_before) ? Ranks::rank_for(rank_points) : -1;
    return out;
}

Reward PlayerProfile::grant_reward(const Reward& r) {
    Reward out = r;
    if (r.type == "gold") {
        gold = add_clamped(gold, r.amount);
    } else if (r.type == "gems") {
        gems = add_clamped(gems, r.amount);
    } else if (r.type == "pack") {
        out.pulled = add_random_cards(r.cards);
    } else if (r.type == "skin") {
        if (Skins::exists(r.skin_type, r.id) && !owns_skin(r.skin_type, r.id)) owned_skins[r.skin_type].push_back(r.id);
    }
    return out;
}

}  // namespace zatra
