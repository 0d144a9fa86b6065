/*
 * Turns a JSON action into calls on the match's rule services, and sums up the match state for
 * comparison. apply_action_record first settles whose turn it is, then picks a branch by kind,
 * resolves cards and tiles against the current hand and board, and passes the rule operation's own
 * answer back. The checksum and its readable dump both start from checksum_input, so they draw on
 * the same fields.
 */
#include "rules/action_record.hpp"

#include "rules/services.hpp"
#include "rules/state_checksum.hpp"

#include <cmath>
#include <cstdio>

namespace zatra {

TileValue decode_tile(const Json& v) {
    // Reals are cut toward zero: 2.9 gives 2 and -0.5 gives 0. Integers and reals share the limit
    // of one million either way.
    auto whole = [](const Json& n, int& out) {
        if (!n.is_number()) return false;
        if (n.is_number_integer()) {
            auto i = as_integer(n);
            if (!i || *i < -1000000 || *i > 1000000) return false;
            out = static_cast<int>(*i);
            return true;
        }
        const double d = n.get<double>();
        // Checked before the cast, since turning NaN or a real beyond int's range into an int is
        // undefined.
        if (!std::isfinite(d) || std::fabs(d) > 1e6) return false;
        out = static_cast<int>(std::trunc(d));
        return true;
    };
    TileValue t;
    if (v.is_object() && v.contains("x") && v.contains("y")) {
        t.present = whole(v["x"], t.x) && whole(v["y"], t.y);
    } else if (v.is_array() && v.size() == 2) {
        t.present = whole(v[0], t.x) && whole(v[1], t.y);
    }
    // The first coordinate may already be written when the second fails: [3, "a"] leaves x at 3,
    // so the whole value is reset.
    if (!t.present) t = TileValue{};
    return t;
}

Json encode_tile(int x, int y) { return Json::array({x, y}); }

// The same five kinds as the branches of apply_action_record; a new kind needs both.
bool is_action_kind(const std::string& t) {
    return t == "play" || t == "move" || t == "attack" || t == "undo" || t == "end";
}

std::string apply_action_record(Services& services, const Json& action) {
    GameManager& gm = services.game_manager;
    const Loc& loc = services.loc;
    if (!action.is_object()) return "?";
    // A const Json must not be indexed by a key it lacks, hence the contains test here and in
    // tile_of.
    const Json& pid_v = action.contains("pid") ? action["pid"] : Json();
    // 0 stands for a missing, non-integer or unknown pid, so the real 1.0 is refused as well.
    const int pid = pid_v.is_number_integer() && (pid_v == 1 || pid_v == 2) ? pid_v.get<int>() : 0;
    if (pid == 0 || !gm.is_turn_of(pid)) return loc.t("Não é a tua vez.", "It's not your turn.");
    const std::string t = json_string(action, "t");
    auto tile_of = [&](const char* key) -> TileValue {
        return action.contains(key) ? decode_tile(action[key]) : TileValue{};
    };
    const BoardState& board = gm.board();

    if (t == "play") {
        const auto& hand = services.card_manager.get_hand(pid);
        const Json& idx = action.contains("hand") ? action["hand"] : Json();
        const std::string card = json_string(action, "card");
        // Starts past the end, so a missing, negative or too large index ends in the same refusal
        // below.
        std::size_t i = hand.size();
        if (idx.is_number_integer()) {
            const auto v = idx.get<std::int64_t>();
            if (v >= 0 && static_cast<std::uint64_t>(v) < hand.size()) i = static_cast<std::size_t>(v);
        }
        // The id must match as well as the position: a record made against a different hand order
        // is refused rather than playing another card.
        if (i >= hand.size() || !hand[i] || hand[i]->id != card) return loc.t("Carta inválida.", "Invalid card.");
        const CardPtr chosen = hand[i];  // the hand changes while it is played
        const TileValue target = tile_of("target");
        return services.card_manager.try_play_card(
            pid, chosen, target.present ? PlayTarget(Tile{target.x, target.y}) : PlayTarget());
    }
    if (t == "move") {
        const TileValue from = tile_of("from");
        const UnitPtr unit = from.present ? board.get_unit({from.x, from.y}) : nullptr;
        if (!unit || unit->owner_id != pid) return loc.t("Peça inválida.", "Invalid piece.");
        const TileValue to = tile_of("to");
        // No destination is a tile no unit can reach; the move refuses it with its own text.
        return services.movement_system.try_move(unit, to.present ? Tile{to.x, to.y} : Tile{-1, -1});
    }
    if (t == "attack") {
        const TileValue from = tile_of("from");
        const TileValue to = tile_of("to");
        const UnitPtr attacker = from.present ? board.get_unit({from.x, from.y}) : nullptr;
        const Tile dest{to.x, to.y};
        const UnitPtr target = to.present ? board.get_unit(dest) : nullptr;
        // A boulder is the target only when no unit stands on the tile. Without a destination dest
        // is (0, 0), so to.present is tested before the board is asked about it.
        if (attacker && attacker->owner_id == pid && to.present && !target && board.has_wall(dest))
            return services.combat_manager.queue_wall_attack(attacker, dest);
        if (!attacker || attacker->owner_id != pid || !target) return loc.t("Ataque inválido.", "Invalid attack.");
        return services.combat_manager.queue_attack(attacker, target);
    }
    if (t == "undo") return gm.undo(pid);
    if (t == "end") {
        Task<> ending = gm.end_turn();  // runs on by itself through the pauses of the turn's end
        return "";
    }
    return "?";
}

namespace {
// Player 1 fills slot 0 and player 2 slot 1. A player without a deck keeps the piles of a new
// input. The board is only pointed at, so the input must be used before the match changes.
ChecksumInput checksum_input(const Services& s) {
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
    return in;
}
}  // namespace

std::string match_state_checksum(const Services& services) { return state_checksum(checksum_input(services)); }

std::string checksum_fields_dump(const Services& services) {
    const ChecksumInput in = checksum_input(services);
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "round %d\ncoins: player 1 %d, player 2 %d\n", in.round, in.coins[0], in.coins[1]);
    out += line;
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "player %d cards: hand %d, draw pile %d, discard pile %d\n", p + 1,
                      in.piles[p].hand, in.piles[p].draw, in.piles[p].discard);
        out += line;
    }
    // Units come first, then boulders, both in tile index order, so the dumps of two matches can
    // be compared line by line.
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        const UnitPtr& u = in.board->get_unit(t);
        if (!u) continue;
        std::snprintf(line, sizeof line, "unit %s of player %d at (%d, %d): health %d\n",
                      u->data ? u->data->id.c_str() : "?", u->owner_id, u->pos.x, u->pos.y, u->current_hp);
        out += line;
    }
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        if (!in.board->has_wall(t)) continue;
        std::snprintf(line, sizeof line, "boulder at (%d, %d): counter %d\n", t.x, t.y, in.board->wall_hp(t));
        out += line;
    }
    return out;
}

}  // namespace zatra
