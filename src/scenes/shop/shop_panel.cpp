/*
 * Shows the shop as a fixed head (balances, tab buttons, a feedback line) above a body that is
 * thrown away and built anew for every change. A press on a purchase, claim, equip or trade button
 * passes take_press, calls the player profile, reports through the feedback line or a rewards
 * dialog, and ends in build_tab, which reads the profile again. A change of the profile by itself
 * rewrites just the balances. The body and the dialogs are held through WidgetRefs, which are
 * tested before use because their widgets can be gone by then.
 */
#include "scenes/shop/shop_panel.hpp"

#include "data/skins.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/shop/piece_skin_preview.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"
#include "ui/rewards_dialog.hpp"
#include "ui/shop_widgets.hpp"
#include "ui/ui_colors.hpp"

#include <cmath>
#include <memory>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// One tab's title in the two languages, in the order loc.t takes them.
struct TabTitle {
    const char* pt;
    const char* en;
};
// Same order as ShopPanel::TABS: build_content reads both with one index.
constexpr TabTitle TAB_TITLES[] = {{"OFERTAS", "OFFERS"}, {"SKINS", "SKINS"}, {"GEMAS", "GEMS"}};

// Falls back to the first tab for an unknown name; _show_tab has already replaced such a name by
// then.
int tab_index(const std::string& tab) {
    for (std::size_t i = 0; i < ShopPanel::TABS.size(); ++i)
        if (tab == ShopPanel::TABS[i]) return static_cast<int>(i);
    return 0;
}

std::unique_ptr<Widget> spacer(Vec2 size) {
    auto w = std::make_unique<Widget>();
    w->set_custom_min_size(size);
    w->set_mouse_filter(MouseFilter::IGNORE);
    return w;
}

// A row centred in the body's width.
HBox* centered_row(VBox& body, float separation) {
    auto* center = body.add<CenterContainer>();
    center->set_mouse_filter(MouseFilter::PASS);
    return center->add<HBox>(separation);
}

}  // namespace

// The name is checked before it is moved from, since the condition is evaluated first. An unknown
// name opens the offers.
ShopPanel::ShopPanel(GameServices& services, std::string first_tab)
    : MenuPanel(services), tab_(valid_tab(first_tab) ? std::move(first_tab) : std::string("offers")) {
    name = "shop_panel";
    // The signal may come before build_content has made the labels; refresh_pills tests them for
    // null.
    listening_ += services_.player_profile.profile_changed.connect([this] { refresh_pills(); });
}

ShopPanel::~ShopPanel() = default;

bool ShopPanel::valid_tab(const std::string& tab) {
    for (const char* t : TABS)
        if (tab == t) return true;
    return false;
}

std::string ShopPanel::get_title() const { return services_.loc.t("LOJA", "SHOP"); }

// The cast relies on build_tab, which stores a ScrollArea in body_. Callers must expect null.
ScrollArea* ShopPanel::body() const { return static_cast<ScrollArea*>(body_.get()); }

std::string ShopPanel::countdown_text(int s) const {
    // Bounds the hours to two digits: 3725 gives 01:02:05, a negative value 00:00:00, and the
    // upper limit 24:00:00.
    s = std::clamp(s, 0, 86400);
    return services_.loc.tf("Novas ofertas em %02d:%02d:%02d", "New offers in %02d:%02d:%02d", s / 3600, (s / 60) % 60,
                            s % 60);
}

