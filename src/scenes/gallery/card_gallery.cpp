/*
 * Builds a tabbed catalogue of card and reward widgets. The constructor stores the page and dialog
 * to open with and ties rebuilds to the language signal; build() then lays out the title, the tabs
 * and a scroll area, and hands the scroll body to the one builder that matches page_. A tab press
 * sets page_ and asks for a rebuild, so the screen follows from page_ and the current language.
 * The builders put their widgets into panels from section(). units_ is filled by the detail page
 * and survives a change of tab, while dialog_ is used up by the first build that finds it set.
 */
#include "scenes/gallery/card_gallery.hpp"

#include "data/cards/card_catalogue.hpp"
#include "data/cards/character_card.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"
#include "ui/icons.hpp"
#include "ui/rewards_dialog.hpp"
#include "ui/shop_widgets.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr float SIDE = 30.f;

// One entry of the tab row. The English label also becomes part of the button's widget name, so
// changing it changes the name by which the button is found.
struct Tab {
    CardGallery::Page page;
    const char* pt;
    const char* en;
};
// The order here is the order on screen. Pages are matched by value, so it need not follow the
// enum, but a new Page needs an entry here, a case in build() and a higher PAGE_COUNT.
constexpr Tab TABS[] = {
    {CardGallery::Page::CARDS, "Cartas", "Cards"},    {CardGallery::Page::BACKS, "Versos", "Backs"},
    {CardGallery::Page::DETAIL, "Detalhe", "Detail"}, {CardGallery::Page::REWARDS, "Prémios", "Rewards"},
    {CardGallery::Page::ICONS, "Ícones", "Icons"},
};

// A card view at `scale` inside a holder of its scaled size, so containers place it.
CardView* scaled_card(GameServices& services, Widget& parent, float scale) {
    // The scale is applied to the view itself, so the holder carries the scaled size for the
    // layout: at 0.95 it asks for 95% of BASE_SIZE in both directions.
    auto* holder = parent.add<Widget>();
    holder->set_mouse_filter(MouseFilter::IGNORE);
    holder->set_custom_min_size(CardView::BASE_SIZE * scale);
    auto* view = holder->add<CardView>(services);
    // Scaling must start from the top left corner, where the holder starts too. Around a centred
    // pivot, a view at 0.95 would shift by 2.5% of its size to the right and down and leave the
    // holder.
    view->set_pivot_centered(false);
    view->set_pivot({0, 0});
    view->set_scale({scale, scale});
    return view;
}

// The rewards of the dialog: every kind, a pack with its cards, and one the game does not know.
std::vector<Reward> sample_rewards() {
    // The pack is made for 3 cards and given 3 names, so the count and the list agree; keep them
    // in step when changing either.
    Reward pack = Reward::pack(3);
    pack.pulled = {"Mago", "Mina", "CongelamentoTemporal"};
    Reward odd;
    odd.type = "trophy";
    return {Reward::gold(100),
            Reward::gems(10),
            pack,
            Reward::skin(Skins::TYPE_BACKGROUND, "arcane"),
            Reward::skin(Skins::TYPE_CARD, "diamond"),
            Reward::skin(Skins::TYPE_PIECE, "frost"),
            odd};
}

}  // namespace

CardGallery::CardGallery(GameServices& services, Page first, Dialog dialog)
    : Screen("card-gallery"), services_(services), page_(first), dialog_(dialog) {
    // The background belongs to the screen and not to page(), so it is added once here and build()
    // does not have to add it again.
    add<ColorRect>(T::BACKGROUND)->fill_parent();
    rebuild_on(services_.loc.language_changed);
}

CardGallery::~CardGallery() = default;

void CardGallery::show_page(Page page) {
    // build() picks the tab colour and the content from page_, so it has to be set before the
    // rebuild is asked for.
    page_ = page;
    request_rebuild();
}

