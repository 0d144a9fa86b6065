#pragma once
// The current battle-pass season: its constants and the reward of every tier on the free
// and the premium track. Static members only; progress lives in PlayerProfile.
#include "data/reward.hpp"

#include <string>

namespace zatra {

class Loc;

class BattlePass {
public:
    static constexpr int SEASON = 1;
    static constexpr const char* SEASON_NAME_PT = "Temporada 1 — Despertar dos Reis";
    static constexpr const char* SEASON_NAME_EN = "Season 1 — Rise of the Kings";
    static constexpr int TIERS = 30;
    static constexpr int XP_PER_TIER = 100;
    static constexpr int XP_WIN = 60;
    static constexpr int XP_LOSS = 25;
    static constexpr int XP_FIRST_WIN_OF_DAY = 50;  // on top of XP_WIN, once per calendar day
    static constexpr int PREMIUM_COST_GEMS = 200;

    static std::string season_name(const Loc& loc);

    // Tiers 1..30; any other tier has no reward (an empty record).
    static Reward free_reward(int tier);
    static Reward premium_reward(int tier);
    // A short caption: "300 OURO", "PACOTE x5", a skin's name; "?" for an unknown type.
    static std::string reward_text(const Reward& r, const Loc& loc);
};

}  // namespace zatra