// The widgets are made before the first refresh_pills and _show_tab, because these write to the
// labels, the tab buttons and body_holder_ created here.
void ShopPanel::build_content() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;

    auto* pills = content->add<CenterContainer>();
    auto* pill_row = pills->add<HBox>(24.f);
    for (const char* currency : {"gold", "gems"}) {
        menu::Pill pill = menu::currency_pill(services_, currency, 34);
        pill.root->set_custom_min_size({220, 0});
        pill_row->add_child(std::move(pill.root));
        pill.label->name = std::string("shop_") + currency;
        (currency == std::string("gold") ? gold_ : gems_) = pill.label;
    }

    auto* tabs = content->add<CenterContainer>();
    auto* tab_row = tabs->add<HBox>(16.f);
    for (std::size_t i = 0; i < TABS.size(); ++i) {
        // Copied into the handler below, which runs long after this loop has ended.
        const std::string key = TABS[i];
        Button* b = tab_row->add_child(
            theme.make_button(loc.t(TAB_TITLES[i].pt, TAB_TITLES[i].en), T::BUTTON_GREY, {300, 90}, 34));
        b->name = "tab_" + key;
        b->pressed.connect([this, key] { _show_tab(key); });
        tab_buttons_[i] = b;
    }

    auto feedback = theme.make_label("", 30, T::POSITIVE);
    feedback->name = "shop_feedback";
    feedback->set_autowrap(true);
    // The minimum height holds a line's room while there is no message, so the body below does not
    // jump when a short one appears.
    feedback->set_custom_min_size({0, 36});
    feedback_ = content->add_child(std::move(feedback));

    body_holder_ = content->add<Widget>();
    body_holder_->name = "shop_body";
    // The body takes the height that the rows above leave over.
    body_holder_->set_v_flags(FILL | EXPAND);
    body_holder_->set_mouse_filter(MouseFilter::PASS);

    refresh_pills();
    _show_tab(tab_);
    // The countdowns are rewritten once a second while the panel exists.
    tick_.start(services_.scheduler, 1.0, [this] { tick(); });
}

// Rewrites the countdown labels of the current body and then arms the timer for the next second
// itself. It does not reload the offers when the day turns; offers_stale catches that at the next
// claim or card purchase.
void ShopPanel::tick() {
    const std::string text = countdown_text(services_.player_profile.seconds_to_next_day());
    for (Label* l : countdowns_) l->set_text(text);
    tick_.start(services_.scheduler, 1.0, [this] { tick(); });
}

void ShopPanel::refresh_pills() {
    const PlayerProfile& p = services_.player_profile;
    if (gold_) gold_->set_text(std::to_string(p.gold()));
    if (gems_) gems_->set_text(std::to_string(p.gems()));
}

void ShopPanel::_show_tab(const std::string& tab) {
    // build_content passes tab_ itself as the argument. The conditional yields a separate string,
    // so the assignment does not read what it is overwriting.
    tab_ = valid_tab(tab) ? tab : std::string("offers");
    const int shown = tab_index(tab_);
    for (int i = 0; i < static_cast<int>(tab_buttons_.size()); ++i)
        if (Button* b = tab_buttons_[static_cast<std::size_t>(i)])
            services_.ui_theme.style_button(*b, i == shown ? T::BUTTON_GOLD : T::BUTTON_GREY, 34);
    // build_tab carries the old body's scroll offset over to the new one. Zeroing it first makes a
    // newly chosen tab open at its top instead of at the depth of the one before.
    if (ScrollArea* old = body()) old->set_scroll({0, 0});
    build_tab();
    if (ScrollArea* s = body()) s->set_scroll({0, 0});
}

// Ignores an unknown type. On another tab the choice is just remembered, and build_skins uses it
// when the skins are next shown.
void ShopPanel::show_skin_type(const std::string& type) {
    if (!Skins::is_type(type)) return;
    skin_type_ = type;
    if (tab_ == "skins") {
        if (ScrollArea* old = body()) old->set_scroll({0, 0});
        build_tab();
    }
}

void ShopPanel::build_tab() {
    // Nothing to fill until build_content has made the holder.
    if (!body_holder_) return;
    // The old body may hold the button whose press got us here: it goes at the end of the
    // frame, hidden and out of reach meanwhile.
    float keep = 0;
    if (ScrollArea* old = body()) {
        keep = old->scroll().y;
        old->set_visible(false);
        old->queue_free();
    }
    // These labels belong to the old body, which is about to be freed; left in the list, they
    // would be written to by a later tick. The section calls below add the new ones.
    countdowns_.clear();
    ++tab_builds_;
    auto* scroll = body_holder_->add<ScrollArea>(true, false);
    scroll->name = "shop_scroll";
    scroll->fill_parent();
    // From here body() means the new area, although the old one still exists until it is freed.
    body_ = scroll->ref();
    auto* column = scroll->add<VBox>(26.f);
    column->name = "shop_tab_" + tab_;
    column->set_h_flags(FILL | EXPAND);
    if (tab_ == "skins")
        build_skins(*column);
    else if (tab_ == "gems")
        build_gems(*column);
    else
        build_offers(*column);
    column->add_child(spacer({0, 30}));
    // After an action the list stays where it was once it has its new height.
    if (keep > 0) scroll_later(keep, 10);
}