// Adds a titled panel to the body and returns the box inside it for the caller to fill. The panel
// is moved into the body, but the widget itself stays where it is, so the returned pointer remains
// good for as long as the panel lives.
VBox* CardGallery::section(VBox& body, const std::string& title) {
    auto panel = services_.ui_theme.make_panel(T::SURFACE, T::GOLD_BORDER, 4, 20);
    panel->set_mouse_filter(MouseFilter::IGNORE);
    auto* inner = panel->add<VBox>(16.f);
    inner->add_child(services_.ui_theme.make_label(title, 38, T::GOLD_BRIGHT, HAlign::LEFT));
    body.add_child(std::move(panel));
    return inner;
}

void CardGallery::build() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* margin = page().add<MarginContainer>(Margins{SIDE, theme.safe_top(), SIDE, 10});
    margin->fill_parent();
    auto* column = margin->add<VBox>(14.f);

    auto title = theme.make_label(loc.t("GALERIA DE CARTAS", "CARD GALLERY"), 52, T::GOLD_BRIGHT);
    title->set_outline(5, T::BOARD_FRAME);
    column->add_child(std::move(title));

    auto* tabs = column->add<FlowContainer>(10.f, 10.f);
    tabs->set_alignment(BoxAlign::CENTER);
    for (const Tab& tab : TABS) {
        // Captured by value below, because the press comes long after build() has returned.
        const Page p = tab.page;
        auto b = theme.make_button(loc.t(tab.pt, tab.en), p == page_ ? T::BUTTON_GOLD : T::BUTTON_GREY, {190, 84}, 32);
        // Built from the English label in both languages, so the first tab is "tab_Cards" even
        // while it reads "Cartas".
        b->name = std::string("tab_") + tab.en;
        b->pressed.connect([this, p] { show_page(p); });
        tabs->add_child(std::move(b));
    }
    // The label names the language the press switches to, not the current one. The handler asks
    // for no rebuild itself, since the constructor has tied that to language_changed.
    auto lang = theme.make_button(loc.t("English", "Português"), T::BUTTON_TEAL, {190, 84}, 32);
    lang->name = "switch_language";
    lang->pressed.connect([this] { services_.loc.toggle(); });
    tabs->add_child(std::move(lang));

    scroll_ = column->add<ScrollArea>(true, false);
    scroll_->name = "card_gallery_scroll";
    // Lets the scroll area take the height that the title and the tabs leave over.
    scroll_->set_v_flags(FILL | EXPAND);
    auto* pad = scroll_->add<MarginContainer>(Margins{0, 6, 0, 80});
    auto* body = pad->add<VBox>(24.f);
    switch (page_) {
        case Page::CARDS: build_cards(*body); break;
        case Page::BACKS: build_backs(*body); break;
        case Page::DETAIL: build_detail(*body); break;
        case Page::REWARDS: build_rewards(*body); break;
        case Page::ICONS: build_icons(*body); break;
    }
    // Runs after the page is filled, so the dialog is added on top of finished content. Resetting
    // dialog_ makes this happen once: a later rebuild through a tab or the language switch does
    // not bring the dialog back.
    if (dialog_ != Dialog::NONE) {
        RewardsDialog* d = open_rewards();
        if (dialog_ == Dialog::REVEALED) d->press_button();
        dialog_ = Dialog::NONE;
    }
}

void CardGallery::build_cards(VBox& body) {
    const Loc& loc = services_.loc;
    // The count is a size_t, while %d stands for an int, hence the cast.
    VBox* box =
        section(body, loc.tf("As %d cartas", "All %d cards", static_cast<int>(CardCatalogue::ALL_CARD_NAMES.size())));
    auto* grid = box->add<GridContainer>(3, 22.f, 22.f);
    grid->set_h_flags(SHRINK_CENTER);
    for (const std::string& id : CardCatalogue::ALL_CARD_NAMES) {
        CardView* view = scaled_card(services_, *grid, 1.0f);
        view->name = "card_" + id;
        view->setup_id(id);
    }
}

