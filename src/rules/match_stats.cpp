/*
 * Finds the record of a unit, turns statistic names into keys, and gathers the counters of units
 * and players into one JSON object through nested to_json calls.
 */
#include "rules/match_stats.hpp"

#include <array>
#include <utility>

namespace zatra {

OrderedJson UnitStats::to_json() const {
    return OrderedJson{{"uid", uid},         {"id", id},         {"owner", owner},
                       {"kills", kills},     {"damage", damage}, {"damage_taken", damage_taken},
                       {"healing", healing}, {"steps", steps},   {"coins", coins},
                       {"attacks", attacks}, {"alive", alive},   {"skin", skin}};
}

OrderedJson PlayerStats::to_json() const {
    return OrderedJson{{"kills", kills},     {"damage", damage},
                       {"healing", healing}, {"steps", steps},
                       {"coins", coins},     {"attacks", attacks},
                       {"cards", cards},     {"deployed", deployed},
                       {"lost", lost},       {"hazard_damage", hazard_damage},
                       {"turns", turns}};
}

void MatchStats::clear() {
    units.clear();
    players = {};
}

// Searches from the newest record back, so the latest wins if a uid occurs twice. The pointer goes
// into the vector: adding a unit or clear() can leave it dangling.
UnitStats* MatchStats::find(int uid) {
    for (auto it = units.rbegin(); it != units.rend(); ++it)
        if (it->uid == uid) return &*it;
    return nullptr;
}

// The shared search changes nothing, so const is dropped for the call only and returns with the
// result.
const UnitStats* MatchStats::find(int uid) const { return const_cast<MatchStats*>(this)->find(uid); }

OrderedJson MatchStats::to_json() const {
    OrderedJson u = OrderedJson::object();
    // JSON keys are text, so uid 7 becomes "7"; a repeated uid would overwrite the earlier record.
    for (const auto& r : units) u[std::to_string(r.uid)] = r.to_json();
    return OrderedJson{{"units", u}, {"players", {{"1", players[0].to_json()}, {"2", players[1].to_json()}}}};
}

bool parse_stat_key(const std::string& name, StatKey& out) {
    static constexpr std::array<std::pair<const char*, StatKey>, 7> kNames{{
        {"kills", StatKey::KILLS},
        {"damage", StatKey::DAMAGE},
        {"damage_taken", StatKey::DAMAGE_TAKEN},
        {"healing", StatKey::HEALING},
        {"steps", StatKey::STEPS},
        {"coins", StatKey::COINS},
        {"attacks", StatKey::ATTACKS},
    }};
    for (const auto& [n, k] : kNames)
        if (name == n) {
            // Written on a match only; an unknown name leaves the caller's value as it was.
            out = k;
            return true;
        }
    return false;
}

}  // namespace zatra