// Puts the scroll offset back once the new body is tall enough for it. With 10 tries, nine frames
// may pass with too little height; the tenth check scrolls regardless, which covers a list that
// has really become shorter.
void ShopPanel::scroll_later(float y, int tries) {
    // Checked after each frame's timers, and so after the layout of the frame before.
    auto left = std::make_shared<int>(tries);
    // Bound to the body of this call: if another rebuild has replaced it by then, the reference is
    // empty and the new body is left alone.
    const WidgetRef me = body_;
    restore_ = services_.scheduler.frame.connect([this, me, y, left](double) {
        auto* s = static_cast<ScrollArea*>(me.get());
        if (!s) {
            restore_ = {};
            return;
        }
        // Until it is laid out the new body has no height to scroll through.
        if (s->max_scroll().y < y && --*left > 0) return;
        s->set_scroll({0, y});
        restore_ = {};
    });
}

// Adds a heading with an optional line under it. With countdown set, that line shows the time left
// in place of the subtitle, and it is filled at once rather than blank until the next tick.
void ShopPanel::section(VBox& body, const std::string& title, const std::string& subtitle, bool countdown) {
    UITheme& theme = services_.ui_theme;
    auto* head = body.add<VBox>(4.f);
    head->add_child(theme.make_label(title, 46, T::GOLD_BRIGHT));
    if (!subtitle.empty() || countdown) {
        Label* sub = head->add_child(theme.make_label(subtitle, 26, T::TEXT_MUTED));
        sub->set_autowrap(true);
        if (countdown) {
            sub->name = "countdown";
            sub->set_text(countdown_text(services_.player_profile.seconds_to_next_day()));
            countdowns_.push_back(sub);
        }
    }
}

// Returns the inner column, to which callers add their content, not the framed panel. The width is
// a minimum, and the height follows the content.
VBox* ShopPanel::cell(Widget& parent, float width, Color border) {
    auto* panel = parent.add_child(services_.ui_theme.make_panel(T::SURFACE, border, 4, 20));
    panel->set_custom_min_size({width, 0});
    panel->set_mouse_filter(MouseFilter::PASS);
    auto* stack = panel->add<VBox>(12.f);
    stack->set_alignment(BoxAlign::CENTER);
    return stack;
}

std::unique_ptr<Button> ShopPanel::price(const std::string& currency, int amount, Vec2 size, int text_size) {
    auto b = ShopWidgets::price_button(services_, currency, amount, size, text_size);
    b->set_h_flags(SHRINK_CENTER);
    // Affordability is read when the button is made. The actions end in build_tab, so the buttons
    // are judged again after each balance they change.
    b->set_disabled(!services_.player_profile.can_afford(currency, amount));
    return b;
}

// ---- offers

