/*
 * Builds the 2D layer over the match once and then keeps it in step with the game state. Button
 * presses and card gestures leave as signals for the match screen to act on, and the things drawn
 * are arranged around viewer: row 0 and the top hand belong to the other player, row 1 and the
 * bottom hand to the viewer. A refresh compares the hands with the ones seen last, and a newly
 * drawn card stays out of sight until its flight from the deck lands. Banners, windows and the
 * card showcase are children of overlay_; those that must be found again are held through refs, as
 * they may free themselves first.
 */
#include "scenes/match/match_hud.hpp"

#include "core/deck.hpp"
#include "data/skins.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/match/match_modals.hpp"
#include "scenes/menu/menu_look.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

using gfx::Color;
using gfx::Vec2;
using gfx::Widget;

namespace {

constexpr float PI = 3.14159265f;
// Widgets rotate in radians, while the fan and the tilts here are given in degrees.
float rad(float deg) { return deg * PI / 180.f; }

// The format must hold exactly one %d. A result longer than 95 bytes is cut off, still terminated,
// rather than written past the buffer.
std::string fmt(const char* f, int n) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, n);
    return buf;
}

// Changes a to z only. The bytes of accented UTF-8 letters pass unaltered, so the text stays
// valid.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A widget placed at a rectangle of its parent (top-left anchors).
template <class T>
T* place(Widget& parent, std::unique_ptr<T> w, float x, float y, float width, float height) {
    // The parent takes ownership; the raw pointer is returned for later use and lives as long as
    // the child does.
    T* raw = parent.add_child(std::move(w));
    raw->set_position({x, y});
    raw->set_size({width, height});
    return raw;
}

}  // namespace

// Spreads n cards on a shallow arc around the middle of the width. Each slot gives a card's centre
// and tilt; a flipped fan bends the other way and turns its cards upside down for the hand at the
// top.
std::vector<MatchHud::FanSlot> MatchHud::fan(int n, float width, float card_width, float center_y, float arc,
                                             bool flipped) {
    std::vector<FanSlot> out;
    if (n <= 0) return out;
    // Cards overlap by a fifth, or by more if they wouldn't fit with 60 px to spare. For a width
    // of 1080 and cards 200 wide, 5 cards stand min(160, 820 / 4) = 160 apart and 8 cards 820 / 7
    // = about 117. max(1, n - 1) covers a single card, where the division would be by zero.
    const float spacing =
        std::min(0.8f * card_width, (width - 60 - card_width) / static_cast<float>(std::max(1, n - 1)));
    const float first_x = width / 2 - static_cast<float>(n - 1) * spacing / 2;
    for (int i = 0; i < n; ++i) {
        // Distance from the middle in cards: -2 to 2 for five. The drop grows with its square, so
        // with an arc of 5 the outer cards sit 20 px lower, their neighbours 5 and the middle one
        // 0.
        const float off = static_cast<float>(i) - static_cast<float>(n - 1) / 2;
        const float drop = off * off * arc;
        const float tilt = off * FAN_DEG;
        FanSlot s;
        s.center = {first_x + static_cast<float>(i) * spacing, flipped ? center_y - drop : center_y + drop};
        s.rotation_deg = flipped ? 180.f - tilt : tilt;
        out.push_back(s);
    }
    return out;
}

MatchHud::MatchHud(GameServices& services, bool watch) : services_(services), watch_(watch) {
    name = "match_hud";
    // The HUD covers the board, so it lets touches pass; only its controls take them.
    set_mouse_filter(gfx::MouseFilter::IGNORE);
    build();
    GameManager& gm = services_.game_manager;
    connections_ += gm.changed.connect([this] { refresh(); });
    // A change of coins touches the two player rows only, so the hands aren't gone through again.
    connections_ += services_.mana_system.mana_changed.connect([this](int, int) { refresh_rows(); });
}

MatchHud::~MatchHud() = default;

// The same clock drives the tweens, so the card lock and the animations keep step.
double MatchHud::now() const { return services_.scheduler.now(); }

// Both fans are computed in pixels from the width, so they have to be set again; widgets hung on
// anchors follow by themselves. The viewer's views are kept and moved, while the opponent's card
// backs are simply rebuilt.
void MatchHud::on_resized() {
    layout_hand();
    refresh_opp_hand();
}

// ---------------------------------------------------------------- building

void MatchHud::build() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    build_top();

    opp_band_ = add<Widget>();
    opp_band_->name = "opp_hand";
    opp_band_->set_mouse_filter(gfx::MouseFilter::IGNORE);
    opp_band_->set_anchors(0, 0, 1, 0);
    opp_band_->set_offsets(0, TOP_ROW_H, 0, TOP_ROW_H + OPP_HAND_H);
    // Fills the strip right under the opponent's hand; y counts down from the top for this row and
    // up from the bottom, as a negative number, for the viewer's row.
    build_row(rows_[0], true, TOP_ROW_H + OPP_HAND_H);

    auto info = theme.make_label("", 26, UITheme::TEXT_PRIMARY);
    info->set_autowrap(true);
    info->set_outline(6, Color(0, 0, 0, 0.8f));
    info->set_anchors(0, 1, 1, 1);
    info->set_offsets(16, -600, -16, -530);
    info->set_mouse_filter(gfx::MouseFilter::IGNORE);
    info_label_ = static_cast<gfx::Label*>(add_child(std::move(info)));
    info_label_->name = "info_line";

    build_row(rows_[1], false, -532);

    auto undo = theme.make_button(loc.t("DESFAZER", "UNDO"), UITheme::BUTTON_PURPLE, {230, 70}, 28);
    undo->set_anchors(0.5f, 1, 0.5f, 1);
    undo->set_offsets(-105, -498, 125, -428);
    // Undo and End Turn start hidden; the match screen shows them through set_undo_visible() and
    // set_end_turn_visible().
    undo->set_visible(false);
    undo->pressed.connect([this] { undo_pressed.emit(); });
    undo_ = add_child(std::move(undo));

    auto end = theme.make_button(loc.t("TERMINAR TURNO", "END TURN"), UITheme::BUTTON_GREEN, {306, 80}, 28);
    end->set_anchors(1, 1, 1, 1);
    end->set_offsets(-330, -696, -24, -616);
    end->set_visible(false);
    end->pressed.connect([this] { end_turn_pressed.emit(); });
    end_turn_ = add_child(std::move(end));
    build_play_bar();

    hand_band_ = add<Widget>();
    hand_band_->name = "hand";
    hand_band_->set_mouse_filter(gfx::MouseFilter::IGNORE);
    hand_band_->set_anchors(0, 1, 1, 1);
    hand_band_->set_offsets(0, -HAND_H, 0, 0);

    // The urgency vignette: transparent in the middle, red toward the corners.
    auto vignette = std::make_unique<gfx::TextureRect>(
        gfx::radial_gradient_stops(
            {{0.f, Color(1, 0.1f, 0.1f, 0)}, {0.62f, Color(1, 0.1f, 0.1f, 0)}, {1.f, Color(1, 0.1f, 0.1f, 0.75f)}},
            128),
        gfx::Stretch::SCALE);
    vignette->set_anchors(0, 0, 1, 1);
    // The HUD starts below the screen's safe strip, so full-screen layers reach up by safe_top()
    // to cover it as well.
    vignette->set_offsets(0, -theme.safe_top(), 0, 0);
    // Fully transparent at first; update_timer() raises the alpha when the viewer's time runs
    // short and lowers it again.
    vignette->set_modulate(Color(1, 1, 1, 0));
    vignette_ = add_child(std::move(vignette));

    overlay_ = add<Widget>();
    overlay_->name = "overlay";
    overlay_->set_mouse_filter(gfx::MouseFilter::IGNORE);
    overlay_->set_anchors(0, 0, 1, 1);
    // Higher than the 4 of a selected card and the 5 of a dragged one, so windows and banners come
    // over the hand.
    overlay_->set_z_index(10);
}

