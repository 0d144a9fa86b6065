/*
 * Builds two card windows as detached widget trees that the caller receives and owns. Both start
 * from a theme modal, fill its content with scaled face-up cards or with one line of text when
 * there is nothing to show, and end in finish, which adds the closing button and hands the root
 * over. The cards are read once while building, so an open window does not follow later changes to
 * a pile.
 */
#include "scenes/match/match_modals.hpp"

#include "core/deck.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>

namespace zatra::match_modals {

using gfx::Vec2;
using gfx::Widget;

namespace {

// A face-up card in a holder of its scaled size, scaled about its top-left corner.
void add_card(GameServices& services, Widget& parent, const CardPtr& card, float scale) {
    auto* holder = parent.add<Widget>();
    holder->name = "modal_card";
    holder->set_mouse_filter(gfx::MouseFilter::IGNORE);
    // The row or grid places the holder by this size. The view inside keeps its full BASE_SIZE and
    // only its scale shrinks it, so the holder has to claim the scaled size itself.
    holder->set_custom_min_size(CardView::BASE_SIZE * scale);
    auto* view = holder->add<CardView>(services);
    view->setup(card, false, "");
    view->set_mouse_filter(gfx::MouseFilter::IGNORE);
    view->set_size(CardView::BASE_SIZE);
    view->set_pivot({0, 0});
    view->set_scale({scale, scale});
}

std::unique_ptr<Widget> finish(GameServices& services, UITheme::Modal m, const char* name) {
    UITheme& theme = services.ui_theme;
    auto ok = theme.make_button("OK", UITheme::BUTTON_GREEN, {360, 100}, 40);
    ok->name = "modal_ok";
    ok->set_h_flags(gfx::SHRINK_CENTER);
    // Taken before the root is moved out below: the move changes the owner, not the address, so
    // the pointer in the callback still names the same widget.
    Widget* root = m.root.get();
    ok->pressed.connect([root] { root->queue_free(); });
    m.content->add_child(std::move(ok));
    m.root->name = name;
    return std::move(m.root);
}

}  // namespace

std::unique_ptr<Widget> build_reveal(GameServices& services, const std::vector<CardPtr>& cards,
                                     const std::string& title) {
    UITheme& theme = services.ui_theme;
    const Loc& loc = services.loc;
    UITheme::Modal m = theme.make_modal(title);
    // Null entries are skipped, and a list holding only nulls counts as empty.
    const bool any = std::any_of(cards.begin(), cards.end(), [](const CardPtr& c) { return c != nullptr; });
    if (!any) {
        m.content->add_child(
            theme.make_label(loc.t("O baralho está vazio.", "The deck is empty."), 34, UITheme::TEXT_PRIMARY));
    } else {
        auto* row = m.content->add<gfx::CenterContainer>()->add<gfx::HBox>(REVEAL_GAP);
        row->name = "reveal_row";
        for (const CardPtr& card : cards)
            if (card) add_card(services, *row, card, REVEAL_SCALE);
    }
    return finish(services, std::move(m), "reveal_modal");
}

std::unique_ptr<Widget> build_discard(GameServices& services, int player, const std::string& row_name, float room) {
    const Deck* deck = services.card_manager.get_deck(player);
    if (!deck) return nullptr;
    UITheme& theme = services.ui_theme;
    const Loc& loc = services.loc;
    UITheme::Modal m = theme.make_modal(loc.t("USADAS", "USED") + " — " + row_name);
    if (deck->discard_pile.empty()) {
        m.content->add_child(
            theme.make_label(loc.t("Ainda nenhuma carta usada.", "No cards used yet."), 32, UITheme::TEXT_PRIMARY));
        return finish(services, std::move(m), "discard_modal");
    }
    auto* center = m.content->add<gfx::CenterContainer>();
    // With the default room of 1920, 1920 - 520 = 1400 is cut to 900; a room of 1200 gives 680,
    // and below 920 the height stays at 400.
    auto* scroll = center->add<gfx::ScrollArea>(true, false);
    scroll->name = "discard_list";
    // As tall as the window leaves room for under the title and the button, up to 900.
    scroll->set_custom_min_size({880, std::clamp(room - 520.f, 400.f, 900.f)});
    auto* grid = scroll->add<gfx::GridContainer>(DISCARD_COLUMNS, DISCARD_GAP, DISCARD_GAP);
    grid->name = "discard_grid";
    for (const CardPtr& card : deck->discard_pile)
        if (card) add_card(services, *grid, card, DISCARD_SCALE);
    return finish(services, std::move(m), "discard_modal");
}

}  // namespace zatra::match_modals
