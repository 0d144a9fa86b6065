#include "rules/state_checksum.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zatra {

namespace {

// Counts, coordinates and hit points are nearly always one digit or two.
void append_int(std::string& out, int v) {
    if (v >= 0 && v < 10) {
        out += static_cast<char>('0' + v);
        return;
    }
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
        const std::string_view all(buf_);
        auto text = [&](const Span& s) { return all.substr(s.first, s.second); };
        std::sort(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(n_),
                  [&](const Span& a, const Span& b) { return text(a) < text(b); });
        for (std::size_t i = 0; i < n_; ++i) {
            out += '|';
            out += text(spans_[i]);
        }
        buf_.clear();
        n_ = 0;
    }

private:
    std::string buf_;
    using Span = std::pair<std::size_t, std::size_t>;  // start and length in buf_
    std::array<Span, BoardState::TILES> spans_{};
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

    // Kept between calls, so that its buffer is not made again for every match.
    thread_local SortedParts parts;
    // Only the tiles with a unit or a Boulder, in tile order.
    const std::uint64_t taken = in.board->blocked_mask();
    for (std::uint64_t m = taken; m; m &= m - 1) {
        const Tile t = BoardState::tile_at(std::countr_zero(m));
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
    for (std::uint64_t m = taken; m; m &= m - 1) {
        const Tile t = BoardState::tile_at(std::countr_zero(m));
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