void MatchHud::build_top() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto exit = theme.make_button(loc.t("SAIR", "EXIT"), UITheme::BUTTON_GREY.with_alpha(0.85f), {150, 62}, 28);
    // The press only asks; leaving is signalled from the window that show_leave_confirm() opens.
    exit->pressed.connect([this] { show_leave_confirm(); });
    place(*this, std::move(exit), 20, 18, 150, 62);

    auto camera = theme.make_button("", UITheme::BUTTON_GREY.with_alpha(0.85f), {146, 62}, 20);
    camera->set_text_color(gfx::Button::State::NORMAL, UITheme::GOLD_BRIGHT);
    camera->set_style(gfx::Button::State::NORMAL,
                      UITheme::flat_style(UITheme::BUTTON_GREY.with_alpha(0.85f), UITheme::GOLD_BORDER, 2, 16));
    camera->set_style(gfx::Button::State::PRESSED,
                      UITheme::flat_style(UITheme::BUTTON_GREY.with_alpha(0.95f), UITheme::GOLD_BRIGHT, 2, 16));
    camera->pressed.connect([this] { camera_mode_pressed.emit(); });
    camera_ = place(*this, std::move(camera), 184, 18, 146, 62);
    camera_->name = "camera_button";

    auto timer = theme.make_label("40", 62, UITheme::TEXT_PRIMARY);
    timer->set_anchors(0.5f, 0, 0.5f, 0);
    timer->set_offsets(-140, 6, 140, 70);
    // The countdown's pulse scales this label, and the centred pivot makes it grow in place
    // instead of to one side.
    timer->set_pivot_centered(true);
    timer->set_outline(8, Color(0, 0, 0, 0.8f));
    timer_ = static_cast<gfx::Label*>(add_child(std::move(timer)));
    timer_->name = "timer";

    auto turn = theme.make_label("", 28, UITheme::POSITIVE);
    turn->set_anchors(0.5f, 0, 0.5f, 0);
    turn->set_offsets(-260, 66, 260, 100);
    turn->set_outline(6, Color(0, 0, 0, 0.8f));
    turn_ = static_cast<gfx::Label*>(add_child(std::move(turn)));
    turn_->name = "turn_label";

    auto round = theme.make_label("", 30, UITheme::TEXT_PRIMARY, gfx::HAlign::RIGHT);
    round->set_anchors(1, 0, 1, 0);
    round->set_offsets(-260, 24, -24, 74);
    round->set_outline(6, Color(0, 0, 0, 0.8f));
    round_ = static_cast<gfx::Label*>(add_child(std::move(round)));
    round_->name = "round_label";
    // Labels would otherwise catch touches meant for the board behind them.
    for (Widget* w : {static_cast<Widget*>(timer_), static_cast<Widget*>(turn_), static_cast<Widget*>(round_)})
        w->set_mouse_filter(gfx::MouseFilter::IGNORE);
}

void MatchHud::build_row(Row& row, bool top, float y) {
    UITheme& theme = services_.ui_theme;
    auto* holder = add<Widget>();
    holder->set_mouse_filter(gfx::MouseFilter::IGNORE);
    holder->set_anchors(0, top ? 0 : 1, 1, top ? 0 : 1);
    holder->set_offsets(0, y, 0, y + MY_ROW_H);
    holder->name = top ? "row_opp" : "row_me";

    auto name = theme.make_label("", 26, UITheme::PLAYER1, gfx::HAlign::LEFT);
    name->set_outline(6, Color(0, 0, 0, 0.8f));
    row.name = place(*holder, std::move(name), 28, 0, 372, 32);

    // A plain holder: a panel would stretch the coin and its label over each other.
    row.pill = place(*holder, std::make_unique<Widget>(), 24, 36, 230, 52);
    row.pill->set_mouse_filter(gfx::MouseFilter::IGNORE);
    // coin_feedback() pops the pill, and the scaling should start from its middle.
    row.pill->set_pivot_centered(true);
    auto fill = theme.make_panel(UITheme::SURFACE.with_alpha(0.82f), UITheme::MANA, 3, 26);
    fill->set_mouse_filter(gfx::MouseFilter::IGNORE);
    row.pill->add_child(std::move(fill))->fill_parent();
    auto* coin = row.pill->add<gfx::CustomDraw>([](gfx::Renderer& r, const Widget&) {
        r.draw_circle({26, 26}, 20, UITheme::MANA, 3, UITheme::GOLD_BORDER);
    });
    coin->set_position({0, 0});
    coin->set_size({52, 52});
    auto c = theme.make_label("C", 22, UITheme::SURFACE);
    place(*row.pill, std::move(c), 6, 6, 40, 40);
    auto coins = theme.make_label("", 30, UITheme::MANA, gfx::HAlign::LEFT);
    row.coins = place(*row.pill, std::move(coins), 56, 4, 170, 44);

    auto over = theme.make_label("", 24, UITheme::TEXT_MUTED, gfx::HAlign::LEFT);
    over->set_outline(4, Color(0, 0, 0, 0.7f));
    row.overtime = place(*holder, std::move(over), 268, 44, 202, 38);

    // The third argument is the distance of the pile's left edge from the right side. With a width
    // of 84 the used pile covers 104 to 20 from that side and the deck 218 to 134, which leaves 30
    // between them.
    row.used = build_pile(*holder, true, 104, 4);
    row.deck = build_pile(*holder, false, 218, 4);
    // The piles themselves let touches pass, so a button over the used one takes the press.
    add_used_pile_button(*holder, top ? 0 : 1);
    for (Widget* w : {static_cast<Widget*>(row.name), static_cast<Widget*>(row.overtime)})
        w->set_mouse_filter(gfx::MouseFilter::IGNORE);
}

// Makes just the empty holder. refresh_row() replaces its contents at each refresh, while the
// holder stays, so the draw flights can keep a pointer to the deck and scale it.
Widget* MatchHud::build_pile(Widget& parent, bool used, float right, float y) {
    auto* pile = parent.add<Widget>();
    pile->name = used ? "pile_used" : "pile_deck";
    pile->set_anchors(1, 0, 1, 0);
    pile->set_offsets(-right, y, -right + 84, y + 112);
    pile->set_mouse_filter(gfx::MouseFilter::IGNORE);
    pile->set_pivot_centered(true);
    return pile;
}

// ---------------------------------------------------------------- refreshing

std::string MatchHud::player_title(int player) const {
    const Loc& loc = services_.loc;
    const GameManager& gm = services_.game_manager;
    // The order decides the name: an override beats all else, then watching, a match against the
    // AI, an online match, and last the plain player number for two people at one device.
    if (title_override) return title_override(player);
    if (watch_) return player == 1 ? loc.t("IA AZUL", "BLUE AI") : loc.t("IA VERMELHA", "RED AI");
    if (gm.vs_ai) return player == 1 ? loc.t("TU", "YOU") : loc.t("RIVAL (IA)", "RIVAL (AI)");
    if (gm.online) {
        // Online each seat goes by the name its device sent.
        const Json name = config_side(gm.match_config, "names", player);
        // A name that is missing, empty or not a string shows as "?".
        return name.is_string() && !name.get_ref<const std::string&>().empty() ? name.get<std::string>() : "?";
    }
    return fmt(loc.t("JOGADOR %d", "PLAYER %d").c_str(), player);
}

void MatchHud::refresh() {
    refresh_rows();
    // Goes before refresh_hand(), which brings last_viewer_ up to date. While that still differs
    // from viewer, refresh_opp_hand() starts no flights, so a change of viewer doesn't look like a
    // draw of several cards.
    refresh_opp_hand();
    refresh_hand();
}

void MatchHud::refresh_rows() {
    const GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    // Players are numbered 1 and 2, so 3 - viewer is the other one.
    refresh_row(rows_[0], 3 - viewer);
    refresh_row(rows_[1], viewer);
    round_->set_text(loc.t("RONDA", "ROUND") + " " + std::to_string(gm.round_number()));
    using State = GameManager::State;
    // A match that hasn't begun shows no turn line. Combat and the end of the game are tested
    // before the current player, because a player is still current during them and would otherwise
    // get the turn text.
    if (match_pending) {
        turn_->set_text("");
    } else if (gm.state() == State::RESOLVING_COMBAT) {
        turn_->set_text(loc.t("COMBATE...", "COMBAT..."));
        turn_->set_color(UITheme::HP_MID);
    } else if (gm.state() == State::GAME_OVER) {
        turn_->set_text(loc.t("FIM DE JOGO", "GAME OVER"));
        turn_->set_color(UITheme::GOLD_BRIGHT);
    } else if (gm.current_player() == viewer && !watch_) {
        turn_->set_text(loc.t("A TUA VEZ", "YOUR TURN"));
        turn_->set_color(UITheme::POSITIVE);
    } else if (watch_) {
        // Only the prefix is put in capitals; the title keeps its own spelling.
        turn_->set_text(upper(loc.t("VEZ DE ", "TURN OF ")) + player_title(gm.current_player()));
        turn_->set_color(UITheme::player_color(gm.current_player()));
    } else if (gm.vs_ai) {
        turn_->set_text(loc.t("VEZ DO RIVAL", "RIVAL'S TURN"));
        turn_->set_color(UITheme::PLAYER2);
    } else {
        turn_->set_text(fmt(loc.t("VEZ DO JOGADOR %d", "PLAYER %d'S TURN").c_str(), gm.current_player()));
        turn_->set_color(UITheme::PLAYER2);
    }
    // Updated here too, so a change of state shows on the timer together with the turn line.
    update_timer();
}

