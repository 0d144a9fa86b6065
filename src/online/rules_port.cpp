/*
 * Connects the network layer to this device's rules and profile. Two free functions wrap the card,
 * skin and league tables in callbacks, while the port class passes requests on through one shared
 * Services reference. Its own state is a token source and the catch-up pair: restart_match sets
 * the pair and starts the match at animation speed 0, and end_catch_up must follow to bring the
 * old speed back.
 */
#include "online/rules_port.hpp"

#include "data/arenas.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "rules/action_record.hpp"
#include "rules/replay.hpp"
#include "rules/services.hpp"
#include "rules/state_checksum.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

namespace zatra {

Catalogue rules_catalogue() {
    Catalogue c;
    c.is_card = [](const std::string& id) { return CardManager::is_catalogue_id(id); };
    c.default_deck = CardManager::DEFAULT_DECK_NAMES;
    c.deck_size = PlayerProfile::REQUIRED_DECK_SIZE;
    c.skin_exists = [](const std::string& type, const std::string& id) { return Skins::exists(type, id); };
    c.default_skin = [](const std::string& type) { return Skins::default_for(type); };
    return c;
}

RankRules table_rank_rules() {
    RankRules r;
    r.rank_for = [](int points) { return Ranks::rank_for(points); };
    r.deck_size = [](int points) { return Ranks::deck_size(points); };
    // Clamped as a long long before narrowing to int, so the result cannot go below 0 or above
    // 1,000,000,000.
    r.points_after = [](int points, bool won) {
        return static_cast<int>(std::clamp<long long>(Ranks::points_after(points, won), 0, 1'000'000'000));
    };
    r.reduced_deck = [](const std::vector<std::string>& deck, int size, Rng& rng) {
        return Ranks::reduced_deck(deck, size, &rng);
    };
    return r;
}

RulesMatchPort::RulesMatchPort(Services& services) : services_(services) {}

Json RulesMatchPort::player_info() {
    const PlayerProfile& p = services_.player_profile;
    Json skins = Json::object();
    for (const char* type : Skins::TYPES) skins[type] = p.equipped(type);
    Json info = Json::object();
    info["v"] = Net::PROTOCOL;
    info["version"] = std::string(ZATRA_VERSION).empty() ? std::string("0.0.0") : std::string(ZATRA_VERSION);
    info["name"] = p.player_name();
    info["deck"] = p.deck();
    info["skins"] = std::move(skins);
    info["league"] = Ranks::rank_for(p.rank_points());
    info["arena"] = Arenas::index_for(p.trophies());
    return info;
}

// A token source that is set wins even when it returns an empty text; the stored token is used
// only when no source was set.
std::string RulesMatchPort::session_token() { return token_ ? token_() : services_.player_profile.account_token(); }

// Fills in the fields but does not start the match. A player number other than 2 becomes 1.
void RulesMatchPort::begin_match(const Json& config, int local_player) {
    GameManager& gm = services_.game_manager;
    gm.match_config = config;
    gm.online = true;
    gm.vs_ai = false;
    gm.net_local_player = local_player == 2 ? 2 : 1;
}

void RulesMatchPort::set_online(bool online) { services_.game_manager.online = online; }

void RulesMatchPort::set_match_mode(const std::string& mode) { services_.match_recorder.set_online_mode(mode); }

void RulesMatchPort::restart_match(const Json& config, int local_player) {
    GameManager& gm = services_.game_manager;
    // Saved only on the first restart of a catch-up. With speed 1.5, a second restart before
    // end_catch_up would otherwise save the 0.0 set below, and the speed would stay there.
    if (!catching_up_) saved_anim_speed_ = gm.anim_speed;
    catching_up_ = true;
    begin_match(config, local_player);
    // The log is played in at once; the screen shows the match from where it stands after.
    gm.anim_speed = 0.0;
    gm.start_game();
}

void RulesMatchPort::end_catch_up() {
    // Without a restart before it, a stale saved speed would replace the current one.
    if (!catching_up_) return;
    catching_up_ = false;
    services_.game_manager.anim_speed = saved_anim_speed_;
}

void RulesMatchPort::set_timer_paused(bool paused) { services_.game_manager.timer_paused = paused; }

// Works on a copy, where the keys set here replace those of the same name. A failed write is
// logged and gives an empty path.
std::string RulesMatchPort::write_desync_report(const Json& report) {
    Json body = report;
    body["format"] = REPLAY_FORMAT;
    body["game_version"] = game_version();
    // What the checksum sums up on this device, for a person to compare with the other's.
    body["desync"]["state"] = checksum_fields_dump(services_);
    body["desync"]["checksum"] = match_state_checksum(services_);
    std::string why;
    const auto file = services_.match_recorder.store().write("desync", body, &why);
    if (file.empty()) std::fprintf(stderr, "Net: the desync report could not be written: %s\n", why.c_str());
    return file.string();
}

bool RulesMatchPort::is_busy() { return services_.game_manager.is_busy(); }

std::string RulesMatchPort::apply(const Json& action) { return apply_action_record(services_, action); }

std::string RulesMatchPort::checksum_of(Services& s) { return match_state_checksum(s); }

std::string RulesMatchPort::checksum() { return checksum_of(services_); }

void RulesMatchPort::set_rank_points(int points) {
    services_.player_profile.set_rank_points(points);
    // The setter changes memory only, so the points need this save to outlast the session.
    services_.player_profile.save_profile();
}

}  // namespace zatra
