#include "online/rules_port.hpp"

#include "data/arenas.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "rules/services.hpp"
#include "rules/state_checksum.hpp"

#include <algorithm>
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

std::string RulesMatchPort::session_token() { return token_ ? token_() : services_.player_profile.account_token(); }

void RulesMatchPort::begin_match(const Json& config, int local_player) {
    GameManager& gm = services_.game_manager;
    gm.match_config = config;
    gm.online = true;
    gm.vs_ai = false;
    gm.net_local_player = local_player == 2 ? 2 : 1;
}

void RulesMatchPort::set_online(bool online) { services_.game_manager.online = online; }

bool RulesMatchPort::is_busy() { return services_.game_manager.is_busy(); }

std::string RulesMatchPort::apply(const Json& action) {
    GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    if (!action.is_object()) return "?";
    const Json& pid_v = action.contains("pid") ? action["pid"] : Json();
    const int pid = pid_v.is_number_integer() && (pid_v == 1 || pid_v == 2) ? pid_v.get<int>() : 0;
    if (pid == 0 || !gm.is_turn_of(pid)) return loc.t("Não é a tua vez.", "It's not your turn.");
    const std::string t = json_string(action, "t");
    auto tile_of = [&](const char* key) -> TileValue {
        return action.contains(key) ? decode_tile(action[key]) : TileValue{};
    };

    if (t == "play") {
        const auto& hand = services_.card_manager.get_hand(pid);
        const Json& idx = action.contains("hand") ? action["hand"] : Json();
        const std::string card = json_string(action, "card");
        std::size_t i = hand.size();
        if (idx.is_number_integer()) {
            const auto v = idx.get<std::int64_t>();
            if (v >= 0 && static_cast<std::uint64_t>(v) < hand.size()) i = static_cast<std::size_t>(v);
        }
        if (i >= hand.size() || !hand[i] || hand[i]->id != card) return loc.t("Carta inválida.", "Invalid card.");
        const CardPtr chosen = hand[i];  // the hand changes while it is played
        const TileValue target = tile_of("target");
        return services_.card_manager.try_play_card(
            pid, chosen, target.present ? PlayTarget(Tile{target.x, target.y}) : PlayTarget());
    }
    if (t == "move") {
        const TileValue from = tile_of("from");
        const UnitPtr unit = from.present ? gm.board().get_unit({from.x, from.y}) : nullptr;
        if (!unit || unit->owner_id != pid) return loc.t("Peça inválida.", "Invalid piece.");
        const TileValue to = tile_of("to");
        // No destination is a tile no unit can reach; the move refuses it with its own text.
        return services_.movement_system.try_move(unit, to.present ? Tile{to.x, to.y} : Tile{-1, -1});
    }
    if (t == "attack") {
        const TileValue from = tile_of("from");
        const TileValue to = tile_of("to");
        const UnitPtr attacker = from.present ? gm.board().get_unit({from.x, from.y}) : nullptr;
        const Tile dest{to.x, to.y};
        const UnitPtr target = to.present ? gm.board().get_unit(dest) : nullptr;
        if (attacker && attacker->owner_id == pid && to.present && !target && gm.board().has_wall(dest))
            return services_.combat_manager.queue_wall_attack(attacker, dest);
        if (!attacker || attacker->owner_id != pid || !target) return loc.t("Ataque inválido.", "Invalid attack.");
        return services_.combat_manager.queue_attack(attacker, target);
    }
    if (t == "undo") return gm.undo(pid);
    if (t == "end") {
        Task<> ending = gm.end_turn();  // runs on by itself through the pauses of the turn's end
        return "";
    }
    return "?";
}

std::string RulesMatchPort::checksum_of(Services& s) {
    ChecksumInput in;
    in.round = s.game_manager.round_number();
    for (int p = 1; p <= 2; ++p) {
        const auto k = static_cast<std::size_t>(p - 1);
        in.coins[k] = s.mana_system.get_mana(p);
        if (const Deck* d = s.card_manager.get_deck(p)) {
            in.piles[k].hand = static_cast<int>(d->hand.size());
            in.piles[k].draw = static_cast<int>(d->draw_pile.size());
            in.piles[k].discard = static_cast<int>(d->discard_pile.size());
        }
    }
    in.board = &s.game_manager.board();
    return state_checksum(in);
}

std::string RulesMatchPort::checksum() { return checksum_of(services_); }

void RulesMatchPort::set_rank_points(int points) {
    services_.player_profile.set_rank_points(points);
    services_.player_profile.save_profile();
}

}  // namespace zatra