namespace {

// The pile: up to six backs, one more for every three cards (count and caption are labels).
void outline(gfx::Renderer& r, const gfx::Rect& rc, Color c, float w) {
    // Corners in order round the rectangle: top left, top right, bottom right, bottom left.
    const Vec2 a = rc.pos, b = rc.pos + Vec2(rc.size.x, 0), d = rc.pos + rc.size, e = rc.pos + Vec2(0, rc.size.y);
    r.draw_line(a, b, w, c);
    r.draw_line(b, d, w, c);
    r.draw_line(d, e, w, c);
    r.draw_line(e, a, w, c);
}

void draw_pile(gfx::Renderer& r, const gfx::TextureRef& back, int n, bool used) {
    // Integer division rounding up: 0 cards give no layer, 1 to 3 give one, 4 give two, and from
    // 16 on the limit of six holds.
    const int layers = std::min(6, (n + 2) / 3);
    const Color tint = used ? Color(0.45f, 0.45f, 0.5f, 1) : Color(1, 1, 1, 1);
    // An empty pile keeps a faint frame, so its place and its count of 0 remain visible.
    if (layers == 0) {
        outline(r, {{4, 16}, {64, 90}}, Color(1, 1, 1, 0.25f), 2);
        return;
    }
    for (int i = 0; i < layers; ++i) {
        // Each layer lies 1.6 to the right of the one below and 2.6 higher; the sixth starts at x
        // = 4 + 8 = 12 and y = 16 - 13 = 3.
        const gfx::Rect rc{{4 + 1.6f * static_cast<float>(i), 16 - 2.6f * static_cast<float>(i)}, {64, 90}};
        // Without a texture for the back, plain rectangles still show the height of the pile.
        if (back)
            r.draw_texture(back, rc, {{0, 0}, {static_cast<float>(back->width()), static_cast<float>(back->height())}},
                           tint);
        else
            r.draw_rect(rc, UITheme::SURFACE_LIGHT);
        outline(r, rc, Color(0, 0, 0, 0.35f), 1);
    }
}

}  // namespace

void MatchHud::refresh_row(Row& row, int player) {
    const GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    row.name->set_text(player_title(player));
    row.name->set_color(UITheme::player_color(player));
    const int coins = services_.mana_system.get_mana(player);
    row.coins->set_text(std::to_string(coins) + " COINS");
    // A negative last_coins means no earlier reading, so the first refresh doesn't announce the
    // starting coins as a gain.
    if (row.last_coins >= 0 && row.last_coins != coins) coin_feedback(row, coins - row.last_coins);
    row.last_coins = coins;
    const Deck* deck = services_.card_manager.get_deck(player);
    // A player without a deck gets two empty piles.
    const int draw = deck ? static_cast<int>(deck->draw_pile.size()) : 0;
    const int used = deck ? static_cast<int>(deck->discard_pile.size()) : 0;
    std::string back_path = Skins::card_back_path(gm.skin(player, Skins::TYPE_CARD));
    // An unknown or unset card skin falls back to the standard back.
    if (back_path.empty()) back_path = "art/ui/card_back.png";
    gfx::TextureRef back = services_.ui_theme.pictures.get(back_path);
    UITheme& theme = services_.ui_theme;
    const std::string used_caption = loc.t("USADAS", "USED"), deck_caption = loc.t("BARALHO", "DECK");
    auto set_pile = [&](Widget* pile, int n, bool is_used, const std::string& caption) {
        pile->clear_children();
        // The texture and count are captured by value, because the drawing runs after this
        // function's locals are gone.
        auto* d = pile->add<gfx::CustomDraw>(
            [back, n, is_used](gfx::Renderer& r, const Widget&) { draw_pile(r, back, n, is_used); });
        d->fill_parent();
        // The same step as in draw_pile(), so the number sits on the topmost card: 10 cards make 4
        // layers, and 16 - 2.6 * 3 = 8.2. With no cards the inner max keeps it at 16, the height
        // of the empty frame.
        const float top = 16 - 2.6f * static_cast<float>(std::max(0, std::min(6, (n + 2) / 3) - 1));
        auto count = theme.make_label(std::to_string(n), 32, UITheme::TEXT_PRIMARY);
        count->set_outline(6, Color(0, 0, 0, 0.85f));
        count->set_v_align(gfx::VAlign::CENTER);
        count->set_mouse_filter(gfx::MouseFilter::IGNORE);
        place(*pile, std::move(count), 4, top, 64, 90);
        auto cap = theme.make_label(caption, 18, UITheme::TEXT_MUTED);
        cap->set_outline(4, Color(0, 0, 0, 0.8f));
        cap->set_mouse_filter(gfx::MouseFilter::IGNORE);
        place(*pile, std::move(cap), -20, 106, 124, 22);
    };
    set_pile(row.used, used, true, used_caption);
    set_pile(row.deck, draw, false, deck_caption);
}

void MatchHud::coin_feedback(Row& row, int change) {
    services_.ui_theme.pop(*row.pill, 0.18f);
    // to_string() writes the minus of a loss by itself; only a gain needs its sign added.
    auto label = services_.ui_theme.make_label(change > 0 ? "+" + std::to_string(change) : std::to_string(change), 34,
                                               change > 0 ? UITheme::POSITIVE : UITheme::DAMAGE_TEXT);
    label->set_outline(6, Color(0, 0, 0, 0.8f));
    label->set_mouse_filter(gfx::MouseFilter::IGNORE);
    // Added to the row instead of the pill, so the pop that scales the pill doesn't scale the
    // number too.
    Widget* parent = row.pill->parent();
    const Vec2 at = row.pill->position() + Vec2(row.pill->size().x - 10 - 60, -6 - 40);
    auto* l = place(*parent, std::move(label), at.x, at.y, 80, 40);
    auto& t = l->create_tween(services_.scheduler);
    // The number rises 50 px in 0.7 s and fades beside it from 0.35 s to 0.75 s; then it is freed.
    l->tween_position(t, at - Vec2(0, 50), 0.7).trans(Trans::CUBIC).ease(Ease::OUT);
    t.parallel();
    l->tween_alpha(t, 0, 0.4).delay(0.35);
    t.callback([l] { l->queue_free(); });
    if (change > 0) services_.sfx.play("coin", -6);
}

void MatchHud::update_timer() {
    const GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    bool urgent = false, overtime = false;
    int seconds = 0;
    if (!gm.is_turn_state()) {
        timer_->set_text("--");
        timer_->set_color(UITheme::TEXT_MUTED);
    } else if (gm.turn_time_left() > 0) {
        // Rounded up, so 0.3 s left still reads 1 and the display doesn't show 0 while the turn
        // has time.
        seconds = static_cast<int>(std::ceil(gm.turn_time_left()));
        timer_->set_text(std::to_string(seconds));
        timer_->set_color(seconds <= 10 ? UITheme::HP_LOW : UITheme::TEXT_PRIMARY);
        urgent = gm.turn_time_left() <= 10;
    } else {
        // The normal time is used up and the player now spends overtime, which is stored at index
        // 0 for player 1 and 1 for player 2. The "+" marks it, and it counts as urgent however
        // much is left.
        const int p = gm.current_player();
        seconds = static_cast<int>(std::ceil(gm.overtime()[p == 2 ? 1 : 0]));
        timer_->set_text("+" + std::to_string(seconds));
        timer_->set_color(UITheme::HP_MID);
        urgent = overtime = true;
    }
    // Both rows show their player's remaining overtime at any time, not just while it is being
    // spent.
    for (int i = 0; i < 2; ++i) {
        const int player = i == 0 ? 3 - viewer : viewer;
        const int s = static_cast<int>(std::ceil(gm.overtime()[player == 2 ? 1 : 0]));
        rows_[static_cast<std::size_t>(i)].overtime->set_text(loc.t("EXTRA", "OVERTIME") + " " + std::to_string(s) +
                                                              "s");
    }
    // The alarm is for a person whose own turn is running out; it stays quiet for the AI, the
    // opponent and someone watching.
    const bool viewers_turn = gm.current_player() == viewer && gm.is_human(viewer) && !watch_;
    if (!urgent || !viewers_turn) {
        // Fades by a fixed step at each call, so the speed depends on how often this runs: from
        // 0.85 it takes 17 calls to reach 0.
        Color m = vignette_->modulate();
        m.a = std::max(0.f, m.a - 0.05f);
        vignette_->set_modulate(m);
        timer_->set_scale({1, 1});
        // Forgetting the last second lets the next urgent turn tick at once, even if it begins at
        // the same number.
        last_second_ = -1;
        return;
    }
    // This may be called many times within a second; sound and tweens should start once for each
    // number shown.
    if (seconds == last_second_) return;
    last_second_ = seconds;
    // At 8 s the tick is soft, with scale 1.35 and a peak of 0.5. At 4 s it is urgent, with 1.6
    // and 0.85. In overtime at 12 s it is urgent with peak 0.85, but the scale stays at 1.35, as
    // that looks at the seconds alone.
    const bool strong = seconds <= 5 || overtime;
    services_.sfx.play(strong ? "tick_urgent" : "tick", -2, 1.0, 0.0);
    auto& t = timer_->create_tween(services_.scheduler);
    const float big = seconds <= 5 ? 1.6f : 1.35f;
    timer_->tween_scale(t, {big, big}, 0.08);
    timer_->tween_scale(t, {1, 1}, 0.35).trans(Trans::BACK).ease(Ease::OUT);
    auto& v = vignette_->create_tween(services_.scheduler);
    const float peak = strong ? 0.85f : 0.5f;
    vignette_->tween_alpha(v, peak, 0.1);
    // The red settles at 35% of its peak instead of vanishing, so from 0.85 some 0.3 remains until
    // the next tick.
    vignette_->tween_alpha(v, peak * 0.35f, 0.8);
}

