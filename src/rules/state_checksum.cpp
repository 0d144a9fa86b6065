#include "rules/state_checksum.hpp"

#include <algorithm>
#include <vector>

namespace zatra {

namespace {

void append_int(std::string& out, int v) { out += std::to_string(v); }

}  // namespace

std::string state_checksum(const ChecksumInput& in) {
    std::string out;
    out.reserve(160);
    out += 'r';
    append_int(out, in.round);
    out += "|m";
    append_int(out, in.coins[0]);
    out += '/';
    append_int(out, in.coins[1]);
    for (int p = 0; p < 2; ++p) {
        out += "|p";
        append_int(out, p + 1);
        out += ":h";
        append_int(out, in.piles[p].hand);
        out += ":d";
        append_int(out, in.piles[p].draw);
        out += ":u";
        append_int(out, in.piles[p].discard);
    }
    if (!in.board) return out;

    // Sorted as plain byte strings: for UTF-8 that is the order of code points.
    std::vector<std::string> parts;
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        const UnitPtr& u = in.board->get_unit(t);
        if (!u) continue;
        std::string s = u->data ? u->data->id : std::string();
        append_int(s, u->owner_id);
        s += '@';
        append_int(s, u->pos.x);
        s += ',';
        append_int(s, u->pos.y);
        s += ':';
        append_int(s, u->current_hp);
        parts.push_back(std::move(s));
    }
    std::sort(parts.begin(), parts.end());
    for (const auto& s : parts) {
        out += '|';
        out += s;
    }
    parts.clear();
    for (const auto& [tile, hp] : in.board->walls()) {
        std::string s = "W";
        append_int(s, tile.x);
        s += ',';
        append_int(s, tile.y);
        s += ':';
        append_int(s, hp);
        parts.push_back(std::move(s));
    }
    std::sort(parts.begin(), parts.end());
    for (const auto& s : parts) {
        out += '|';
        out += s;
    }
    return out;
}

}  // namespace zatra
