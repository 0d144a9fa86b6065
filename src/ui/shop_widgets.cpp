/*
 * Assembles the widget trees behind prices, balances, skins and rewards. The larger factories are
 * put together from the smaller: pills, price buttons and gold or gems rewards embed a currency
 * icon, and a skin reward embeds a skin preview. Widgets are built from the root down, so the raw
 * pointers used along the way point into a tree that the returned root owns. Card pictures come
 * from CardView drawn at a reduced scale, while currencies, icons and rank badges are drawn by
 * Icons through a callback that receives the size.
 */
#include "ui/shop_widgets.hpp"

#include "data/battle_pass.hpp"
#include "data/skins.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"
#include "ui/icons.hpp"
#include "ui/rewards_dialog.hpp"
#include "ui/ui_colors.hpp"

#include <algorithm>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// Gems get their own violet; any other currency, "xp" included, gets the mana colour.
Color currency_color(const std::string& currency) { return currency == "gems" ? ShopWidgets::GEMS_COLOR : T::MANA; }

// Takes the widget and hands it back, so a new widget can be made passive inside an add_child
// call.
std::unique_ptr<Widget> passive(std::unique_ptr<Widget> w) {
    w->set_mouse_filter(MouseFilter::IGNORE);
    return w;
}

}  // namespace

// The drawing callback keeps its own copy of `currency`, because the picture can be drawn long
// after the caller's string is gone.
std::unique_ptr<Widget> ShopWidgets::currency_icon(GameServices& services, const std::string& currency, float size) {
    auto pic =
        std::make_unique<DrawnPicture>([currency](Vec2 s) { return Icons::currency(currency, s); }, Vec2{size, size});
    pic->name = "currency_" + currency;
    if (currency == "xp") {
        // The disc's radius less a small margin also serves as the font size: an icon of 40 gets
        // text of size 19.
        const float r = size * 0.5f - 1.f;
        auto text = std::make_unique<Label>(services.ui_theme.font_bold, "XP", r);
        text->set_color(Color(1, 1, 1, 1));
        text->set_h_align(HAlign::CENTER);
        text->set_v_align(VAlign::CENTER);
        // The label covers the whole picture, so inside a price button it would otherwise take the
        // press meant for the button.
        text->set_mouse_filter(MouseFilter::IGNORE);
        text->fill_parent();
        pic->add_child(std::move(text));
    }
    return pic;
}

// The icon is 8 units larger than the text, so the default text size of 36 gives an icon of 44.
// The amount label starts out empty.
ShopWidgets::Pill ShopWidgets::currency_pill(GameServices& services, const std::string& currency, int text_size) {
    StyleBox s;
    s.bg = T::SURFACE.with_alpha(0.9f);
    s.border = currency_color(currency);
    s.border_width = 3;
    s.radius = 30;
    s.content = Margins{14, 4, 24, 4};
    auto pill = std::make_unique<Panel>(make_style(s));
    pill->name = "pill_" + currency;
    pill->set_mouse_filter(MouseFilter::IGNORE);
    auto* row = pill->add<HBox>(10.f);
    row->set_mouse_filter(MouseFilter::IGNORE);
    row->set_alignment(BoxAlign::BEGIN);
    Widget* icon = row->add_child(currency_icon(services, currency, static_cast<float>(text_size + 8)));
    icon->set_v_flags(SHRINK_CENTER);
    auto label = services.ui_theme.make_label("", text_size, currency_color(currency), HAlign::LEFT);
    label->name = "amount";
    // `label` points into the tree under `root`. Moving the unique_ptr does not move the widgets,
    // so the pointer stays good for as long as the caller keeps `root` alive.
    Pill out;
    out.label = row->add_child(std::move(label));
    out.root = std::move(pill);
    return out;
}

