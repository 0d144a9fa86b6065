/*
 * Holds the table of trophy arenas and answers look-ups by trophy count or index. index_for turns
 * trophies into a row, next_threshold builds on it to find the following row, and display_name
 * goes through get_arena, so an out-of-range index still gives a name. All of them read the one
 * table behind LIST.
 */
#include "data/arenas.hpp"

#include "core/loc.hpp"

#include <algorithm>

namespace zatra {

namespace {
constexpr TableColor rgb(std::uint32_t v) { return {v, 1.0f}; }
}  // namespace

const std::vector<ArenaInfo>& Arenas::LIST() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Rows must stay in ascending order of trophies, because the look-ups below rely on it.
    static const std::vector<ArenaInfo> t = {
        {0,
         "Taberna do Reino",
         "Kingdom Tavern",
         rgb(0xF0ECE2),
         rgb(0x2B303A),
         rgb(0x22252D),
         rgb(0xE0A93B),
         rgb(0xF4F2EC),
         {0x000000, 0.0f},
         {}},
        {300,
         "Bosque Encantado",
         "Enchanted Grove",
         rgb(0xD9E8C4),
         rgb(0x2F4A2E),
         rgb(0x3B2A1A),
         rgb(0xB9C25A),
         rgb(0xEEF3E4),
         rgb(0xE8F57A),
         {Reward::gold(300), Reward::pack(5)}},
        {600,
         "Muralhas do Castelo",
         "Castle Walls",
         rgb(0xC9CCD1),
         rgb(0x4A4F57),
         rgb(0x2E3238),
         rgb(0xA8AFB8),
         rgb(0xECEDEF),
         rgb(0xDDE3EA),
         {Reward::gems(40)}},
        {1000,
         "Covil do Dragão",
         "Dragon's Lair",
         rgb(0xE8C7A8),
         rgb(0x4A1C14),
         rgb(0x2A0F0B),
         rgb(0xD2552A),
         rgb(0xF3E2D6),
         rgb(0xFF8A2A),
         {Reward::gold(800), Reward::pack(8)}},
        {1500,
         "Trono Arcano",
         "Arcane Throne",
         rgb(0xDCCFF2),
         rgb(0x3A2560),
         rgb(0x1E1433),
         rgb(0xB28CFF),
         rgb(0xEFE9FA),
         rgb(0xC9A6FF),
         {Reward::gems(80)}},
        {2200,
         "Salão dos Reis",
         "Hall of Kings",
         rgb(0xF7F3E6),
         rgb(0x1F3A6B),
         rgb(0x15213A),
         rgb(0xF7C948),
         rgb(0xFBF8EF),
         rgb(0xFFD966),
         {Reward::gems(150), Reward::pack(10)}},
    };
    return t;
}

int Arenas::index_for(long long trophies) {
    const auto& t = LIST();
    int found = 0;
    // The last row that matches wins: 700 trophies pass 0, 300 and 600, giving index 2. Below
    // every threshold, found stays 0.
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
        if (t[static_cast<std::size_t>(i)].trophies <= trophies) found = i;
    }
    return found;
}

const ArenaInfo& Arenas::get_arena(int index) {
    const auto& t = LIST();
    return t[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(t.size()) - 1))];
}

std::string Arenas::display_name(int index, const Loc& loc) {
    const ArenaInfo& a = get_arena(index);
    return loc.t(a.name_pt, a.name_en);
}

// For 700 trophies the next row is 3, so the result is 1000; from 2200 on, next equals count() and
// there is no further row.
int Arenas::next_threshold(long long trophies) {
    const int next = index_for(trophies) + 1;
    if (next >= count()) return -1;
    return LIST()[static_cast<std::size_t>(next)].trophies;
}

}  // namespace zatra
