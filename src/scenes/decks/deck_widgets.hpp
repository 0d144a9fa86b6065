#pragma once
// Small pieces the deck builder and the collection share: a card at a scale inside a holder
// of its scaled size, the count badge, an empty deck slot, a card's picture tile, the view
// buttons, the category filter chips and the card detail dialog.
#include "data/cards/card_base.hpp"
#include "engine/gfx/widget.hpp"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace zatra {

class CardView;
class GameServices;
class UITheme;

// The order of the filter chips and of the collection's groups.
constexpr CardBase::Category CARD_CATEGORIES[] = {CardBase::Category::TACTICIAN, CardBase::Category::ITEM,
                                                  CardBase::Category::TOOL, CardBase::Category::FIELDER,
                                                  CardBase::Category::SUPPORTER};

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
// One button per way of showing the cards, named "view_<key>", the current one in blue.
struct ViewChoice {
    const char* key;
    const char* pt;
    const char* en;
};
void add_view_buttons(GameServices& services, gfx::Widget& row, std::initializer_list<ViewChoice> choices,
                      const std::string& current, gfx::Vec2 size, int font,
                      const std::function<void(const std::string&)>& on_choose);
// "ALL" and a chip per category (named "filter_all", "filter_<category>"); `filter` is the
// chosen category's number, or -1 for all.
void add_filter_chips(GameServices& services, gfx::Widget& parent, int filter,
                      const std::function<void(int)>& on_filter);
// A dialog with the card's detail at `scale` and OK; nullptr for an unknown id.
std::unique_ptr<gfx::Widget> card_detail_dialog(GameServices& services, const std::string& id, float scale,
                                                const std::function<void()>& on_ok);
// The number of characters (code points) of a UTF-8 text.
int text_length(const std::string& text);

}  // namespace zatra