void MatchHud::set_info(const std::string& text) {
    info_ = text;
    if (info_label_) info_label_->set_text(text);
}

void MatchHud::set_camera_label(const std::string& text) {
    if (camera_) camera_->set_text(text);
}

// The PLAY bar and End Turn occupy nearly the same strip above the hand, so End Turn stays hidden
// while the bar is up, whatever the caller asks.
void MatchHud::set_end_turn_visible(bool on) { end_turn_->set_visible(on && !play_bar_visible()); }

void MatchHud::set_undo_visible(bool on) {
    // Returning when nothing changes keeps the pop below from replaying if the match screen sets
    // the same state again.
    if (undo_->visible() == on) return;
    undo_->set_visible(on);
    if (!on) return;
    undo_->set_pivot_centered(true);
    undo_->set_scale({0.5f, 0.5f});
    auto& t = undo_->create_tween(services_.scheduler);
    undo_->tween_scale(t, {1, 1}, 0.25).trans(Trans::BACK).ease(Ease::OUT);
}

// ---------------------------------------------------------------- hands

void MatchHud::refresh_opp_hand() {
    // A resize may arrive before build() has made the band.
    if (!opp_band_) return;
    opp_band_->clear_children();
    const int opponent = 3 - viewer;
    // Counts no further than the slots there are; cards beyond them get neither a back nor a
    // flight.
    int n = std::min(static_cast<int>(services_.card_manager.get_hand(opponent).size()), MAX_HAND_SLOTS);
    // Cards that joined the hand fly in from the deck, one after the other.
    if (last_opp_count_ >= 0 && n > last_opp_count_ && viewer == last_viewer_)
        for (int k = 0; k < n - last_opp_count_; ++k) {
            // Counted from the moment the flight is set up, including its delay, and taken off
            // again in flight_arrived().
            ++opp_arriving_;
            start_flight(nullptr, k * DRAW_STAGGER, false);
        }
    last_opp_count_ = n;
    // Cards on their way aren't in the fan yet: of 5 cards with 2 in flight, 3 backs show. Each
    // landing calls this function again, so the fan grows to 4 and then 5.
    n = std::max(0, n - opp_arriving_);
    opp_shown_ = n;
    // Before the first layout the band has no width, so the HUD's own is used.
    const float width = opp_band_->size().x > 0 ? opp_band_->size().x : size().x;
    const std::string skin = services_.game_manager.skin(opponent, Skins::TYPE_CARD);
    const Vec2 base = CardView::BASE_SIZE;
    for (const FanSlot& s : fan(n, width, base.x * OPP_HAND_SCALE, 106, 2.2f, true)) {
        auto view = std::make_unique<CardView>(services_);
        // The views get no card at all, only a face-down back in the opponent's skin, so the
        // hidden hand can't be read from the widgets.
        view->setup(nullptr, true, skin);
        view->set_mouse_filter(gfx::MouseFilter::IGNORE);
        view->set_size(base);
        view->set_pivot({base.x / 2, base.y / 2});
        // Scale and rotation work about the centred pivot, so the position is that of the unscaled
        // card: its centre minus half the base size.
        view->set_position(s.center - base / 2.f);
        view->set_scale({OPP_HAND_SCALE, OPP_HAND_SCALE});
        view->set_rotation(rad(s.rotation_deg));
        opp_band_->add_child(std::move(view));
    }
}

void MatchHud::refresh_hand() {
    // Rebuilding during a drag would take the card from under the finger. The hand is compared
    // again at the next refresh after the drag.
    if (!hand_band_ || dragging_) return;
    if (hand_covered_) return clear_hand();
    const auto& hand = services_.card_manager.get_hand(viewer);
    std::vector<CardPtr> now(hand.begin(), hand.begin() + std::min<std::size_t>(hand.size(), MAX_HAND_SLOTS));
    // The same cards in the same order keep their views, so a press in progress isn't broken off;
    // only tint and places are renewed.
    if (now == hand_cards_ && static_cast<int>(hand_.size()) == static_cast<int>(now.size())) {
        last_hand_.assign(hand.begin(), hand.end());
        tint_hand();
        layout_hand();
        return;
    }
    // The old views go at the end of the frame: this may run inside one of their own handlers
    // (a tap or a drop that plays the card).
    for (CardView* v : hand_) {
        // Until they are removed the old views would still be drawn and take touches beside the
        // new ones, so both are switched off now.
        v->set_visible(false);
        v->set_interactive(false);
        v->queue_free();
    }
    hand_.clear();
    hand_cards_ = now;
    const GameManager& gm = services_.game_manager;
    const std::string skin = gm.skin(viewer, Skins::TYPE_CARD);
    for (const CardPtr& card : now) {
        auto view = std::make_unique<CardView>(services_);
        view->setup(card, false, skin);
        view->set_interactive(true, true);
        // The lambdas hold the card itself, not its index, which shifts when the hand changes.
        view->tapped.connect([this, card](CardView&) { hand_card_tapped.emit(card); });
        view->long_press_started.connect([this, card](CardView&) { show_tooltip(card); });
        view->long_press_ended.connect([this](CardView&) { hide_tooltip(); });
        // The dragged card follows the finger over everything; let go, it goes back to its
        // place in the fan unless the match screen plays it.
        view->drag_started.connect([this, card](CardView& v) {
            dragging_ = true;
            v.set_z_index(5);
            hand_card_drag_started.emit(card);
        });
        view->drag_moved.connect([this, card](CardView& v, Vec2 pos) {
            // The position arrives in canvas coordinates; it is turned into the band's and moved
            // by half a card, so the finger holds the card by its middle.
            v.set_position(hand_band_->to_local(pos) - CardView::BASE_SIZE / 2.f);
            hand_card_drag_moved.emit(card, pos);
        });
        view->drag_released.connect([this, card](CardView& v, Vec2 pos) {
            // Cleared before the signal goes out: if the listener plays the card, the refresh that
            // follows would return early while dragging_ is still set.
            dragging_ = false;
            v.set_z_index(0);
            layout_hand();
            hand_card_drag_released.emit(card, pos);
        });
        view->press_changed.connect([this, card](CardView& v, bool down) {
            if (down || !dragging_) return;
            // A press taken away (the system, a second finger): back to the hand.
            dragging_ = false;
            v.set_z_index(0);
            layout_hand();
            hand_card_drag_cancelled.emit(card);
        });
        hand_.push_back(hand_band_->add_child(std::move(view)));
    }
    // The selected card may have been played or discarded, and a selection must be in the hand.
    if (selected_card_ && hand_index(selected_card_) < 0) selected_card_.reset();
    tint_hand();
    layout_hand();
    // A new viewer sees both hands at once; from then on each new card flies in from the deck.
    if (viewer != last_viewer_) {
        last_viewer_ = viewer;
        // Taking the new viewer's whole hand as known makes the loop below show it at once, and
        // the opponent's count is reset for the same reason. Flights begun for the former viewer
        // no longer hide cards.
        last_hand_.assign(hand.begin(), hand.end());
        last_opp_count_ =
            std::min(static_cast<int>(services_.card_manager.get_hand(3 - viewer).size()), MAX_HAND_SLOTS);
        arriving_.clear();
    }
    double delay = 0;
    // Three cases. A card still in flight stays hidden in its new view. A known card shows at
    // once, as does the entire hand when there was none to compare with. Any other card was just
    // drawn and gets a flight.
    for (std::size_t i = 0; i < hand_.size(); ++i) {
        const CardPtr& card = hand_cards_[i];
        if (arriving(card)) {
            hand_[i]->set_visible(false);
        } else if (last_hand_.empty() || std::find(last_hand_.begin(), last_hand_.end(), card) != last_hand_.end()) {
            hand_[i]->set_visible(true);
        } else {
            // Noted as arriving so that another refresh during the flight keeps it hidden and
            // doesn't launch it a second time.
            arriving_.push_back(card);
            hand_[i]->set_visible(false);
            start_flight(card, delay, true);
            // New cards leave the deck one after another: the third starts after two staggers.
            delay += DRAW_STAGGER;
        }
    }
    // The full hand is stored, beyond the slots shown, so a card that moves up into a slot later
    // isn't taken for a newly drawn one.
    last_hand_.assign(hand.begin(), hand.end());
}

// The hand of a player not yet at the device is not built at all: a cover over it could
// still let its outlines through.
void MatchHud::clear_hand() {
    for (CardView* v : hand_) {
        v->set_visible(false);
        v->set_interactive(false);
        v->queue_free();
    }
    hand_.clear();
    // Emptied together with hand_, since the two run in parallel. It also makes the next
    // refresh_hand() see a difference and build the views again.
    hand_cards_.clear();
}

CardView* MatchHud::hand_view(int index) const {
    if (index < 0 || index >= static_cast<int>(hand_.size())) return nullptr;
    return hand_[static_cast<std::size_t>(index)];
}