void ShopPanel::build_offers(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    PlayerProfile& profile = services_.player_profile;

    section(body, loc.t("PRESENTE DIÁRIO", "DAILY GIFT"));
    {
        auto* center = body.add<CenterContainer>();
        VBox* stack = cell(*center, 700, T::GOLD_BORDER);
        stack->add_child(ShopWidgets::reward_view(services_, profile.daily_gift(), {220, 170}));
        // Read once, so that the caption and the disabled state agree.
        const bool available = profile.daily_gift_available();
        Button* b = stack->add_child(
            theme.make_button(available ? loc.t("RECEBER GRÁTIS", "CLAIM FREE")
                                        : loc.t("RECEBIDO — VOLTA AMANHÃ", "CLAIMED — COME BACK TOMORROW"),
                              T::BUTTON_GREEN, {600, 90}, 32));
        b->name = "claim_gift";
        b->set_h_flags(SHRINK_CENTER);
        b->set_disabled(!available);
        b->pressed.connect([this] { claim_gift(); });
    }

    section(body, loc.t("CARTAS DO DIA", "DAILY CARDS"), {}, true);
    {
        const std::vector<DailyOffer> offers = profile.daily_offers();
        // The day these slots belong to. claim_gift and buy_offer compare it with the current day
        // before they act.
        offers_day_ = profile.day_key();
        HBox* row = centered_row(body, 16.f);
        for (const DailyOffer& offer : offers) {
            VBox* stack = cell(*row, 300, T::GOLD_BORDER);
            auto* holder = stack->add<Widget>();
            // Scaling a widget does not shrink the space it is laid out in, so the holder reserves
            // the scaled size. The pivot at the top left corner makes the card, drawn at 0.8, fill
            // the holder exactly.
            holder->set_custom_min_size(CardView::BASE_SIZE * 0.8f);
            holder->set_h_flags(SHRINK_CENTER);
            holder->set_mouse_filter(MouseFilter::PASS);
            auto* view = holder->add<CardView>(services_);
            view->name = "offer_card";
            view->setup_id(offer.card);
            view->set_pivot_centered(false);
            view->set_pivot({0, 0});
            view->set_scale({0.8f, 0.8f});
            view->set_interactive(true, false);
            const std::string card = offer.card;
            view->tapped.connect([this, card](CardView&) { open_card_detail(card); });
            stack->add_child(
                theme.make_label(loc.tf("tens x%d", "owned x%d", profile.owned_count(offer.card)), 24, T::TEXT_MUTED));
            std::unique_ptr<Button> b;
            if (offer.bought) {
                b = theme.make_button(loc.t("COMPRADA", "BOUGHT"), T::BUTTON_GREY, {240, 80}, 30);
                b->set_disabled(true);
                b->set_h_flags(SHRINK_CENTER);
            } else {
                b = price(offer.currency, offer.price, {240, 80}, 30);
                // The offer's own slot number is what the profile expects back, so it is captured
                // instead of a position in the row.
                const int slot = offer.slot;
                b->pressed.connect([this, slot] { buy_offer(slot); });
            }
            b->name = "offer_" + std::to_string(offer.slot);
            stack->add_child(std::move(b));
        }
    }

    section(body, loc.t("PACOTES DE CARTAS", "CARD PACKS"),
            loc.t("Cartas aleatórias de todo o catálogo", "Random cards from the whole catalog"));
    HBox* row = centered_row(body, 24.f);
    for (const PackKind& pack : PlayerProfile::PACKS) {
        VBox* stack = cell(*row, 440, T::GOLD_BORDER);
        stack->add_child(theme.make_label(menu::caps(loc.t(pack.name_pt, pack.name_en)), 38, T::GOLD_BRIGHT));
        // The fan of card backs: at most five, turned 7 degrees apart about their centres.
        auto* fan = stack->add<Widget>();
        fan->set_custom_min_size({300, 250});
        fan->set_h_flags(SHRINK_CENTER);
        fan->set_mouse_filter(MouseFilter::IGNORE);
        const int n = std::min(pack.cards, 5);
        for (int i = 0; i < n; ++i) {
            // Distance from the middle of the fan: five cards give -2 to 2 and so -14 to 14
            // degrees, four give -1.5 to 1.5.
            const float k = static_cast<float>(i) - static_cast<float>(n - 1) / 2.f;
            auto* back = fan->add<CardView>(services_);
            back->setup(nullptr, true);
            back->set_mouse_filter(MouseFilter::IGNORE);
            back->set_pivot_centered(true);
            back->set_scale({0.5f, 0.5f});
            back->set_rotation(k * 7.f * 3.14159265f / 180.f);
            // Outer cards sit further out and a little lower, which makes the arc: k = 0 is
            // centred at (150, 130), k = 2 at (218, 142). Half of the unscaled size is subtracted
            // because scale and rotation act about the card's centre.
            const Vec2 centre{150 + 34 * k, 130 + 6 * std::abs(k)};
            back->set_position(centre - CardView::BASE_SIZE * 0.5f);
        }
        stack->add_child(theme.make_label(loc.tf("%d cartas", "%d cards", pack.cards), 28, T::TEXT_PRIMARY));
        auto b = price(pack.currency, pack.price, {300, 90}, 34);
        b->name = std::string("pack_") + pack.kind;
        const std::string kind = pack.kind;
        b->pressed.connect([this, kind] { buy_pack(kind); });
        stack->add_child(std::move(b));
    }
}