void CardGallery::build_backs(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    VBox* backs = section(body, loc.t("Versos e molduras", "Backs and frames"));
    auto* grid = backs->add<GridContainer>(2, 20.f, 20.f);
    grid->set_h_flags(SHRINK_CENTER);
    for (const SkinInfo& skin : Skins::CARDS()) {
        auto* cell = grid->add<VBox>(6.f);
        cell->add_child(ShopWidgets::skin_preview(services_, Skins::TYPE_CARD, skin.id, {470, 300}));
        cell->add_child(theme.make_label(loc.t(skin.name_pt, skin.name_en), 30, T::TEXT_PRIMARY));
    }

    // Backgrounds and pieces share one grid of two columns, so the pieces go on where the
    // backgrounds stop. After 5 backgrounds, for example, the first piece would sit beside the
    // fifth.
    VBox* grounds = section(body, loc.t("Fundos e peças", "Backgrounds and pieces"));
    auto* grid2 = grounds->add<GridContainer>(2, 20.f, 20.f);
    grid2->set_h_flags(SHRINK_CENTER);
    for (const SkinInfo& skin : Skins::BACKGROUNDS()) {
        auto* cell = grid2->add<VBox>(6.f);
        cell->add_child(ShopWidgets::skin_preview(services_, Skins::TYPE_BACKGROUND, skin.id, {470, 260}));
        cell->add_child(theme.make_label(loc.t(skin.name_pt, skin.name_en), 30, T::TEXT_PRIMARY));
    }
    for (const SkinInfo& skin : Skins::PIECES()) {
        auto* cell = grid2->add<VBox>(6.f);
        cell->add_child(ShopWidgets::skin_preview(services_, Skins::TYPE_PIECE, skin.id, {470, 260}));
        cell->add_child(theme.make_label(loc.t(skin.name_pt, skin.name_en), 30, T::TEXT_PRIMARY));
    }

    // What bad data looks like: never a crash nor an empty white box.
    VBox* bad = section(body, loc.t("Dados inválidos", "Bad data"));
    auto* row = bad->add<HBox>(20.f);
    row->set_alignment(BoxAlign::CENTER);
    struct Case {
        const char* pt;
        const char* en;
    };
    const Case cases[] = {{"Carta sem definição", "Card without definition"},
                          {"Skin fora do catálogo", "Skin outside the catalogue"},
                          {"Carta sem imagem", "Card without picture"}};
    // The index ties each caption in cases to its setup below, so a new case needs a caption, a
    // branch and a higher bound.
    for (int i = 0; i < 3; ++i) {
        auto* cell = row->add<VBox>(14.f);
        CardView* view = scaled_card(services_, *cell, 0.95f);
        if (i == 0) view->setup_id("NoSuchCard");
        if (i == 1) view->setup(nullptr, true, "no_such_skin");
        if (i == 2) {
            // The picture path is changed on a clone, so the card that load_card() returned keeps
            // its own. If that card does not load, a blank CardBase takes its place and the case
            // is still shown.
            auto lost = services_.card_manager.load_card("Mealheiro");
            auto copy = lost ? lost->clone() : std::make_shared<CardBase>();
            copy->art_path = "art/cards/NoSuchPicture.png";
            view->setup(copy, false, "no_such_skin");
        }
        auto label = theme.make_label(loc.t(cases[i].pt, cases[i].en), 24, T::TEXT_MUTED);
        label->set_autowrap(true);
        // With wrapping on, the width of 285 is what the text breaks against; the height of 0
        // leaves it to the number of lines.
        label->set_custom_min_size({285, 0});
        cell->add_child(std::move(label));
    }
}

