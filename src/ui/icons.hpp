#pragma once
// The drawings of the icons the game draws itself: currencies, page and status icons and
// the badge of each ranked league, for a square of the given size (the drawing uses the
// largest centred square). DrawnPicture turns them into widgets.
#include "ui/drawn_picture.hpp"

#include <string>

namespace zatra {

struct Icons {
    static constexpr gfx::Color GEM = gfx::Color::hex(0xB26BFF);
    static constexpr gfx::Color GEM_FACET = gfx::Color::hex(0xE2C2FF);
    static constexpr gfx::Color GEM_OUTLINE = gfx::Color::hex(0x5B2A99);
    static constexpr gfx::Color XP = gfx::Color::hex(0x2F6DB5);

    // "gems": a gem; "xp": a blue disc (its "XP" is a label over it); anything else a coin.
    static Drawing currency(const std::string& key, gfx::Vec2 size);
    // "shop", "cards", "battle", "deck", "pass", "gear", "trophy", "gift", "plus", "check",
    // "lock"; any other kind draws nothing.
    static Drawing icon(const std::string& kind, gfx::Vec2 size, gfx::Color color);
    // League 0 to 8 (others drawn as the nearest): a shield in the league's colour with a
    // gem and stars, or a crown for the last league.
    static Drawing rank_badge(int league, gfx::Vec2 size);
    // Every kind icon() knows, in the order above.
    static const std::vector<std::string>& KINDS();
};

}  // namespace zatra