// ---- skins

void ShopPanel::build_skins(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;

    HBox* chips = centered_row(body, 16.f);
    for (const char* type : Skins::TYPES) {
        const std::string key = type;
        Button* chip = chips->add_child(theme.make_button(
            Skins::type_name(key, loc), key == skin_type_ ? T::BUTTON_BLUE : T::SURFACE_LIGHT, {260, 76}, 28));
        chip->name = "chip_" + key;
        chip->pressed.connect([this, key] { show_skin_type(key); });
    }

    auto* center = body.add<CenterContainer>();
    auto* grid = center->add<GridContainer>(2, 20.f, 20.f);
    grid->name = "skin_grid";
    const std::string equipped = profile.equipped(skin_type_);
    for (const SkinInfo& skin : Skins::list(skin_type_)) {
        const Color rarity = to_color(Skins::rarity_color(skin.rarity));
        VBox* stack = cell(*grid, 470, rarity);
        if (skin_type_ == Skins::TYPE_PIECE) {
            // Kept by the panel, so switching tabs or rebuilding after a purchase reuses the
            // shader program instead of building it again.
            if (!shading_) shading_ = std::make_shared<PieceShading>();
            stack->add_child(piece_skin_preview(services_, skin.id, {430, 260}, shading_, T::PLAYER1));
        } else {
            stack->add_child(ShopWidgets::skin_preview(services_, skin_type_, skin.id, {430, 260}));
        }
        stack->add_child(theme.make_label(loc.t(skin.name_pt, skin.name_en), 32, T::TEXT_PRIMARY));
        stack->add_child(theme.make_label(Skins::rarity_name(skin.rarity, loc), 22, rarity));
        // Copies for the handlers: skin_type_ can change later, and the loop's skin is gone by
        // then.
        const std::string type = skin_type_, id = skin.id;
        std::unique_ptr<Button> b;
        // Ownership is tested before the currency, so a battle pass skin that the player already
        // owns can be equipped here. One not yet owned gets a disabled button, as it has no price
        // to pay in the shop.
        if (profile.owns_skin(type, id) && equipped == id) {
            b = theme.make_button(loc.t("EQUIPADA", "EQUIPPED"), T::BUTTON_GREY, {380, 84}, 32);
            b->set_disabled(true);
        } else if (profile.owns_skin(type, id)) {
            b = theme.make_button(loc.t("EQUIPAR", "EQUIP"), T::BUTTON_BLUE, {380, 84}, 32);
            b->pressed.connect([this, type, id] { equip_skin(type, id); });
        } else if (skin.currency == "pass") {
            b = theme.make_button(loc.t("PASSE DE BATALHA", "BATTLE PASS"), T::BUTTON_GREY, {380, 84}, 26);
            b->set_disabled(true);
        } else {
            b = price(skin.currency, skin.price, {380, 84}, 32);
            b->pressed.connect([this, type, id] { buy_skin(type, id); });
        }
        b->name = "skin_" + id;
        b->set_h_flags(SHRINK_CENTER);
        stack->add_child(std::move(b));
    }
}

// ---- gems