// The button's own text stays empty; icon and number are child widgets laid over its face. With
// the default text size of 32 the icon is 36 units. The price is written once here, so a changed
// price needs the "price" label updated or a new button.
std::unique_ptr<Button> ShopWidgets::price_button(GameServices& services, const std::string& currency, int price,
                                                  Vec2 min_size, int text_size) {
    auto button =
        services.ui_theme.make_button("", currency == "gems" ? T::BUTTON_PURPLE : T::BUTTON_GOLD, min_size, text_size);
    button->name = "price_" + currency;
    auto* center = button->add<CenterContainer>();
    center->fill_parent();
    // Container, row, icon and label all ignore the pointer, so a press anywhere on the face
    // reaches the button beneath them.
    center->set_mouse_filter(MouseFilter::IGNORE);
    auto* row = center->add<HBox>(10.f);
    row->set_mouse_filter(MouseFilter::IGNORE);
    Widget* icon = row->add_child(currency_icon(services, currency, static_cast<float>(text_size + 4)));
    icon->set_v_flags(SHRINK_CENTER);
    auto label = services.ui_theme.make_label(std::to_string(price), text_size, T::TEXT_PRIMARY);
    label->name = "price";
    row->add_child(std::move(label));
    return button;
}

// Draws a background thumbnail, three tinted pieces or a card's back and front inside the same
// frame. An unknown `skin_type` leaves the frame empty.
std::unique_ptr<Widget> ShopWidgets::skin_preview(GameServices& services, const std::string& skin_type,
                                                  const std::string& skin_id, Vec2 size, Color owner) {
    auto panel = std::make_unique<Panel>(T::flat_style(T::BOARD_FRAME, Color(0, 0, 0, 0), 0, 12));
    panel->name = "skin_preview";
    panel->set_mouse_filter(MouseFilter::IGNORE);
    // A thumbnail that covers the frame while keeping its proportions can stick out on one axis;
    // clipping cuts it at the edge.
    panel->set_clip_children(true);
    panel->set_custom_min_size(size);
    PictureCache& pictures = services.ui_theme.pictures;
    if (skin_type == Skins::TYPE_BACKGROUND) {
        // A background outside the catalogue has no thumbnail: the plain frame stays.
        if (TextureRef thumb = pictures.get(Skins::background_path(skin_id, true)))
            panel->add_child(passive(std::make_unique<TextureRect>(thumb, Stretch::KEEP_ASPECT_COVERED)));
        return panel;
    }
    auto* center = panel->add<CenterContainer>();
    center->set_mouse_filter(MouseFilter::IGNORE);
    if (skin_type == Skins::TYPE_PIECE) {
        const SkinInfo info = Skins::info(Skins::TYPE_PIECE, skin_id);
        // A skin with no catalogue entry falls back to the owner's colour, as does one marked for
        // owner tint. That colour is lightened first, while a catalogue tint is used as it is.
        const Color tint = info.empty() || info.owner_tint ? owner.lightened(0.28f) : to_color(info.tint);
        auto* row = center->add<HBox>(0.f);
        row->set_mouse_filter(MouseFilter::IGNORE);
        for (const char* piece : {"Cavaleiro", "Mago", "Cavalo"}) {
            auto pic = std::make_unique<TextureRect>(pictures.get(std::string("art/pieces/") + piece + ".png"),
                                                     Stretch::KEEP_ASPECT_CENTERED);
            // Dividing by 3.4 leaves some air beside the three pictures: a preview 340 wide gives
            // 100 to each, 300 together.
            pic->set_custom_min_size({size.x / 3.4f, size.y * 0.86f});
            pic->tint = tint;
            row->add_child(std::move(pic));
        }
        return panel;
    }
    if (skin_type == Skins::TYPE_CARD) {
        // Scale at which a full card takes 88% of the preview's height.
        const float k = size.y * 0.88f / CardView::BASE_SIZE.y;
        auto* row = center->add<HBox>(12.f);
        row->set_mouse_filter(MouseFilter::IGNORE);
        CardPtr knight = services.card_manager.load_card("Cavaleiro");
        // The back comes first, then the face, both from the same loaded card and with the skin
        // being previewed.
        for (bool down : {true, false}) {
            // The holder claims the reduced size in the row. The view inside is scaled about its
            // top left corner, so it starts at the holder's corner; a centred pivot would shift it
            // inwards.
            auto* holder = row->add<Widget>();
            holder->set_mouse_filter(MouseFilter::IGNORE);
            holder->set_custom_min_size(CardView::BASE_SIZE * k);
            auto* view = holder->add<CardView>(services);
            view->setup(knight, down, skin_id);
            view->set_pivot_centered(false);
            view->set_pivot({0, 0});
            view->set_scale({k, k});
        }
    }
    return panel;
}

