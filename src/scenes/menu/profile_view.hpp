#pragma once
// What the menus read of the player profile and the few settings they write, in one place,
// so that the screens stay on the profile's read-only side everywhere else.
#include "data/arenas.hpp"
#include "data/ranks.hpp"
#include "data/table_color.hpp"
#include "engine/gfx/geometry.hpp"
#include "progression/player_profile.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace zatra::menu {

inline gfx::Color color_of(TableColor c) { return gfx::Color::hex(c.rgb, c.alpha); }

struct ProfileStats {
    long long gold = 0, gems = 0, trophies = 0, rank_points = 0;
    std::string name;
    int bp_claimable = 0;
    bool gift = false;
};

inline ProfileStats read_stats(const PlayerProfile& p) {
    ProfileStats s;
    s.gold = p.gold();
    s.gems = p.gems();
    // A stored count outside what the tables know is shown clamped, never negative.
    s.trophies = std::clamp<long long>(p.trophies(), 0, PlayerProfile::MAX_AMOUNT);
    s.rank_points = std::clamp<long long>(p.rank_points(), 0, PlayerProfile::MAX_AMOUNT);
    s.name = p.player_name();
    s.bp_claimable = p.bp_claimable_count();
    s.gift = p.daily_gift_available();
    return s;
}

inline const std::vector<int>& ranks_claimed(const PlayerProfile& p) { return p.ranks_claimed(); }
inline const std::string& account_name(const PlayerProfile& p) { return p.account_name(); }

// The computer opponent's level: "normal" or "hard".
inline const std::string& ai_level(const PlayerProfile& p) { return p.ai_level(); }
inline void set_ai_level(PlayerProfile& p, const std::string& level) { p.set_ai_level(level); }

// The player's name as typed in the settings (cut to the profile's limit); not saved here.
inline void set_player_name(PlayerProfile& p, const std::string& name) { p.set_player_name(name); }

}  // namespace zatra::menu