// Compares the pointers, so two copies of the same card are told apart. The index is good for
// hand_ as well, and -1 means the card isn't shown.
int MatchHud::hand_index(const CardPtr& card) const {
    for (std::size_t i = 0; i < hand_cards_.size(); ++i)
        if (hand_cards_[i] == card) return static_cast<int>(i);
    return -1;
}

void MatchHud::layout_hand() {
    if (!hand_band_ || hand_.empty()) return;
    // As with the opponent's band, the HUD's width serves until the band has been laid out.
    const float width = hand_band_->size().x > 0 ? hand_band_->size().x : size().x;
    const Vec2 base = CardView::BASE_SIZE;
    const auto slots = fan(static_cast<int>(hand_.size()), width, base.x * HAND_SCALE, 188, 5.0f, false);
    for (std::size_t i = 0; i < hand_.size(); ++i) {
        CardView* v = hand_[i];
        v->set_size(base);
        v->set_pivot({base.x / 2, base.y / 2});
        v->set_position(slots[i].center - base / 2.f);
        v->set_scale({HAND_SCALE, HAND_SCALE});
        v->set_rotation(rad(slots[i].rotation_deg));
        const bool chosen = selected_card_ && hand_cards_[i] == selected_card_;
        // The selected card is lifted 46 px out of the fan, after its normal place has been set.
        if (chosen) v->set_position(v->position() - Vec2(0, 46));
        // A card under the finger keeps the raised order it got when the drag began.
        if (!v->dragging()) v->set_z_index(chosen ? 4 : 0);
    }
}

// ---------------------------------------------------------------- overlays

void MatchHud::show_banner(const std::string& text, Color color, const std::string& sub) {
    UITheme& theme = services_.ui_theme;
    // A turn shorter than a banner (a quick opponent) must not leave two stacked.
    if (Widget* old = banner_.get()) old->queue_free();
    auto panel = theme.make_panel(UITheme::SURFACE.with_alpha(0.94f), color, 5, 24);
    panel->name = "banner";
    panel->set_mouse_filter(gfx::MouseFilter::IGNORE);
    panel->set_anchors(0, 0.5f, 1, 0.5f);
    panel->set_offsets(40, -130, -40, 130);
    panel->set_pivot_centered(true);
    auto* box = panel->add<gfx::VBox>(6.f);
    box->fill_parent();
    box->set_mouse_filter(gfx::MouseFilter::IGNORE);
    auto title = theme.make_label(text, 84, color);
    title->set_outline(8, Color(0, 0, 0, 0.6f));
    title->set_v_flags(gfx::FILL | gfx::EXPAND);
    title->set_v_align(gfx::VAlign::CENTER);
    box->add_child(std::move(title));
    if (!sub.empty()) {
        auto s = theme.make_label(sub, 36, UITheme::TEXT_MUTED);
        s->set_v_flags(gfx::FILL | gfx::EXPAND);
        s->set_v_align(gfx::VAlign::TOP);
        box->add_child(std::move(s));
    }
    auto* p = overlay().add_child(std::move(panel));
    // The banner frees itself at the end of its tween. The ref then yields null, where a raw
    // pointer would be left dangling for the next call.
    banner_ = p->ref();
    p->set_scale({0.6f, 0.6f});
    p->set_modulate(Color(1, 1, 1, 0));
    // It springs in during 0.25 s, stays for 0.9 s and fades in 0.3 s, so it is gone after 1.45 s.
    auto& t = p->create_tween(services_.scheduler);
    p->tween_scale(t, {1, 1}, 0.25).trans(Trans::BACK).ease(Ease::OUT);
    t.parallel();
    p->tween_alpha(t, 1, 0.2);
    t.interval(0.9);
    p->tween_alpha(t, 0, 0.3);
    t.callback([p] { p->queue_free(); });
}

void MatchHud::show_versus(const std::string& top, Color top_color, const std::string& bottom, Color bottom_color,
                           const std::string& sub) {
    UITheme& theme = services_.ui_theme;
    auto layer = std::make_unique<gfx::Widget>();
    layer->name = "versus";
    layer->set_anchors(0, 0, 1, 1);
    layer->set_offsets(0, -theme.safe_top(), 0, 0);
    // This layer stops touches, unlike most overlays here, so nothing under it can be pressed
    // during the introduction.
    layer->set_mouse_filter(gfx::MouseFilter::STOP);
    auto* root = overlay().add_child(std::move(layer));
    root->layout_now();
    root->add<gfx::ColorRect>(Color(0, 0, 0, 0.75f))->fill_parent();
    // Placed by anchors: the HUD may not have its size yet when the match screen is built.
    const float w = std::max(size().x, 1080.f);
    auto band = [&](const std::string& text, Color color, float frac, float tilt, float from_x) {
        auto panel = theme.make_panel(color.darkened(0.35f), UITheme::GOLD_BRIGHT, 5, 0);
        panel->set_mouse_filter(gfx::MouseFilter::IGNORE);
        auto label = theme.make_label(upper(text), 80, Color(1, 1, 1, 1));
        label->set_outline(8, Color(0, 0, 0, 0.5f));
        label->set_v_align(gfx::VAlign::CENTER);
        panel->add_child(std::move(label));
        auto* p = root->add_child(std::move(panel));
        p->set_anchors(0, frac, 1, frac);
        // Both sides move by the same amount, so the band keeps its width while it slides. It
        // sticks out 10 px on either side to cover the screen's edges.
        p->set_offsets(-10 + from_x, 0, 10 + from_x, 260);
        p->set_pivot_centered(true);
        p->set_rotation(rad(tilt));
        auto& t = p->create_tween(services_.scheduler);
        // The offsets are animated, not the position, because they are counted from the anchors
        // and hold when the parent gets its final size.
        t.method<float>([p](float dx) { p->set_offsets(-10 + dx, 0, 10 + dx, 260); }, from_x, 0.f, 0.35)
            .trans(Trans::BACK)
            .ease(Ease::OUT);
    };
    // The top band enters from the left and the bottom one from the right, with opposite tilts. At
    // a width of 1080 they start 1120 px away.
    band(top, top_color, 0.22f, -3, -(w + 40));
    band(bottom, bottom_color, 0.58f, 3, w + 40);
    auto vs = theme.make_label("VS", 200, UITheme::GOLD_BRIGHT);
    vs->set_outline(24, UITheme::BOARD_FRAME);
    vs->set_v_align(gfx::VAlign::CENTER);
    auto* v = root->add_child(std::move(vs));
    v->set_anchors(0, 0.4f, 1, 0.4f);
    v->set_offsets(0, 0, 0, 260);
    v->set_pivot_centered(true);
    v->set_scale({3, 3});
    v->set_modulate(Color(1, 1, 1, 0));
    auto& vt = v->create_tween(services_.scheduler);
    // The letters wait until the bands have nearly met, then drop from three times their size.
    vt.interval(0.25);
    v->tween_scale(vt, {1, 1}, 0.3).trans(Trans::BACK).ease(Ease::OUT);
    vt.parallel();
    v->tween_alpha(vt, 1, 0.2);
    if (!sub.empty()) {
        auto* s = root->add_child(theme.make_label(sub, 36, UITheme::TEXT_MUTED));
        s->set_anchors(0, 0.8f, 1, 0.8f);
        s->set_offsets(0, 0, 0, 60);
    }
    auto& t = root->create_tween(services_.scheduler);
    // The layer stands for 1.65 s and fades for 0.35 s, so touches reach the match again after two
    // seconds.
    t.interval(0.55 + 1.1);
    root->tween_alpha(t, 0, 0.35);
    t.callback([root] { root->queue_free(); });
}

void MatchHud::show_toast(const std::string& text, Color color) {
    if (text.empty()) return;
    // The damage colour marks a refusal or error, and only then is there a sound.
    if (color == UITheme::DAMAGE_TEXT) services_.sfx.play("error", -4);
    // A new message replaces the one showing, since both would stand at the same place.
    if (Widget* old = toast_.get()) old->queue_free();
    UITheme& theme = services_.ui_theme;
    auto panel = theme.make_panel(Color(0, 0, 0, 0.78f), UITheme::GOLD_BORDER, 2, 18);
    panel->name = "toast";
    panel->set_mouse_filter(gfx::MouseFilter::IGNORE);
    panel->set_anchors(0, 1, 1, 1);
    panel->set_offsets(60, -720, -60, -620);
    auto label = theme.make_label(text, 32, color);
    label->set_autowrap(true);
    label->fill_parent();
    label->set_v_align(gfx::VAlign::CENTER);
    panel->add_child(std::move(label));
    auto* p = overlay().add_child(std::move(panel));
    toast_ = p->ref();
    auto& t = p->create_tween(services_.scheduler);
    t.interval(1.8);
    p->tween_alpha(t, 0, 0.4);
    t.callback([p] { p->queue_free(); });
}

