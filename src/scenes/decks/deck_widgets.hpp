#pragma once
// Small pieces the deck builder and the collection share: a card at a scale inside a holder
// of its scaled size, the count badge, an empty deck slot and a card's picture tile.
#include "data/cards/card_base.hpp"
#include "engine/gfx/widget.hpp"

#include <memory>
#include <string>

namespace zatra {

class CardView;
class GameServices;
class UITheme;

namespace gfx {
class Label;
}

// The view is scaled from its top-left corner; `holder` receives the widget containers place.
CardView* scaled_card_view(GameServices& services, gfx::Widget& parent, float scale, gfx::Widget** holder = nullptr);
// "%d/%d" at the upper right of `holder`.
gfx::Label* add_count_badge(UITheme& theme, gfx::Widget& holder, const std::string& text);
std::unique_ptr<gfx::Widget> empty_slot(gfx::Vec2 size);
// The card's picture at `size`, tacticians tinted in the first player's colour.
std::unique_ptr<gfx::Widget> card_picture(UITheme& theme, const CardBase& card, gfx::Vec2 size);
// The number of characters (code points) of a UTF-8 text.
int text_length(const std::string& text);

}  // namespace zatra
