/*
 * Builds small widget trees that card pages put together, and keeps nothing between calls. Some
 * functions attach their widgets straight to a parent and hand back plain pointers into its tree;
 * others return a detached tree that the caller must attach. Choices and taps leave through
 * callbacks, which the buttons copy, so whatever a callback captures has to outlive those buttons.
 * The highlighted choice is fixed while building, so showing a new one means building the row
 * again.
 */
#include "scenes/decks/deck_widgets.hpp"

#include "core/loc.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/font.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

// Containers place the holder, whose minimum size is already multiplied by the scale, while the
// view inside keeps its base size and is only drawn smaller. At 0.42 the holder asks for 42% of
// the base width and height.
CardView* scaled_card_view(GameServices& services, Widget& parent, float scale, Widget** holder_out) {
    auto* holder = parent.add<Widget>();
    holder->set_mouse_filter(MouseFilter::IGNORE);
    holder->set_custom_min_size(CardView::BASE_SIZE * scale);
    auto* view = holder->add<CardView>(services);
    view->set_pivot_centered(false);
    // Scaling about the centre would shift the picture inside its holder: at 0.42 by 29% of the
    // base size, right and down.
    view->set_pivot({0, 0});
    view->set_scale({scale, scale});
    if (holder_out) *holder_out = holder;
    return view;
}

Label* add_count_badge(UITheme& theme, Widget& holder, const std::string& text) {
    Panel* badge = holder.add_child(theme.make_panel(T::SURFACE, T::GOLD_BRIGHT, 2, 19));
    badge->name = "badge";
    badge->set_mouse_filter(MouseFilter::IGNORE);
    badge->set_anchors(1, 0, 1, 0);
    // Measured from the holder's top right corner: 68 wide and 36 high, sticking out 6 to the
    // right and 10 above.
    badge->set_offsets(-62, -10, 6, 26);
    Label* label = badge->add_child(theme.make_label(text, 22, Color(1, 1, 1)));
    label->set_mouse_filter(MouseFilter::IGNORE);
    label->fill_parent();
    label->set_v_align(VAlign::CENTER);
    return label;
}

std::unique_ptr<Widget> empty_slot(Vec2 size) {
    auto slot = std::make_unique<Panel>(T::flat_style(Color(1, 1, 1, 0.05f), Color(1, 1, 1, 0.25f), 2, 8));
    slot->name = "empty_slot";
    slot->set_mouse_filter(MouseFilter::IGNORE);
    slot->set_custom_min_size(size);
    return slot;
}

std::unique_ptr<Widget> card_picture(UITheme& theme, const CardBase& card, Vec2 size) {
    auto pic = std::make_unique<TextureRect>(nullptr, Stretch::KEEP_ASPECT_CENTERED);
    pic->name = "picture";
    const std::string art = card.get_art();
    // A card without art keeps the null texture but still takes up its full size, so rows stay
    // aligned.
    if (!art.empty()) pic->set_texture(theme.pictures.get(art));
    pic->set_custom_min_size(size);
    pic->set_v_flags(SHRINK_CENTER);
    if (card.get_category() == CardBase::Category::TACTICIAN) pic->tint = T::PLAYER1.lightened(0.35f);
    return pic;
}

void add_view_buttons(GameServices& services, Widget& row, std::initializer_list<ViewChoice> choices,
                      const std::string& current, Vec2 size, int font,
                      const std::function<void(const std::string&)>& on_choose) {
    for (const ViewChoice& c : choices) {
        // Copied into a string because the handler runs long after the choices list is gone; it
        // also makes the comparison below one of text, not of pointers.
        const std::string key = c.key;
        Button* b = row.add_child(services.ui_theme.make_button(
            services.loc.t(c.pt, c.en), current == key ? T::BUTTON_BLUE : T::SURFACE_LIGHT, size, font));
        b->name = "view_" + key;
        b->pressed.connect([on_choose, key] { on_choose(key); });
    }
}

void add_filter_chips(GameServices& services, Widget& parent, int filter, const std::function<void(int)>& on_filter) {
    UITheme& theme = services.ui_theme;
    auto* chips = parent.add<HBox>(8.f);
    chips->name = "filter_chips";
    Button* all = chips->add_child(theme.make_button(services.loc.t("TODAS", "ALL"),
                                                     filter < 0 ? T::BUTTON_BLUE : T::SURFACE_LIGHT, {150, 60}, 22));
    all->name = "filter_all";
    all->pressed.connect([on_filter] { on_filter(-1); });
    for (CardBase::Category c : CARD_CATEGORIES) {
        // The category's own number serves as the filter, so -1 stays free for all.
        const int f = static_cast<int>(c);
        Button* chip = chips->add_child(
            theme.make_button(CardBase::category_plural(c),
                              filter == f ? T::BUTTON_BLUE : T::category_color(c).lightened(0.15f), {168, 60}, 20));
        chip->name = "filter_" + CardBase::category_name(c);
        chip->pressed.connect([on_filter, f] { on_filter(f); });
    }
}

std::unique_ptr<Widget> card_detail_dialog(GameServices& services, const std::string& id, float scale,
                                           const std::function<void()>& on_ok) {
    CardPtr card = services.card_manager.load_card(id);
    // Checked before any dialog is made, so callers must test for null before attaching the
    // result.
    if (!card) return nullptr;
    UITheme::Modal m = services.ui_theme.make_modal("", 980);
    auto* center = m.content->add<CenterContainer>();
    center->add_child(CardView::build_detail(services, card, scale));
    Button* ok = m.content->add_child(services.ui_theme.make_button("OK", T::BUTTON_GREEN, {320, 100}, 40));
    ok->name = "detail_ok";
    ok->set_h_flags(SHRINK_CENTER);
    // OK only calls back; taking the dialog down is up to the caller.
    ok->pressed.connect([on_ok] { on_ok(); });
    // The move is required: root is a member of m, not a local variable, so it would not be moved
    // implicitly, and a unique_ptr cannot be copied.
    return std::move(m.root);
}

// Counts after decoding, since size() on the raw text gives bytes: "AÇÃO" is 6 bytes but 4
// characters.
int text_length(const std::string& text) { return static_cast<int>(utf8_decode(text).size()); }

}  // namespace zatra