void CardGallery::build_detail(VBox& body) {
    const Loc& loc = services_.loc;
    // Drops the units of the previous build, so that units() gives those of the latest one and
    // does not grow with each language switch.
    units_.clear();
    // Makes a unit for a character card and records it in units_. An id that does not load, or is
    // not a CharacterCard, gives null through the cast, and the caller then leaves out its whole
    // section.
    auto unit_of = [this](const std::string& id) -> std::shared_ptr<Unit> {
        auto cc = std::dynamic_pointer_cast<CharacterCard>(services_.card_manager.load_card(id));
        if (!cc) return nullptr;
        auto u = std::make_shared<Unit>(cc->shared_character(), 1, Tile{2, 1});
        u->card = cc;
        units_.push_back(u);
        return u;
    };

    // A damaged Warrior with a Helm on, the tool shown beside it.
    if (auto knight = unit_of("Cavaleiro")) {
        knight->current_hp = 1;
        knight->tool_id = "ElmoDeCouro";
        knight->limited_reduction_amount = 1;
        knight->limited_reduction_charges = 2;
        VBox* box = section(body, loc.t("Tactician ferido, com ferramenta", "Damaged Tactician with a tool"));
        // The helm is optional: if it does not load, the list stays empty and the detail view is
        // built without it.
        std::vector<CardPtr> extras;
        if (CardPtr helm = services_.card_manager.load_card("ElmoDeCouro")) extras.push_back(helm);
        box->add_child(CardView::build_detail(services_, knight->card, 1.7f, knight, extras));
    }
    // A buffed Wizard: bonus damage, shield, armour, a cheaper attack and more movement.
    if (auto wizard = unit_of("Mago")) {
        wizard->bonus_damage_next_attack = 2;
        wizard->shield = 1;
        wizard->armor_buffs.push_back({1, 2});
        wizard->attack_cost_reduction = 1;
        wizard->permanent_extra_movement = 1;
        wizard->max_hp_bonus = 2;
        VBox* box = section(body, loc.t("Tactician reforçado", "Buffed Tactician"));
        box->add_child(CardView::build_detail(services_, wizard->card, 1.7f, wizard));
    }
    // A shackled Archer at 0 HP, and the same card unbound.
    if (auto archer = unit_of("Arqueiro")) {
        // The value lies below zero, although the heading speaks of 0 HP, so this section also
        // shows how the card presents negative hit points.
        archer->current_hp = -2;
        archer->movement_blocked_turns = 1;
        VBox* box = section(body, loc.t("Preso e sem vida; a carta sozinha", "Shackled at 0 HP; the card alone"));
        auto* row = box->add<HBox>(24.f);
        row->set_alignment(BoxAlign::CENTER);
        CardView* bound = scaled_card(services_, *row, 1.0f);
        // The unit is attached before setup(), so that setup() can already see it. The second view
        // gets the same card and no unit, which makes any difference between the two come from the
        // unit.
        bound->unit = archer;
        bound->setup(archer->card);
        scaled_card(services_, *row, 1.0f)->setup(archer->card);
    }
    VBox* item = section(body, loc.t("Carta de suporte", "Supporter card"));
    item->add_child(CardView::build_detail(services_, services_.card_manager.load_card("Previsao"), 1.5f));
}

// Shared by the button on the rewards page and by build(), which needs the returned dialog to
// press its button for Dialog::REVEALED.
RewardsDialog* CardGallery::open_rewards() {
    return ShopWidgets::show_rewards(services_, page(), services_.loc.t("RECOMPENSAS!", "REWARDS!"), sample_rewards());
}