void MatchHud::show_tooltip(const CardPtr& card, const std::shared_ptr<const Unit>& unit,
                            const std::vector<CardPtr>& extras) {
    // At most one tooltip is up. The old one goes before the card is tested, so a null card just
    // closes it.
    hide_tooltip();
    if (!card) return;
    auto layer = std::make_unique<gfx::Widget>();
    layer->name = "tooltip";
    // Touches pass through the tooltip. It appears under a held finger, and the card beneath must
    // still get the release that ends the long press.
    layer->set_mouse_filter(gfx::MouseFilter::IGNORE);
    layer->set_anchors(0, 0, 1, 1);
    layer->set_offsets(0, -services_.ui_theme.safe_top(), 0, 0);
    layer->add<gfx::ColorRect>(Color(0, 0, 0, 0.84f))->fill_parent();
    auto* center = layer->add<gfx::CenterContainer>();
    center->fill_parent();
    center->set_mouse_filter(gfx::MouseFilter::IGNORE);
    center->add_child(CardView::build_detail(services_, card, 1.7f, unit, extras));
    tooltip_ = overlay().add_child(std::move(layer))->ref();
}

void MatchHud::hide_tooltip() {
    if (Widget* w = tooltip_.get()) w->queue_free();
    // Emptied at once, because the widget itself lives on until it is removed.
    tooltip_ = {};
}

bool MatchHud::card_play_locked() const { return now() < lock_until_; }

void MatchHud::show_card_showcase(const CardPtr& card, int player) {
    // Each call starts the lock anew from now, with its end cut to whole milliseconds: 12.3456
    // becomes 12.345. This precedes the null test, so even a call without a card locks play.
    lock_until_ = std::floor((now() + SHOWCASE_LOCK) * 1000.0) / 1000.0;
    if (!card) return;
    showcase_queue_.emplace_back(card, player);
    // If a card is already being shown, its end picks up the next from the queue; starting here as
    // well would run two chains at once.
    if (!showcase_running_) run_showcase();
}

void MatchHud::run_showcase() {
    // The chain ends when the queue is empty, or when the HUD isn't in a live UI; then the cards
    // still waiting are dropped. Windows held back by show_reveal() open now.
    if (showcase_queue_.empty() || !ui_root()) {
        showcase_running_ = false;
        showcase_queue_.clear();
        // The list is emptied before the windows open, so none of them can be opened twice.
        for (const PendingReveal& reveal : std::exchange(pending_reveals_, {})) open_reveal(reveal);
        return;
    }
    showcase_running_ = true;
    // Copied out of the queue, since the erase below destroys the original.
    auto [card, player] = showcase_queue_.front();
    showcase_queue_.erase(showcase_queue_.begin());
    // Shown more briefly when others wait: 70% of the full time, so a quick series of plays
    // doesn't fall far behind the match.
    const double d = showcase_queue_.empty() ? SHOWCASE_TIME : 0.7 * SHOWCASE_TIME;
    showcase_one(card, player, d);
    // A widget of its own carries the wait. The showcase layer stays a little longer than d, so
    // the next card comes up while the last is finishing.
    auto* wait = overlay().add<gfx::Widget>();
    wait->set_mouse_filter(gfx::MouseFilter::IGNORE);
    auto& t = wait->create_tween(services_.scheduler);
    t.interval(d);
    t.callback([this, wait] {
        wait->queue_free();
        run_showcase();
    });
}

void MatchHud::showcase_one(const CardPtr& card, int player, double d) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    // Watching too, the side shown below brings its cards up from its open hand.
    const bool own = player == viewer;
    const Color accent = UITheme::player_color(player);
    auto layer = std::make_unique<gfx::Widget>();
    layer->name = "showcase";
    layer->set_mouse_filter(gfx::MouseFilter::IGNORE);
    layer->set_anchors(0, 0, 1, 1);
    auto* root = overlay().add_child(std::move(layer));
    // Laid out right away, because the children below are placed by pixel and tweened from this
    // frame on.
    root->layout_now();
    const float safe = theme.safe_top();
    // 44% down the whole screen, strip included, then put into HUD coordinates. A HUD 1860 high
    // with a strip of 60 gives 1920 * 0.44 - 60 = 784.8.
    const Vec2 center{size().x / 2, (size().y + safe) * 0.44f - safe};
    auto* dim = root->add<gfx::ColorRect>(Color(0, 0, 0, 1));
    dim->set_position({0, -safe});
    dim->set_size({size().x, size().y + safe});
    dim->set_modulate(Color(1, 1, 1, 0));
    auto glow = std::make_unique<gfx::TextureRect>(
        UITheme::radial_texture(UITheme::GOLD_BRIGHT.with_alpha(0.75f), UITheme::GOLD_BRIGHT.with_alpha(0)),
        gfx::Stretch::SCALE);
    auto* g = place(*root, std::move(glow), center.x - 450, center.y - 450, 900, 900);
    g->set_pivot_centered(true);
    g->set_modulate(Color(1, 1, 1, 0));
    const std::string line = player == viewer && !watch_ ? loc.t("JOGASTE", "YOU PLAYED")
                             : watch_                    ? upper(player_title(player))
                                                         : loc.t("O RIVAL JOGOU", "RIVAL PLAYED");
    auto text = theme.make_label(line, 44, accent.lightened(0.25f));
    text->set_outline(12, Color(0, 0, 0, 0.8f));
    auto* l = place(*root, std::move(text), 0, center.y - 447, size().x, 60);
    l->set_modulate(Color(1, 1, 1, 0));

    auto view = std::make_unique<CardView>(services_);
    // The viewer's own card starts face up; the other player's starts as a back and turns over on
    // its way in.
    view->setup(card, !own, services_.game_manager.skin(player, Skins::TYPE_CARD));
    view->set_mouse_filter(gfx::MouseFilter::IGNORE);
    const Vec2 base = CardView::BASE_SIZE;
    // The card sets out from the side of the hand it left and at that hand's scale, so it seems to
    // be taken from there.
    const float start_y = own ? size().y - 260 : TOP_ROW_H + 100;
    auto* cv = place(*root, std::move(view), center.x - base.x / 2, start_y - base.y / 2, base.x, base.y);
    cv->set_pivot({base.x / 2, base.y / 2});
    const float s0 = own ? HAND_SCALE : OPP_HAND_SCALE;
    cv->set_scale({s0, s0});
    cv->set_rotation(rad(own ? -10.f : 10.f));

    // What is left of d after moving in and out, but no less than 0.2 s. With d = 2 the card holds
    // for 1.4 s.
    const double t_in = 0.3, t_out = 0.3, hold = std::max(0.2, d - 0.6);
    auto& fade_in = root->create_tween(services_.scheduler);
    // The tweeners of this step all start together; without it they would run one after another.
    fade_in.set_parallel(true);
    dim->tween_alpha(fade_in, 0.5f, t_in);
    g->tween_alpha(fade_in, 1, t_in);
    l->tween_alpha(fade_in, 1, t_in);
    g->tween_scale(fade_in, {1.15f, 1.15f}, d / 2).trans(Trans::SINE);
    auto& move = cv->create_tween(services_.scheduler);
    move.set_parallel(true);
    cv->tween_position(move, center - base / 2.f, t_in).trans(Trans::CUBIC).ease(Ease::OUT);
    cv->tween_scale(move, {1.55f, 1.55f}, t_in).trans(Trans::BACK).ease(Ease::OUT);
    cv->tween_rotation(move, 0, t_in).trans(Trans::CUBIC);
    if (!own) {
        CardView* raw = static_cast<CardView*>(cv);
        // Flips a little past the middle of the 0.3 s entrance, so the face shows before the card
        // comes to rest.
        move.callback([raw] { raw->flip_to_face_up(); }).delay(0.165);
    }
    move.callback([this] { services_.sfx.play("card_play", 0, 1.0, 0.05); }).delay(0.21);
    // Starts the next step when the entrance is over, at 0.3 s. The delays below are counted from
    // there, so the sum in the first one comes to just hold.
    move.chain();
    move.set_parallel(true);
    const Vec2 exit{center.x, (size().y + safe) * 0.42f - safe};
    cv->tween_scale(move, {0.25f, 0.25f}, t_out).trans(Trans::CUBIC).ease(Ease::IN).delay(t_in + hold - t_in);
    cv->tween_position(move, exit - base / 2.f, t_out).trans(Trans::CUBIC).ease(Ease::IN).delay(hold);
    // The card begins to fade 0.12 s after it starts to shrink, so its departure is seen. It ends
    // 0.12 s after the move.
    cv->tween_alpha(move, 0, t_out).delay(hold + 0.12);
    // The fade-out waits by its tweeners' delays: an interval would take them into its step.
    auto& out = root->create_tween(services_.scheduler);
    out.set_parallel(true);
    // This tween runs from the beginning of the showcase, not from the end of the entrance, so
    // t_in is added to reach the moment the card leaves.
    dim->tween_alpha(out, 0, t_out).delay(t_in + hold);
    g->tween_alpha(out, 0, t_out).delay(t_in + hold);
    l->tween_alpha(out, 0, t_out).delay(t_in + hold);
    // The layer goes only after the card's late fade: with d = 2 the fade ends at 2.12 s and the
    // layer at 2.17 s.
    out.interval(t_in + hold + t_out + 0.17);
    out.chain();
    out.callback([root] { root->queue_free(); });
}

