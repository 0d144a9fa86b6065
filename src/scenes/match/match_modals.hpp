#pragma once
// The match's card windows: the cards a player was shown from the top of the deck, and a
// player's used pile. Each is a theme modal that blocks input over the match and closes by
// its OK button; the cards are drawn in the local player's card skin.
#include "data/cards/card_base.hpp"
#include "engine/gfx/widget.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

class GameServices;

namespace match_modals {

constexpr float REVEAL_SCALE = 0.92f, REVEAL_GAP = 20.f;
constexpr float DISCARD_SCALE = 0.68f, DISCARD_GAP = 14.f;
constexpr int DISCARD_COLUMNS = 4;

// The revealed cards, face up in a row and in order; the empty-deck line when there are none.
std::unique_ptr<gfx::Widget> build_reveal(GameServices& services, const std::vector<CardPtr>& cards,
                                          const std::string& title);
// The used pile of `player` in pile order, in a vertically scrolling grid, titled with the
// row's name; none when the player has no deck. `room` is the height the window may take.
std::unique_ptr<gfx::Widget> build_discard(GameServices& services, int player, const std::string& row_name,
                                           float room = 1920.f);

}  // namespace match_modals
}  // namespace zatra