void CardGallery::build_rewards(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    VBox* dialog = section(body, loc.t("Janela de recompensas", "Rewards dialog"));
    auto* center = dialog->add<CenterContainer>();
    auto open = theme.make_button(loc.t("Abrir recompensas", "Open rewards"), T::BUTTON_BLUE, {560, 110}, 40);
    open->name = "open_rewards";
    open->pressed.connect([this] { open_rewards(); });
    center->add_child(std::move(open));
    auto* only = dialog->add<CenterContainer>();
    auto plain = theme.make_button(loc.t("Só ouro", "Gold only"), T::BUTTON_GREY, {560, 100}, 36);
    plain->pressed.connect([this] {
        ShopWidgets::show_rewards(services_, page(), services_.loc.t("PRESENTE!", "GIFT!"), {Reward::gold(50)});
    });
    only->add_child(std::move(plain));

    VBox* views = section(body, loc.t("Cada recompensa", "Every reward"));
    auto* flow = views->add<FlowContainer>(14.f, 14.f);
    flow->set_alignment(BoxAlign::CENTER);
    // Each reward is taken by value, so emptying pulled touches a copy and the pack is drawn here
    // without its cards. The dialog calls sample_rewards() anew and still gets them.
    for (Reward r : sample_rewards()) {
        r.pulled.clear();
        flow->add_child(ShopWidgets::reward_view(services_, r, {240, 220}));
    }

    VBox* money = section(body, loc.t("Moedas e preços", "Currencies and prices"));
    auto* pills = money->add<HBox>(24.f);
    pills->set_alignment(BoxAlign::CENTER);
    // The first pair spells out its type so that the list has one element type to deduce; the
    // second is converted to it.
    for (auto [currency, amount] : {std::pair<const char*, int>{"gold", 1250}, {"gems", 75}}) {
        ShopWidgets::Pill pill = ShopWidgets::currency_pill(services_, currency);
        pill.label->set_text(std::to_string(amount));
        pills->add_child(std::move(pill.root));
    }
    auto* prices = money->add<HBox>(20.f);
    prices->set_alignment(BoxAlign::CENTER);
    prices->add_child(ShopWidgets::price_button(services_, "gems", 30));
    prices->add_child(ShopWidgets::price_button(services_, "gold", 500));
    auto off = ShopWidgets::price_button(services_, "gold", 9000, {240, 84});
    off->set_disabled(true);
    prices->add_child(std::move(off));
    auto* icons = money->add<HBox>(30.f);
    icons->set_alignment(BoxAlign::CENTER);
    // Three currencies in three sizes give nine icons, grouped by currency: gold at 40, 72 and
    // 120, then gems, then xp.
    for (const char* c : {"gold", "gems", "xp"})
        for (float size : {40.f, 72.f, 120.f})
            icons->add_child(ShopWidgets::currency_icon(services_, c, size))->set_v_flags(SHRINK_CENTER);
}

void CardGallery::build_icons(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    VBox* leagues = section(body, loc.t("Ligas", "Leagues"));
    auto* grid = leagues->add<GridContainer>(3, 16.f, 16.f);
    grid->set_h_flags(SHRINK_CENTER);
    // The upper bound is included, so LEGENDARY has to remain the highest rank index for every
    // league to appear.
    for (int i = 0; i <= Ranks::LEGENDARY; ++i) {
        auto* cell = grid->add<VBox>(4.f);
        auto* badge = cell->add_child(ShopWidgets::rank_badge(i, 150.f));
        badge->set_h_flags(SHRINK_CENTER);
        auto name = theme.make_label(Ranks::display_name(i, loc), 26, T::TEXT_PRIMARY);
        name->set_autowrap(true);
        name->set_custom_min_size({300, 0});
        cell->add_child(std::move(name));
    }
    VBox* drawn = section(body, loc.t("Ícones desenhados", "Drawn icons"));
    auto* flow = drawn->add<GridContainer>(4, 16.f, 16.f);
    flow->set_h_flags(SHRINK_CENTER);
    for (const std::string& kind : Icons::KINDS()) {
        auto* cell = flow->add<VBox>(4.f);
        auto* back = cell->add_child(theme.make_panel(T::SURFACE_LIGHT, T::BOARD_FRAME, 2, 16));
        back->set_custom_min_size({200, 150});
        auto* c = back->add<CenterContainer>();
        c->add_child(ShopWidgets::icon(kind, 110.f));
        cell->add_child(theme.make_label(kind, 26, T::TEXT_MUTED));
    }
    VBox* sizes = section(body, loc.t("Tamanhos", "Sizes"));
    auto* row = sizes->add<HBox>(20.f);
    row->set_alignment(BoxAlign::CENTER);
    // Icon and badge are added in pairs of equal size, which puts ten widgets in the row, centred
    // vertically so that small and large ones share a middle line.
    for (float size : {32.f, 48.f, 64.f, 96.f, 160.f}) {
        row->add_child(ShopWidgets::icon("trophy", size))->set_v_flags(SHRINK_CENTER);
        row->add_child(ShopWidgets::rank_badge(Ranks::LEGENDARY, size))->set_v_flags(SHRINK_CENTER);
    }
}

}  // namespace zatra