void MatchHud::show_attack_confirm(Vec2 point, bool heal, const std::string& caption, bool kill) {
    hide_attack_confirm();
    UITheme& theme = services_.ui_theme;
    auto holder = std::make_unique<Widget>();
    holder->name = "attack_confirm";
    holder->set_mouse_filter(gfx::MouseFilter::IGNORE);
    auto* h = overlay().add_child(std::move(holder));
    // A square of 150 centred on the point, which places the disc's middle at (75, 75) inside it.
    h->set_position(point - Vec2(75, 75));
    h->set_size({150, 150});
    h->set_pivot_centered(true);
    // The button itself is invisible; it only takes the press, over the entire square, and the
    // drawing added to it shows the disc.
    auto button = std::make_unique<gfx::Button>(theme.font, "", 1);
    for (auto st : {gfx::Button::State::NORMAL, gfx::Button::State::HOVER, gfx::Button::State::PRESSED})
        button->set_style(st, UITheme::flat_style(Color(0, 0, 0, 0)));
    button->pressed.connect([this] { attack_confirmed.emit(); });
    auto* b = place(*h, std::move(button), 0, 0, 150, 150);
    b->name = "attack_button";
    const Color disc = heal ? UITheme::POSITIVE.darkened(0.25f) : Color::hex(0xC8414B);
    auto* sym = b->add<gfx::CustomDraw>([disc, heal](gfx::Renderer& r, const Widget&) {
        // The same disc 5 px lower in dark serves as a shadow; the gold one beneath the coloured
        // disc leaves a rim 7 px wide.
        r.draw_circle({75, 80}, 69, Color(0, 0, 0, 0.45f));
        r.draw_circle({75, 75}, 69, UITheme::GOLD_BORDER);
        r.draw_circle({75, 75}, 62, disc);
        if (heal) {
            r.draw_rect({{63, 40}, {24, 70}}, Color(1, 1, 1, 1));
            r.draw_rect({{40, 63}, {70, 24}}, Color(1, 1, 1, 1));
            return;
        }
        // Two crossed swords: light blades, gold guards, brown grips.
        r.draw_line({45, 45}, {100, 100}, 9, Color(0.92f, 0.94f, 0.97f, 1));
        r.draw_line({105, 45}, {50, 100}, 9, Color(0.92f, 0.94f, 0.97f, 1));
        r.draw_line({88, 104}, {104, 88}, 7, UITheme::GOLD_BORDER);
        r.draw_line({46, 88}, {62, 104}, 7, UITheme::GOLD_BORDER);
        r.draw_line({100, 100}, {112, 112}, 8, Color::hex(0x6B4423));
        r.draw_line({50, 100}, {38, 112}, 8, Color::hex(0x6B4423));
    });
    sym->fill_parent();
    // A killing blow outranks healing in the choice of colour, and a plain attack is white.
    auto label = theme.make_label(caption, 36,
                                  kill   ? UITheme::DAMAGE_TEXT
                                  : heal ? UITheme::POSITIVE
                                         : Color(1, 1, 1, 1),
                                  gfx::HAlign::RIGHT);
    label->set_outline(14, Color(0, 0, 0, 0.9f));
    label->set_v_align(gfx::VAlign::CENTER);
    label->set_mouse_filter(gfx::MouseFilter::IGNORE);
    // The caption stands to the left of the button, right-aligned, ending 4 px before it.
    place(*h, std::move(label), -344, 25, 340, 100);
    h->set_scale({0.2f, 0.2f});
    auto& t = h->create_tween(services_.scheduler);
    h->tween_scale(t, {1.1f, 1.1f}, 0.18).trans(Trans::BACK).ease(Ease::OUT);
    h->tween_scale(t, {1, 1}, 0.1);
    // The lasting pulse starts when the pop has finished, so the two don't work on the scale at
    // the same time.
    t.callback([this, h] { services_.ui_theme.attention_pulse(*h, 0.08f, 0.9); });
    attack_confirm_ = h->ref();
    // hide_attack_confirm() doesn't bring End Turn back; the match screen has to ask for it with
    // set_end_turn_visible().
    end_turn_->set_visible(false);
}

void MatchHud::hide_attack_confirm() {
    if (Widget* w = attack_confirm_.get()) w->queue_free();
    attack_confirm_ = {};
}

void MatchHud::show_pass_device(int player, std::function<void()> on_continue) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    if (Widget* old = pass_device_.get()) old->queue_free();
    UITheme::Modal m = theme.make_modal(fmt(loc.t("VEZ DO JOGADOR %d", "PLAYER %d'S TURN").c_str(), player), 900);
    // The dim becomes nearly opaque: the board and the next player's hand stay hidden.
    if (auto* dim = dynamic_cast<gfx::ColorRect*>(m.root->child(0))) dim->color = UITheme::BACKGROUND.with_alpha(0.98f);
    m.content->add_child(theme.make_label(
        fmt(loc.t("Passa o dispositivo ao Jogador %d.", "Hand the device to Player %d.").c_str(), player), 34,
        UITheme::player_color(player)));
    auto button = theme.make_button(loc.t("CONTINUAR", "CONTINUE"), UITheme::BUTTON_GREEN, {360, 100}, 40);
    button->set_h_flags(gfx::SHRINK_CENTER);
    // Taken now, because the root is moved into the overlay before the button can be pressed.
    Widget* root = m.root.get();
    // The flag goes first, as refresh_hand() would clear the hand again while it is set. The
    // callback runs last, when the next player's cards are already up.
    button->pressed.connect([this, root, on_continue] {
        root->queue_free();
        hand_covered_ = false;
        refresh_hand();
        if (on_continue) on_continue();
    });
    pass_button_ = m.content->add_child(std::move(button))->ref();
    m.root->name = "pass_device";
    m.root->set_anchors(0, 0, 1, 1);
    m.root->set_offsets(0, -theme.safe_top(), 0, 0);
    pass_device_ = overlay().add_child(std::move(m.root))->ref();
    // From here until the button is pressed, a refresh caused by the match can't build the hand
    // behind the window.
    hand_covered_ = true;
    clear_hand();
}

gfx::Button* MatchHud::pass_device_button() const {
    Widget* root = pass_device_.get();
    // A window already on its way out counts as gone, so its button isn't handed out after the
    // press.
    if (!root || root->free_queued()) return nullptr;
    return static_cast<gfx::Button*>(pass_button_.get());
}

void MatchHud::show_leave_confirm() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    UITheme::Modal m = theme.make_modal(loc.t("Sair da partida?", "Leave the match?"), 860);
    m.content->add_child(theme.make_label(
        loc.t("A partida termina sem recompensas.", "The match ends with no rewards."), 32, UITheme::TEXT_MUTED));
    auto* row = m.content->add<gfx::HBox>(24.f);
    row->set_h_flags(gfx::SHRINK_CENTER);
    auto leave = theme.make_button(loc.t("SAIR", "LEAVE"), UITheme::HP_LOW.darkened(0.25f), {320, 100}, 38);
    // Sends the signal and nothing more; what leaving means is decided by whoever listens.
    leave->pressed.connect([this] { leave_confirmed.emit(); });
    row->add_child(std::move(leave));
    auto stay = theme.make_button(loc.t("CONTINUAR", "STAY"), UITheme::BUTTON_GREEN, {320, 100}, 38);
    Widget* root = m.root.get();
    stay->pressed.connect([root] { root->queue_free(); });
    row->add_child(std::move(stay));
    m.root->name = "leave_modal";
    m.root->set_anchors(0, 0, 1, 1);
    m.root->set_offsets(0, -theme.safe_top(), 0, 0);
    overlay().add_child(std::move(m.root));
}

// ---------------------------------------------------------------- selection and the PLAY bar

void MatchHud::build_play_bar() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto bar = std::make_unique<gfx::HBox>(30.f);
    bar->name = "play_bar";
    bar->set_mouse_filter(gfx::MouseFilter::IGNORE);
    bar->set_anchors(0.5f, 1, 0.5f, 1);
    bar->set_offsets(-295, -710, 295, -610);
    auto play = theme.make_button(loc.t("JOGAR", "PLAY"), UITheme::BUTTON_GREEN, {300, 86}, 36);
    play->name = "play_selected";
    play->set_v_flags(gfx::SHRINK_CENTER);
    play->pressed.connect([this] { play_selected_pressed.emit(); });
    auto cancel = theme.make_button(loc.t("CANCELAR", "CANCEL"), UITheme::BUTTON_GREY, {260, 86}, 32);
    cancel->name = "cancel_selection";
    cancel->set_v_flags(gfx::SHRINK_CENTER);
    cancel->pressed.connect([this] { cancel_selection_pressed.emit(); });
    play_ = bar->add_child(std::move(play));
    cancel_ = bar->add_child(std::move(cancel));
    // Hidden until set_selected_card() gets a card that needs no target.
    bar->set_visible(false);
    play_bar_ = add_child(std::move(bar));
}

