/*
 * Runs the daily shop and the daily gift, both tied to the local date as text. Offers are not
 * stored: each call draws them again from a seed made of the date, and only the bought slot
 * numbers are kept. A new day is noticed when daily_offers or the gift check next runs, not by a
 * timer.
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

std::uint32_t PlayerProfile::daily_hash(const std::string& s) {
    // FNV-1a in 32 bits; the multiplication is meant to wrap, which unsigned arithmetic
    // guarantees.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::vector<DailyOffer> PlayerProfile::daily_offers() {
    const std::string today = day_key();
    // Slot numbers refer to one day's draw, so yesterday's purchases must go before bought is
    // filled in below.
    if (data_.daily_day != today) {
        data_.daily_day = today;
        data_.daily_bought.clear();
    }
    Rng r(daily_hash(today + "zatra"));
    // A copy, because each drawn card is erased from it so that no position is offered twice.
    std::vector<std::string> pool = catalogue();
    std::vector<DailyOffer> out;
    for (int slot = 0; slot < DAILY_OFFER_SLOTS && !pool.empty(); ++slot) {
        const auto i = static_cast<std::size_t>(r.randi_range(0, static_cast<std::int64_t>(pool.size()) - 1));
        DailyOffer o;
        o.slot = slot;
        o.card = pool[i];
        o.price = is_tactician(o.card) ? DAILY_TACTICIAN_PRICE : DAILY_CARD_PRICE;
        o.bought = contains(data_.daily_bought, slot);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(std::move(o));
    }
    return out;
}

std::string PlayerProfile::buy_daily_offer(int slot) {
    // Asking for the offers first also moves the profile to the current day, so a purchase after
    // midnight is judged against the new list.
    const auto offers = daily_offers();
    if (slot < 0 || slot >= static_cast<int>(offers.size())) return "?";
    const DailyOffer& o = offers[static_cast<std::size_t>(slot)];
    if (o.bought) return loc_.t("Já compraste esta oferta hoje.", "You already bought this offer today.");
    if (!spend(o.currency, o.price)) return not_enough_message(o.currency);
    add_copies(o.card, 1);
    data_.daily_bought.push_back(slot);
    save_profile();
    return "";
}

bool PlayerProfile::daily_gift_available() const { return data_.last_gift_day != day_key(); }

Reward PlayerProfile::daily_gift() const {
    // Even days of the month give gems and odd days gold, so day 31 followed by day 1 gives gold
    // twice.
    return now().day % 2 == 0 ? Reward::gems(DAILY_GIFT_GEMS) : Reward::gold(DAILY_GIFT_GOLD);
}

Reward PlayerProfile::claim_daily_gift() {
    if (!daily_gift_available()) return {};
    data_.last_gift_day = day_key();
    Reward r = grant_reward(daily_gift());
    save_profile();
    return r;
}

std::string PlayerProfile::day_key() const {
    const LocalTime t = now();
    return format_text("%04d-%02d-%02d", t.year, t.month, t.day);
}

int PlayerProfile::seconds_to_next_day() const {
    const LocalTime t = now();
    // At 23:59:00 this gives 60; at midnight exactly it gives 86400, not 0.
    return 86400 - (t.hour * 3600 + t.minute * 60 + t.second);
}

}  // namespace zatra
