/*
 * Lays the page out from top to bottom: a head with the owned count and the view buttons, the
 * filter chips, then a scroll area with one group per category. The filter and the view mode are
 * the only choices kept; a change to either goes through rebuild(), which queues the old widgets
 * for removal and runs build_content() again from a timer. Card details open in a dialog that is a
 * child of the panel rather than of the content, so a rebuild does not remove it.
 */
#include "scenes/decks/collection_screen.hpp"

#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/cards/character_card.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/decks/deck_widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>

namespace zatra {

using namespace gfx;
using T = UITheme;
using Category = CardBase::Category;

namespace {

// SUPPORTER leaves the switch and shares the final return, so the function yields a list for any
// value it is given.
const std::vector<std::string>& ids_of(Category c) {
    switch (c) {
        case Category::TACTICIAN: return CardCatalogue::CHARACTER_CARD_NAMES;
        case Category::ITEM: return CardCatalogue::ITEM_CARD_NAMES;
        case Category::TOOL: return CardCatalogue::TOOL_CARD_NAMES;
        case Category::FIELDER: return CardCatalogue::FIELDER_CARD_NAMES;
        case Category::SUPPORTER: break;
    }
    return CardCatalogue::SUPPORTER_CARD_NAMES;
}

}  // namespace

// Returned by reference because set_view() assigns through it. The value is one of the three keys
// given to the view buttons.
std::string& CollectionPanel::view_mode() {
    static std::string mode = "large";
    return mode;
}

CollectionPanel::CollectionPanel(GameServices& services) : MenuPanel(services) { name = "collection"; }

CollectionPanel::~CollectionPanel() = default;

std::string CollectionPanel::get_title() const { return services_.loc.t("CARTAS", "CARDS"); }

// Each part appends to the content, so the order of these calls is the order on screen. It runs
// again after every rebuild().
void CollectionPanel::build_content() {
    build_head();
    build_chips();
    build_groups();
}

void CollectionPanel::build_head() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;
    // Counts different cards, not copies: three copies of one card and none of another add 1. The
    // filter plays no part in it.
    int owned = 0;
    for (const auto& id : CardCatalogue::ALL_CARD_NAMES)
        if (profile.owned_count(id) > 0) ++owned;
    auto* row = content->add<HBox>(12.f);
    Label* count = row->add_child(theme.make_label(
        loc.tf("%d / %d cartas", "%d / %d cards", owned, static_cast<int>(CardCatalogue::ALL_CARD_NAMES.size())), 30,
        T::TEXT_MUTED, HAlign::LEFT));
    count->name = "owned_count";
    // The label takes the spare width, which pushes the view buttons to the far end of the row.
    count->set_h_flags(FILL | EXPAND);
    count->set_v_align(VAlign::CENTER);
    add_view_buttons(services_, *row,
                     {{"large", "GRANDE", "LARGE"}, {"compact", "COMPACTA", "COMPACT"}, {"list", "LISTA", "LIST"}},
                     view_mode(), {176, 66}, 24, [this](const std::string& key) { set_view(key); });
}

void CollectionPanel::build_chips() {
    add_filter_chips(services_, *content, filter_, [this](int f) { set_filter(f); });
}