bool MatchHud::play_bar_visible() const { return play_bar_ && play_bar_->visible(); }

void MatchHud::tint_hand() {
    const GameManager& gm = services_.game_manager;
    // On someone else's turn, and while watching, the hand is shown darkened. This is colour
    // alone; the cards still take touches, so long presses work.
    const bool can_act = gm.is_turn_of(viewer) && gm.is_human(viewer) && !watch_;
    for (std::size_t i = 0; i < hand_.size(); ++i) {
        const bool chosen = selected_card_ && hand_cards_[i] == selected_card_;
        // Values above 1 brighten the selected card, and this comes before the test of whose turn
        // it is.
        hand_[i]->set_modulate(chosen    ? Color(1.15f, 1.1f, 0.9f, 1)
                               : can_act ? Color(1, 1, 1, 1)
                                         : Color(0.75f, 0.75f, 0.8f, 1));
    }
}

void MatchHud::set_selected_card(const CardPtr& card) {
    // Compared before the assignment, which would make the two equal.
    const bool changed = card != selected_card_;
    selected_card_ = card;
    // A card without a target has nothing on the board to point at, so it is confirmed with the
    // bar.
    const bool bar = card && card->get_target_kind() == CardBase::TargetKind::NONE;
    if (bar) play_->set_text(services_.loc.t("JOGAR ", "PLAY ") + menu::caps(card->get_display_name(services_.loc)));
    play_bar_->set_visible(bar);
    // End Turn is only hidden here. When the bar goes, a call to set_end_turn_visible() has to
    // bring it back.
    if (bar) end_turn_->set_visible(false);
    // The bar and its text are set at each call, but the fan is moved and tinted only for a
    // different card.
    if (!changed) return;
    tint_hand();
    layout_hand();
}

// ---------------------------------------------------------------- card windows

void MatchHud::show_reveal(const std::vector<CardPtr>& cards, const std::string& title, double close_after) {
    PendingReveal reveal{cards, title, close_after};
    // The card that revealed them is being shown: the window waits for it.
    if (showcase_running_) {
        // Kept until run_showcase() finds its queue empty, then opened in the order they came.
        pending_reveals_.push_back(std::move(reveal));
        return;
    }
    open_reveal(reveal);
}

void MatchHud::open_reveal(const PendingReveal& reveal) {
    auto modal = match_modals::build_reveal(services_, reveal.cards, reveal.title);
    modal->set_anchors(0, 0, 1, 1);
    modal->set_offsets(0, -services_.ui_theme.safe_top(), 0, 0);
    Widget* w = overlay().add_child(std::move(modal));
    // Zero or less sets no timer, so the window stays until it is closed by other means.
    if (reveal.close_after <= 0) return;
    auto& t = w->create_tween(services_.scheduler);
    t.interval(reveal.close_after);
    t.callback([w] { w->queue_free(); });
}

void MatchHud::show_discard(int player) {
    auto modal = match_modals::build_discard(services_, player, player_title(player), size().y);
    // No window comes back when there is nothing to show, and then the press has no effect.
    if (!modal) return;
    modal->set_anchors(0, 0, 1, 1);
    modal->set_offsets(0, -services_.ui_theme.safe_top(), 0, 0);
    overlay().add_child(std::move(modal));
}

// Only the used pile takes a press: its release opens that row's used cards.
void MatchHud::add_used_pile_button(Widget& holder, int row) {
    auto button = std::make_unique<gfx::Button>(services_.ui_theme.font, "", 1);
    for (auto st : {gfx::Button::State::NORMAL, gfx::Button::State::HOVER, gfx::Button::State::PRESSED})
        button->set_style(st, UITheme::flat_style(Color(0, 0, 0, 0)));
    button->name = row == 0 ? "used_pile_opp" : "used_pile_me";
    button->set_anchors(1, 0, 1, 0);
    // The same rectangle as the used pile: from 104 to 20 px off the right side and 112 high.
    button->set_offsets(-104, 4, -20, 116);
    // The player is worked out at the press, so the button stays right after the viewer changes.
    button->pressed.connect([this, row] { show_discard(row == 0 ? 3 - viewer : viewer); });
    used_buttons_[static_cast<std::size_t>(row)] = holder.add_child(std::move(button));
}

Widget* MatchHud::used_pile_button(int row) const {
    // Rows are 0 for the opponent and 1 for the viewer; any other number gives null.
    return row == 0 || row == 1 ? used_buttons_[static_cast<std::size_t>(row)] : nullptr;
}

// ---------------------------------------------------------------- draw flights

bool MatchHud::arriving(const CardPtr& card) const {
    // A null card, as the opponent's flights have, doesn't count as arriving; those are tracked by
    // number in opp_arriving_.
    return card && std::find(arriving_.begin(), arriving_.end(), card) != arriving_.end();
}

draw_flight::Pose MatchHud::flight_target(const CardPtr& card, bool own) const {
    draw_flight::Pose pose;
    const Widget* band = own ? hand_band_ : opp_band_;
    // Before layout the band has no size, so its planned one is used: the HUD's width and the
    // band's fixed height.
    const Vec2 band_size = band->size().x > 0 ? band->size() : Vec2(size().x, own ? HAND_H : OPP_HAND_H);
    if (!own) {
        // Flights live in the overlay, so the point goes from the band to the canvas and from
        // there into the overlay's coordinates. The opponent's cards aim for the middle of the
        // band, upside down like the fan there.
        pose.center = overlay_->to_local(band->to_canvas(band_size / 2.f));
        pose.rotation = PI;
        pose.scale = OPP_HAND_SCALE;
        return pose;
    }
    const int i = hand_index(card);
    if (i < 0) {
        // The card left the hand while still flying, so it heads for a spot near the middle of the
        // band.
        pose.center = overlay_->to_local(band->to_canvas({band_size.x / 2, band_size.y * 0.45f}));
        pose.scale = HAND_SCALE;
        return pose;
    }
    const CardView* v = hand_[static_cast<std::size_t>(i)];
    // Uses the view's present place and tilt; it is laid out while still hidden, so the flight
    // ends exactly where the card will appear.
    pose.center = overlay_->to_local(v->to_canvas(CardView::BASE_SIZE / 2.f));
    pose.rotation = v->rotation();
    pose.scale = HAND_SCALE;
    return pose;
}

void MatchHud::start_flight(const CardPtr& card, double delay, bool own) {
    Row& row = rows_[own ? 1 : 0];
    const int player = own ? viewer : 3 - viewer;
    draw_flight::Flight flight;
    // An opponent's card isn't passed on, so the flight has only the skin to show.
    flight.card = own ? card : nullptr;
    flight.own = own;
    flight.skin = services_.game_manager.skin(player, Skins::TYPE_CARD);
    flight.start = overlay_->to_local(row.deck->to_canvas({0, 0})) + Vec2(42, 49);
    // A function instead of a fixed pose: the fan may be spread anew during the flight, and the
    // card should land in its new place.
    flight.target = [this, card, own] { return flight_target(card, own); };
    Widget* pile = row.deck;
    // Runs when the card really sets out, after its delay, so the deck gives a pulse and a sound
    // for each card in turn. Scaling starts from the pile's centred pivot.
    flight.started = [this, pile, own] {
        auto& t = pile->create_tween(services_.scheduler);
        pile->tween_scale(t, {1.18f, 1.18f}, 0.08);
        pile->tween_scale(t, {1, 1}, 0.2).trans(Trans::BACK).ease(Ease::OUT);
        services_.sfx.play("card_pick", own ? -2 : -6, 1.0, 0.08);
    };
    flight.arrived = [this, card, own] { flight_arrived(card, own); };
    draw_flight::start(services_, *overlay_, std::move(flight), delay);
}

void MatchHud::flight_arrived(const CardPtr& card, bool own) {
    if (!own) {
        // One fewer on the way, not below zero, and the rebuild that follows adds one more back to
        // the fan.
        opp_arriving_ = std::max(0, opp_arriving_ - 1);
        refresh_opp_hand();
        return;
    }
    // Removed even if the card has left the hand meanwhile; an entry left behind would keep it
    // hidden should it come back.
    arriving_.erase(std::remove(arriving_.begin(), arriving_.end(), card), arriving_.end());
    const int i = hand_index(card);
    if (i < 0) return;
    CardView* v = hand_[static_cast<std::size_t>(i)];
    v->set_visible(true);
    auto& t = v->create_tween(services_.scheduler);
    // The landing overshoots by 12% and springs back to HAND_SCALE, the scale layout_hand() gives
    // the fan.
    v->tween_scale(t, {HAND_SCALE * 1.12f, HAND_SCALE * 1.12f}, 0.07);
    v->tween_scale(t, {HAND_SCALE, HAND_SCALE}, 0.22).trans(Trans::BACK).ease(Ease::OUT);
}

}  // namespace zatra