void ShopPanel::build_gems(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;

    section(body, loc.t("TROCAR GEMAS POR OURO", "TRADE GEMS FOR GOLD"));
    // The position in GEM_EXCHANGE, by which exchange_gems picks the trade. The handler captures
    // its value before it is raised for the next row.
    int index = 0;
    for (const GemTrade& trade_entry : PlayerProfile::GEM_EXCHANGE) {
        auto* center = body.add<CenterContainer>();
        auto* panel = center->add_child(theme.make_panel(T::SURFACE, T::MANA, 3, 20));
        panel->set_custom_min_size({860, 0});
        panel->set_mouse_filter(MouseFilter::PASS);
        auto* inner = panel->add<MarginContainer>(Margins{18, 12, 18, 12});
        auto* row = inner->add<HBox>(18.f);
        Widget* coin = row->add_child(ShopWidgets::currency_icon(services_, "gold", 72));
        coin->set_custom_min_size({72, 72});
        coin->set_v_flags(SHRINK_CENTER);
        Label* amount = row->add_child(theme.make_label(
            loc.tf("+%d %s", "+%d %s", trade_entry.gold, loc.t("OURO", "GOLD").c_str()), 40, T::MANA, HAlign::LEFT));
        // Takes the free width, which pushes the price button to the right edge of the row.
        amount->set_h_flags(FILL | EXPAND);
        amount->set_v_align(VAlign::CENTER);
        auto b = price("gems", trade_entry.gems, {240, 84}, 32);
        b->name = "trade_" + std::to_string(index);
        b->set_v_flags(SHRINK_CENTER);
        b->pressed.connect([this, index] { trade(index); });
        row->add_child(std::move(b));
        ++index;
    }

    section(body, loc.t("COMO GANHAR GEMAS", "HOW TO EARN GEMS"));
    // The text wraps at the width it is given: a centred box would measure it unwrapped.
    auto* frame = body.add<MarginContainer>(Margins{70, 0, 70, 0});
    Label* how = frame->add_child(
        theme.make_label(loc.t("• Presente diário (dias pares)\n• Passe de Batalha: trilho grátis e premium\n"
                               "• Compra de gemas com dinheiro real: disponível na versão da Play Store",
                               "• Daily gift (even days)\n• Battle Pass: free and premium tracks\n"
                               "• Buying gems with real money: available in the Play Store version"),
                         30, T::TEXT_PRIMARY, HAlign::LEFT));
    how->set_autowrap(true);
    how->set_h_flags(FILL | EXPAND);
}

// ---- actions

bool ShopPanel::take_press() {
    // One guard shared by the actions that change the profile, so a double tap cannot buy twice,
    // even when the rebuild puts a new button under the finger. A refused press does not renew the
    // time; the wait runs from the last accepted one.
    const double now = services_.scheduler.now();
    if (now - last_press_ < PRESS_GUARD) return false;
    last_press_ = now;
    return true;
}

void ShopPanel::show_message(const std::string& text, bool ok) {
    // The feedback line lies outside the tab body, so a message set before build_tab stays visible
    // after it.
    if (!feedback_) return;
    feedback_->set_text(text);
    feedback_->set_color(ok ? T::POSITIVE : T::DAMAGE_TEXT);
}

// More than a test: when the day has changed since the offers were built, it announces the new
// ones and rebuilds the tab. The caller must then stop, because the pressed slot belonged to
// yesterday's list and might now name another card.
bool ShopPanel::offers_stale() {
    if (offers_day_ == services_.player_profile.day_key()) return false;
    show_message(services_.loc.t("Chegaram as ofertas de hoje.", "Today's offers have arrived."), false);
    build_tab();
    return true;
}

void ShopPanel::claim_gift() {
    // The order matters: offers_stale has effects of its own, so it runs just for a press that the
    // guard has accepted.
    if (!take_press() || offers_stale()) return;
    const Reward r = services_.player_profile.claim_daily_gift();
    // An empty reward means nothing was claimed. No dialog opens then, but the tab is still
    // rebuilt to show the current state.
    if (!r.empty()) {
        RewardsDialog* d = ShopWidgets::show_rewards(services_, *this, services_.loc.t("PRESENTE!", "GIFT!"), {r});
        dialogs_.push_back(d->ref());
    }
    build_tab();
}