// The heights add up to `size.y`: the picture area takes all but 40 units, and the 4 unit gap and
// the 36 unit caption fill the rest. A type without a picture branch still shows its caption.
std::unique_ptr<Widget> ShopWidgets::reward_view(GameServices& services, const Reward& reward, Vec2 size) {
    auto box = std::make_unique<VBox>(4.f);
    box->name = "reward_view";
    box->set_alignment(BoxAlign::CENTER);
    box->set_mouse_filter(MouseFilter::IGNORE);
    auto* upper = box->add<CenterContainer>();
    upper->set_mouse_filter(MouseFilter::IGNORE);
    upper->set_custom_min_size({size.x, size.y - 40});
    if (reward.type == "gold" || reward.type == "gems") {
        // The icon takes 60% of the shorter side: in a view of 200 by 240 the area is 200 by 200
        // and the icon 120.
        upper->add_child(currency_icon(services, reward.type, 0.6f * std::min(size.x, size.y - 40)));
    } else if (reward.type == "pack") {
        // 46 is the caption's 40 plus 6 units of air, so the card back stays shorter than the area
        // around it.
        const float k = (size.y - 46) / CardView::BASE_SIZE.y;
        auto* holder = upper->add<Widget>();
        holder->set_mouse_filter(MouseFilter::IGNORE);
        holder->set_custom_min_size(CardView::BASE_SIZE * k);
        auto* back = holder->add<CardView>(services);
        // A pack has no single card to show, so the view gets a null card and is turned face down.
        back->setup(nullptr, true);
        back->set_pivot_centered(false);
        back->set_pivot({0, 0});
        back->set_scale({k, k});
    } else if (reward.type == "skin") {
        upper->add_child(skin_preview(services, reward.skin_type, reward.id, {size.x - 8, size.y - 46}));
    }
    auto caption = services.ui_theme.make_label(BattlePass::reward_text(reward, services.loc), 22, T::TEXT_PRIMARY);
    caption->name = "reward_caption";
    caption->set_autowrap(true);
    caption->set_custom_min_size({size.x, 36});
    box->add_child(std::move(caption));
    return box;
}

// The dialog belongs to `parent` from the start. The returned pointer is for immediate use and
// must not be kept beyond the dialog's closing.
RewardsDialog* ShopWidgets::show_rewards(GameServices& services, Widget& parent, const std::string& title,
                                         const std::vector<Reward>& rewards) {
    auto* dialog = parent.add<RewardsDialog>(services, title, rewards);
    dialog->fill_parent();
    return dialog;
}

// `kind` and `color` are copied into the callback, so later drawing does not depend on the
// arguments.
std::unique_ptr<DrawnPicture> ShopWidgets::icon(const std::string& kind, float size, Color color) {
    auto pic =
        std::make_unique<DrawnPicture>([kind, color](Vec2 s) { return Icons::icon(kind, s, color); }, Vec2{size, size});
    pic->name = "icon_" + kind;
    return pic;
}

// The league is also part of the widget's name, so league 3 gives "rank_badge_3".
std::unique_ptr<DrawnPicture> ShopWidgets::rank_badge(int league, float size) {
    auto pic =
        std::make_unique<DrawnPicture>([league](Vec2 s) { return Icons::rank_badge(league, s); }, Vec2{size, size});
    pic->name = "rank_badge_" + std::to_string(league);
    return pic;
}

}  // namespace zatra
