/*
 * Keeps which skins the profile owns and which it wears, in two maps keyed by skin type: a list of
 * ids, and a single id. Buying runs its refusals first, pays through spend, then adds the skin,
 * equips it and saves. Equipping accepts owned skins only, and reading falls back to the type's
 * default.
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

std::string PlayerProfile::equipped_background() const { return equipped(Skins::TYPE_BACKGROUND); }

bool PlayerProfile::owns_skin(const std::string& type, const std::string& id) const {
    auto it = data_.owned_skins.find(type);
    return it != data_.owned_skins.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

std::string PlayerProfile::equipped(const std::string& type) const {
    auto it = data_.equipped_skins.find(type);
    // An empty id counts as nothing equipped, just like a missing type.
    return it == data_.equipped_skins.end() || it->second.empty() ? Skins::default_for(type) : it->second;
}

std::string PlayerProfile::buy_skin(const std::string& type, const std::string& id) {
    const SkinInfo s = Skins::info(type, id);
    if (s.empty()) return "?";
    if (owns_skin(type, id)) return loc_.t("Já tens esta skin.", "You already own this skin.");
    // This has to come before spend, which takes any currency but "gems" out of gold: "pass" would
    // be charged as gold.
    if (s.currency == "pass") return loc_.t("Exclusiva do Passe de Batalha.", "Battle Pass exclusive.");
    if (!spend(s.currency, s.price)) return not_enough_message(s.currency);
    data_.owned_skins[type].push_back(id);
    data_.equipped_skins[type] = id;
    save_profile();
    return "";
}

void PlayerProfile::equip_skin(const std::string& type, const std::string& id) {
    if (!owns_skin(type, id)) return;
    data_.equipped_skins[type] = id;
    save_profile();
}

}  // namespace zatra