void ShopPanel::buy_offer(int slot) {
    if (!take_press() || offers_stale()) return;
    // An empty string means success; otherwise it holds the text to show. buy_skin and trade read
    // their results the same way.
    const std::string result = services_.player_profile.buy_daily_offer(slot);
    if (result.empty())
        show_message(services_.loc.t("Carta adicionada à tua coleção!", "Card added to your collection!"), true);
    else
        show_message(result, false);
    build_tab();
}

void ShopPanel::open_card_detail(const std::string& card_id) {
    // A second tap while a dialog is up does nothing, so details do not stack.
    if (dialog_open()) return;
    CardPtr card = services_.card_manager.load_card(card_id);
    if (!card) return;
    UITheme& theme = services_.ui_theme;
    UITheme::Modal m = theme.make_modal("", 980);
    m.content->add_child(CardView::build_detail(services_, card, 1.5f));
    auto* center = m.content->add<CenterContainer>();
    Button* ok = center->add_child(theme.make_button("OK", T::BUTTON_GREEN, {320, 100}, 40));
    ok->name = "detail_ok";
    // Ownership passes to the panel, outside the tab body, while the pointers to the parts inside
    // stay valid.
    Widget* root = add_child(std::move(m.root));
    root->fill_parent();
    const WidgetRef me = root->ref();
    ok->pressed.connect([me] {
        // The button is part of the dialog it closes, so the dialog is queued for freeing rather
        // than destroyed during its own handler. Another press finds the reference empty or queues
        // it again.
        if (Widget* w = me.get()) w->queue_free();
    });
    dialogs_.push_back(me);
}

void ShopPanel::buy_pack(const std::string& kind) {
    if (!take_press()) return;
    // The size is looked up for the reward shown in the dialog; the profile gets just the kind.
    // There is no day check as in buy_offer, since packs come from the fixed PACKS table.
    int cards = 0;
    for (const PackKind& p : PlayerProfile::PACKS)
        if (kind == p.kind) cards = p.cards;
    const std::vector<std::string> pulled = services_.player_profile.buy_pack(kind);
    if (pulled.empty()) {
        show_message(services_.loc.t("Saldo insuficiente.", "Not enough balance."), false);
    } else {
        // Clears the message of an earlier action, so that an old refusal does not remain behind
        // the new cards.
        show_message("", true);
        Reward r = Reward::pack(cards);
        r.pulled = pulled;
        RewardsDialog* d =
            ShopWidgets::show_rewards(services_, *this, services_.loc.t("NOVAS CARTAS", "NEW CARDS"), {r});
        dialogs_.push_back(d->ref());
    }
    build_tab();
}

void ShopPanel::buy_skin(const std::string& type, const std::string& id) {
    if (!take_press()) return;
    // type and id refer to strings held by the pressed button's handler. They stay valid through
    // build_tab because it queues the old body instead of deleting it.
    const std::string result = services_.player_profile.buy_skin(type, id);
    if (result.empty())
        show_message(services_.loc.t("Skin comprada e equipada!", "Skin bought and equipped!"), true);
    else
        show_message(result, false);
    build_tab();
}

void ShopPanel::equip_skin(const std::string& type, const std::string& id) {
    if (!take_press()) return;
    services_.player_profile.equip_skin(type, id);
    // Success is judged by reading the equipped skin back, so the message appears just when the
    // change has taken effect.
    if (services_.player_profile.equipped(type) == id)
        show_message(services_.loc.t("Skin equipada!", "Skin equipped!"), true);
    build_tab();
}

void ShopPanel::trade(int index) {
    if (!take_press()) return;
    const std::string result = services_.player_profile.exchange_gems(index);
    if (result.empty())
        show_message(services_.loc.t("Troca feita!", "Trade done!"), true);
    else
        show_message(result, false);
    build_tab();
}

// A dialog that is gone or queued for freeing counts as closed, so the next one can open in the
// same frame in which the last was dismissed.
bool ShopPanel::dialog_open() const {
    for (const WidgetRef& r : dialogs_)
        if (Widget* w = r.get(); w && !w->free_queued()) return true;
    return false;
}

// The position plays no part: an open dialog blocks swipes over the whole panel.
bool ShopPanel::blocks_swipe_at(Vec2) const { return dialog_open(); }

}  // namespace zatra
