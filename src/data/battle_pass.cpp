/*
 * Works out each tier's reward by rule instead of from a table, and captions rewards in the
 * player's language.
 */
#include "data/battle_pass.hpp"

#include "core/loc.hpp"
#include "data/skins.hpp"

namespace zatra {

std::string BattlePass::season_name(const Loc& loc) { return loc.t(SEASON_NAME_PT, SEASON_NAME_EN); }

Reward BattlePass::free_reward(int tier) {
    if (tier < 1 || tier > TIERS) return {};
    // The order decides shared multiples: tier 15 pays gems, not a pack. Tier 7 falls through to
    // 40 + 35 = 75 gold.
    if (tier % 5 == 0) return Reward::gems(10);
    if (tier % 3 == 0) return Reward::pack(3);
    return Reward::gold(40 + 5 * tier);
}

Reward BattlePass::premium_reward(int tier) {
    if (tier < 1 || tier > TIERS) return {};
    // The skin tiers are multiples of 5 as well, so they must be tested before the gems rule.
    if (tier == 10) return Reward::skin(Skins::TYPE_BACKGROUND, "arcane");
    if (tier == 20) return Reward::skin(Skins::TYPE_PIECE, "frost");
    if (tier == 30) return Reward::skin(Skins::TYPE_CARD, "diamond");
    if (tier % 5 == 0) return Reward::gems(30);
    if (tier % 2 == 0) return Reward::pack(5);
    // Only odd tiers not divisible by 5 get here: tier 7 pays 170 gold.
    return Reward::gold(100 + 10 * tier);
}

std::string BattlePass::reward_text(const Reward& r, const Loc& loc) {
    if (r.type == "gold") return std::to_string(r.amount) + " " + loc.t("OURO", "GOLD");
    if (r.type == "gems") return std::to_string(r.amount) + " " + loc.t("GEMAS", "GEMS");
    if (r.type == "pack") return loc.tf("PACOTE x%d", "PACK x%d", r.cards);
    if (r.type == "skin") return Skins::display_name(r.skin_type, r.id, loc);
    return "?";
}

}  // namespace zatra
