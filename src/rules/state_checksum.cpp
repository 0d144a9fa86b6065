#include "rules/state_checksum.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

namespace zatra {

namespace {

void append_int(std::string& out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The unit or Boulder parts of the text, written one after the other into one buffer and
// then added in sorted order, as plain byte strings (for UTF-8 that is the order of code
// points). One buffer instead of a string per part: the text is made at the end of every
// simulated match.
class SortedParts {
public:
    std::string& open() {
        start_ = buf_.size();
        return buf_;
    }
    void close() { spans_[n_++] = {start_, buf_.size() - start_}; }
    void append_to(std::string& out) {
        std::array<std::string_view, BoardState::TILES> views;
        for (std::size_t i = 0; i < n_; ++i)
            views[i] = std::string_view(buf_).substr(spans_[i].first, spans_[i].second);
        std::sort(views.begin(), views.begin() + static_cast<std::ptrdiff_t>(n_));
        for (std::size_t i = 0; i < n_; ++i) {
            out += '|';
            out += views[i];
        }
        buf_.clear();
        n_ = 0;
    }

private:
    std::string buf_;
    std::array<std::pair<std::size_t, std::size_t>, BoardState::TILES> spans_{};
    std::size_t n_ = 0;
    std::size_t start_ = 0;
};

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

    SortedParts parts;
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        const UnitPtr& u = in.board->get_unit(t);
        if (!u) continue;
        std::string& s = parts.open();
        if (u->data) s += u->data->id;
        append_int(s, u->owner_id);
        s += '@';
        append_int(s, u->pos.x);
        s += ',';
        append_int(s, u->pos.y);
        s += ':';
        append_int(s, u->current_hp);
        parts.close();
    }
    parts.append_to(out);
    // Boulders in tile order, as BoardState::walls() lists them.
    for (int i = 0; i < BoardState::TILES; ++i) {
        const Tile t = BoardState::tile_at(i);
        if (!in.board->has_wall(t)) continue;
        std::string& s = parts.open();
        s += 'W';
        append_int(s, t.x);
        s += ',';
        append_int(s, t.y);
        s += ':';
        append_int(s, in.board->wall_hp(t));
        parts.close();
    }
    parts.append_to(out);
    return out;
}

}  // namespace zatra
