#include "rules/state_checksum.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zatra {

namespace {

constexpr std::size_t kMaxInt = 11;  // "-2147483648"
// The longest counters text: 20 letters and marks around 11 numbers.
constexpr std::size_t kCountersRoom = 20 + 11 * kMaxInt;
// The longest parts of one tile, less the unit's id: "|<id><n>@<n>,<n>:<n>" and "|W<n>,<n>:<n>".
constexpr std::size_t kTileRoom = (5 + 4 * kMaxInt) + (5 + 3 * kMaxInt);

// Writes through a pointer into storage sized beforehand for the longest text it may get:
// the text is made at the end of every simulated match.
class TextWriter {
public:
    explicit TextWriter(char* p) : p_(p) {}
    void put(char c) { *p_++ = c; }
    void put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // Counts, coordinates and hit points are nearly always one digit or two.
    void put_int(int v) {
        if (v >= 0 && v < 100) {
            if (v >= 10) *p_++ = static_cast<char>('0' + v / 10);
            *p_++ = static_cast<char>('0' + v % 10);
            return;
        }
        p_ = std::to_chars(p_, p_ + kMaxInt, v).ptr;
    }
    char* pos() const { return p_; }

private:
    char* p_;
};

// A unit's or a Boulder's part of the text, where it was written in the parts' buffer.
struct Part {
    std::size_t start;
    std::size_t size;
};

// Adds the parts, each after a '|', in sorted order as plain byte strings (for UTF-8 that
// is the order of code points).
void put_sorted(TextWriter& out, const char* buf, Part* parts, std::size_t n) {
    auto text = [buf](const Part& p) { return std::string_view(buf + p.start, p.size); };
    std::sort(parts, parts + n, [&](const Part& a, const Part& b) { return text(a) < text(b); });
    for (std::size_t i = 0; i < n; ++i) {
        out.put('|');
        out.put(text(parts[i]));
    }
}

}  // namespace

std::string state_checksum(const ChecksumInput& in) {
    const BoardState* board = in.board;
    // Only the tiles with a unit or a Boulder, in tile order.
    const std::uint64_t taken = board ? board->blocked_mask() : 0;
    std::size_t parts_room = 0;
    for (std::uint64_t m = taken; m; m &= m - 1) {
        const UnitPtr& u = board->get_unit(BoardState::tile_at(std::countr_zero(m)));
        parts_room += kTileRoom + (u && u->data ? u->data->id.size() : 0);
    }
    // Kept between calls, so that its storage is not made again for every match.
    thread_local std::string parts_buf;
    if (parts_buf.size() < parts_room) parts_buf.resize(parts_room);

    std::string text(kCountersRoom + parts_room, '\0');
    TextWriter out(text.data());
    out.put('r');
    out.put_int(in.round);
    out.put("|m");
    out.put_int(in.coins[0]);
    out.put('/');
    out.put_int(in.coins[1]);
    for (int p = 0; p < 2; ++p) {
        out.put("|p");
        out.put_int(p + 1);
        out.put(":h");
        out.put_int(in.piles[p].hand);
        out.put(":d");
        out.put_int(in.piles[p].draw);
        out.put(":u");
        out.put_int(in.piles[p].discard);
    }
    if (board) {
        char* const buf = parts_buf.data();
        TextWriter parts(buf);
        std::array<Part, BoardState::TILES> units;
        std::array<Part, BoardState::TILES> walls;
        std::size_t unit_count = 0, wall_count = 0;
        for (std::uint64_t m = taken; m; m &= m - 1) {
            const UnitPtr& u = board->get_unit(BoardState::tile_at(std::countr_zero(m)));
            if (!u) continue;
            char* const start = parts.pos();
            if (u->data) parts.put(u->data->id);
            parts.put_int(u->owner_id);
            parts.put('@');
            parts.put_int(u->pos.x);
            parts.put(',');
            parts.put_int(u->pos.y);
            parts.put(':');
            parts.put_int(u->current_hp);
            units[unit_count++] = {static_cast<std::size_t>(start - buf),
                                   static_cast<std::size_t>(parts.pos() - start)};
        }
        // Boulders in tile order, as BoardState::walls() lists them.
        for (std::uint64_t m = taken; m; m &= m - 1) {
            const Tile t = BoardState::tile_at(std::countr_zero(m));
            if (!board->has_wall(t)) continue;
            char* const start = parts.pos();
            parts.put('W');
            parts.put_int(t.x);
            parts.put(',');
            parts.put_int(t.y);
            parts.put(':');
            parts.put_int(board->wall_hp(t));
            walls[wall_count++] = {static_cast<std::size_t>(start - buf),
                                   static_cast<std::size_t>(parts.pos() - start)};
        }
        put_sorted(out, buf, units.data(), unit_count);
        put_sorted(out, buf, walls.data(), wall_count);
    }
    text.resize(static_cast<std::size_t>(out.pos() - text.data()));
    return text;
}

}  // namespace zatra
