/*
 * Sets up and closes down the player's profile and changes its account, computer-level and rank
 * fields. The constructor takes the folder's lock, loads the save and then registers a callback
 * that stores and saves each language change. The setters here change memory only, so their
 * callers must call save_profile() to keep the result.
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

OrderedJson MatchRewards::to_json() const {
    OrderedJson j;
    j["won"] = won;
    j["gold_delta"] = gold_delta;
    j["trophy_delta"] = trophy_delta;
    j["gold"] = gold;
    j["trophies"] = trophies;
    j["xp_delta"] = xp_delta;
    j["bp_tier"] = bp_tier;
    j["bp_tier_up"] = bp_tier_up;
    j["new_arena"] = new_arena;
    j["ranked"] = ranked;
    j["rank_before"] = rank_before;
    j["rank_points"] = rank_points;
    j["new_rank"] = new_rank;
    // Set to an array first, so a match without rewards writes an empty list instead of null.
    j["arena_rewards"] = OrderedJson::array();
    for (const auto& r : arena_rewards) j["arena_rewards"].push_back(r.to_json());
    return j;
}

PlayerProfile::PlayerProfile(Loc& loc, const std::filesystem::path& data_dir)
    : loc_(loc), save_path_(data_dir / SAVE_FILE), rng_(Rng::from_entropy()), clock_(system_local_time),
      secrets_(secret_key(data_dir)) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    // The folder must exist before the lock file can be made in it, and the lock comes before
    // loading so that ownership is settled first.
    take_lock(data_dir);
    load_profile();
    loc_.set_persist([this](const std::string& lang) {
        data_.language = lang == "en" ? "en" : "pt";
        save_profile();
    });
}

// The callback holds `this`, and the Loc object may outlive the profile.
PlayerProfile::~PlayerProfile() { loc_.set_persist(nullptr); }

// An empty clock falls back to the system time.
LocalTime PlayerProfile::now() const { return clock_ ? clock_() : system_local_time(); }

std::string PlayerProfile::random_name() { return "Jogador" + std::to_string(rng_.randi_range(1000, 9999)); }

void PlayerProfile::set_account(long long id, const std::string& name, const std::vector<std::string>& providers) {
    data_.account_id = id;
    data_.account_name = name;
    data_.account_providers = providers;
}

void PlayerProfile::set_ai_level(const std::string& level) { data_.ai_level = level == AI_HARD ? AI_HARD : AI_NORMAL; }

void PlayerProfile::clear_account() {
    data_.account_token.clear();
    data_.account_id = 0;
    data_.account_name.clear();
    data_.account_providers.clear();
}

void PlayerProfile::set_rank_points(long long points) {
    // Clamped while still a long long, so a huge value becomes MAX_AMOUNT instead of wrapping.
    data_.rank_points = static_cast<int>(std::clamp<long long>(points, 0, MAX_AMOUNT));
}

}  // namespace zatra
