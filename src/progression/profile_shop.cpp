/*
 * Sells packs of random cards for gems or gold and trades gems for gold. Both operations pay
 * through spend, which leaves the balance alone when it refuses, and the payment comes before the
 * goods. The profile is saved once both are in place, so a refused purchase writes nothing.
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

// Any currency other than "gems" counts as gold, here and in spend.
int PlayerProfile::balance(const std::string& currency) const { return currency == "gems" ? data_.gems : data_.gold; }

bool PlayerProfile::can_afford(const std::string& currency, int price) const { return balance(currency) >= price; }

std::string PlayerProfile::currency_name(const std::string& currency) const {
    return currency == "gems" ? loc_.t("GEMAS", "GEMS") : loc_.t("OURO", "GOLD");
}

std::string PlayerProfile::not_enough_message(const std::string& currency) const {
    return currency == "gems" ? loc_.t("Gemas insuficientes.", "Not enough gems.")
                              : loc_.t("Ouro insuficiente.", "Not enough gold.");
}

// Takes the price only when the balance covers it: 100 gold less a price of 100 leaves 0, while
// 101 is refused. A negative price is refused because subtracting it would add money.
bool PlayerProfile::spend(const std::string& currency, int price) {
    if (price < 0 || !can_afford(currency, price)) return false;
    (currency == "gems" ? data_.gems : data_.gold) -= price;
    return true;
}

std::vector<std::string> PlayerProfile::buy_pack(const std::string& kind) {
    for (const auto& p : PACKS) {
        if (kind != p.kind) continue;
        // An empty list stands for a refused payment and for an unknown kind alike.
        if (!spend(p.currency, p.price)) return {};
        auto pulled = add_random_cards(p.cards);
        save_profile();
        return pulled;
    }
    return {};
}

std::string PlayerProfile::exchange_gems(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(GEM_EXCHANGE))) return "?";
    const GemTrade& t = GEM_EXCHANGE[index];
    if (!spend("gems", t.gems)) return not_enough_message("gems");
    data_.gold = add_clamped(data_.gold, t.gold);
    save_profile();
    return "";
}

}  // namespace zatra