void CollectionPanel::build_groups() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    CardManager& cards = services_.card_manager;
    const PlayerProfile& profile = services_.player_profile;
    scroll_ = content->add<ScrollArea>(true, false);
    scroll_->name = "collection_scroll";
    scroll_->set_v_flags(FILL | EXPAND);
    auto* list = scroll_->add<VBox>(18.f);
    // Stays null in list mode, since VIEWS has entries only for "large" and "compact". Below, null
    // means descriptive rows instead of a grid.
    const View* view = nullptr;
    for (const View& v : VIEWS)
        if (view_mode() == v.key) view = &v;
    for (Category c : CARD_CATEGORIES) {
        // A negative filter shows every category; otherwise it holds the numeric value of the one
        // to show.
        if (filter_ >= 0 && filter_ != static_cast<int>(c)) continue;
        const auto& ids = ids_of(c);
        // The number is the size of the category in the catalogue, so it also counts cards that
        // are not owned.
        Label* heading = list->add_child(
            theme.make_label(format_text("%s (%d)", CardBase::category_plural(c).c_str(), static_cast<int>(ids.size())),
                             44, T::category_color(c).lightened(0.55f), HAlign::LEFT));
        heading->name = "heading_" + CardBase::category_name(c);
        Widget* grid = nullptr;
        if (view) {
            auto* g = list->add<GridContainer>(view->columns, 12.f, 12.f);
            g->set_h_flags(SHRINK_CENTER);
            grid = g;
        }
        for (const auto& id : ids) {
            CardPtr card = cards.load_card(id);
            if (!card) continue;
            const int owned = profile.owned_count(id);
            const Color count_color = owned > 0 ? T::MANA : T::DISABLED;
            if (view) {
                auto* cell = grid->add<VBox>(4.f);
                cell->name = "card_" + id;
                Widget* holder = nullptr;
                CardView* v = scaled_card_view(services_, *cell, view->scale, &holder);
                v->setup(card);
                v->set_interactive(true, false);
                // The id is captured by value because the handler runs long after this loop has
                // ended.
                v->tapped.connect([this, id](CardView&) { open_detail(id); });
                Label* n = cell->add_child(theme.make_label(format_text("x%d", owned), 26, count_color));
                n->name = "owned_" + id;
                continue;
            }
            Panel* row = list->add_child(
                theme.make_panel(T::SURFACE, T::category_color(card->get_category()).lightened(0.25f), 3, 14));
            row->name = "row_" + id;
            auto* margin = row->add<MarginContainer>(Margins{14, 14, 14, 14});
            auto* line = margin->add<HBox>(16.f);
            line->add_child(card_picture(theme, *card, {110, 110}));
            auto* texts = line->add<VBox>(4.f);
            texts->set_h_flags(FILL | EXPAND);
            texts->add_child(theme.make_label(card->get_display_name(loc), 34, T::TEXT_PRIMARY, HAlign::LEFT));
            std::string desc = card->get_description(loc);
            // Character cards show their stats and ability in place of the description. With hp 5,
            // damage 2, movement 3 and range 1, the first line in English is "HP 5 · Dmg 2 · Move
            // 3 · Range 1", and the ability starts on the next line.
            if (const auto* cc = dynamic_cast<const CharacterCard*>(card.get()); cc) {
                const auto& ch = cc->character;
                desc = format_text("HP %d · %s %d · %s %d · %s %d\n", ch.hp, loc.t("Dano", "Dmg").c_str(), ch.damage,
                                   loc.t("Mov", "Move").c_str(), ch.movement, loc.t("Alcance", "Range").c_str(),
                                   ch.attack_range) +
                       ch.get_ability(loc);
            }
            Label* d = texts->add_child(theme.make_label(desc, 24, T::TEXT_MUTED, HAlign::LEFT));
            d->set_autowrap(true);
            Label* n = line->add_child(theme.make_label(format_text("x%d", owned), 36, count_color));
            n->name = "owned_" + id;
            // A fixed minimum width keeps the text column equally wide whether the count has one
            // digit or two.
            n->set_custom_min_size({80, 0});
            n->set_v_align(VAlign::CENTER);
        }
    }
    // Blank space after the last group, so it can be scrolled clear of the bottom edge.
    list->add<Widget>()->set_custom_min_size({0, 20});
}

void CollectionPanel::set_view(const std::string& mode) {
    // An unknown key is dropped here; stored, it would match no entry of VIEWS and look like list
    // mode.
    if (mode != "large" && mode != "compact" && mode != "list") return;
    view_mode() = mode;
    rebuild();
}

void CollectionPanel::set_filter(int filter) {
    filter_ = filter;
    rebuild();
}

// The view buttons and chips that lead here are themselves inside the content, so the old widgets
// are only queued for removal and the new ones are built from the timer, not within the tap. Until
// then scroll_ is null, so scroll() never hands out the area that is going away.
void CollectionPanel::rebuild() {
    for (const auto& c : content->children()) c->queue_free();
    scroll_ = nullptr;
    rebuild_timer_.start(services_.scheduler, 0.0, [this] { build_content(); });
}

// The new dialog is made before the old one is closed, so an id that gives no dialog leaves the
// open one in place.
void CollectionPanel::open_detail(const std::string& id) {
    auto dialog = card_detail_dialog(services_, id, 1.6f, [this] { close_modal(); });
    if (!dialog) return;
    close_modal();
    Widget* w = add_child(std::move(dialog));
    w->fill_parent();
    modal_ = w->ref();
}

void CollectionPanel::close_modal() {
    // The reference may be empty, so closing with no dialog open does nothing.
    if (Widget* w = modal_.get()) w->queue_free();
    modal_ = {};
}

}  // namespace zatra
