#pragma once
// The 2D layer of the match over the board: the top bar (exit, camera view, timer, whose
// turn, round), the opponent's hand face down, a row per player (name, coins, overtime,
// draw and used piles), the hint line, the viewer's hand fanned along the bottom, the
// action buttons, and over them banners, the versus intro, toasts, the card tooltip, the
// card showcase and the leave window. It reports what the player does through its events
// and never changes the match.
#include "data/cards/card_base.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/widget.hpp"
#include "engine/signal.hpp"
#include "scenes/match/draw_flight.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class CardView;
class Unit;

class MatchHud : public gfx::Widget {
public:
    static constexpr float TOP_ROW_H = 96, OPP_HAND_H = 200, OPP_ROW_H = 112;
    static constexpr float BOARD_TOP = TOP_ROW_H + OPP_HAND_H + OPP_ROW_H - 30;
    static constexpr float BOTTOM_H = 600, MY_ROW_H = 112, HAND_H = 420;
    static constexpr float HAND_SCALE = 0.8f, OPP_HAND_SCALE = 0.42f;
    static constexpr float FAN_DEG = 4.5f;
    static constexpr int MAX_HAND_SLOTS = 12;
    static constexpr double SHOWCASE_LOCK = 1.15, SHOWCASE_TIME = 1.45;
    static constexpr double DRAW_TIME = draw_flight::DRAW_TIME, DRAW_STAGGER = 0.28;

    struct FanSlot {
        gfx::Vec2 center;
        float rotation_deg = 0;
    };
    // Centres and tilts of n cards held in a fan across `width`.
    static std::vector<FanSlot> fan(int n, float width, float card_width, float center_y, float arc, bool flipped);

    // `watch`: both players are the computer (titles and the hand's tint follow).
    MatchHud(GameServices& services, bool watch);
    ~MatchHud() override;

    int viewer = 1;
    // The players' names when the match has its own (a replay); otherwise the HUD's titles.
    std::function<std::string(int player)> title_override;
    // No match yet (an online one waiting for its opponent): no turn is named.
    bool match_pending = false;

    void refresh();
    void update_timer();
    void set_info(const std::string& text);
    const std::string& info() const { return info_; }
    void set_camera_label(const std::string& text);
    void set_end_turn_visible(bool on);
    void set_undo_visible(bool on);
    float hand_top_y() const { return size().y - HAND_H; }

    void show_banner(const std::string& text, gfx::Color color, const std::string& sub = {});
    void show_versus(const std::string& top, gfx::Color top_color, const std::string& bottom, gfx::Color bottom_color,
                     const std::string& sub);
    void show_toast(const std::string& text, gfx::Color color);
    // The card's detail; a played card's with its Tactician and the tools equipped on it.
    void show_tooltip(const CardPtr& card, const std::shared_ptr<const Unit>& unit = nullptr,
                      const std::vector<CardPtr>& extras = {});
    void hide_tooltip();
    void show_card_showcase(const CardPtr& card, int player);
    bool card_play_locked() const;
    void show_leave_confirm();
    // The round attack button at a point of the HUD, with its caption to the left.
    void show_attack_confirm(gfx::Vec2 point, bool heal, const std::string& caption, bool kill);
    void hide_attack_confirm();
    bool attack_confirm_open() const { return static_cast<bool>(attack_confirm_); }
    gfx::Widget* attack_confirm_widget() const { return attack_confirm_.get(); }
    // Covers the board and the hand until the player taking over presses CONTINUE.
    void show_pass_device(int player, std::function<void()> on_continue);
    gfx::Button* pass_device_button() const;

    // The chosen hand card: lifted and tinted warm; one that needs no target shows the PLAY
    // bar (PLAY and CANCEL), which hides END TURN while it shows.
    void set_selected_card(const CardPtr& card);
    const CardPtr& selected_card() const { return selected_card_; }
    bool play_bar_visible() const;
    gfx::Button* play_button() const { return play_; }
    gfx::Button* cancel_button() const { return cancel_; }

    // The card windows: cards shown from the top of a deck, and a player's used pile. The
    // revealed cards open once the card showcase now running has ended; with `close_after`
    // above 0 the window closes by itself that many seconds after it opened.
    void show_reveal(const std::vector<CardPtr>& cards, const std::string& title, double close_after = 0);
    bool reveal_pending() const { return !pending_reveals_.empty(); }
    void show_discard(int player);
    // The used pile's tap area of a row ("opp" 0, "me" 1).
    gfx::Widget* used_pile_button(int row) const;

    // Drawn cards still flying in: the viewer's (hidden in the hand until they land) and the
    // opponent's (missing from the fan until they land).
    bool arriving(const CardPtr& card) const;
    int own_arriving() const { return static_cast<int>(arriving_.size()); }
    int opp_arriving() const { return opp_arriving_; }

    std::string player_title(int player) const;
    int hand_views() const { return static_cast<int>(hand_.size()); }
    int opp_hand_views() const { return opp_shown_; }
    bool tooltip_open() const { return static_cast<bool>(tooltip_); }
    bool toast_open() const { return static_cast<bool>(toast_); }

    // The hand's views and cards, left to right (the first MAX_HAND_SLOTS of the hand).
    CardView* hand_view(int index) const;
    int hand_index(const CardPtr& card) const;
    bool dragging() const { return dragging_; }

    Signal<CardPtr> hand_card_tapped;
    // A hand card picked up and carried (canvas points); a carry the system took away ends
    // with hand_card_drag_cancelled instead of a release.
    Signal<CardPtr> hand_card_drag_started;
    Signal<CardPtr, gfx::Vec2> hand_card_drag_moved;
    Signal<CardPtr> hand_card_drag_cancelled;
    // A hand card let go after a drag, at a canvas point.
    Signal<CardPtr, gfx::Vec2> hand_card_drag_released;
    Signal<> camera_mode_pressed;
    Signal<> play_selected_pressed;
    Signal<> cancel_selection_pressed;
    Signal<> end_turn_pressed;
    Signal<> undo_pressed;
    Signal<> leave_confirmed;
    Signal<> attack_confirmed;

protected:
    void on_resized() override;

private:
    struct Row {
        gfx::Label* name = nullptr;
        gfx::Widget* pill = nullptr;
        gfx::Label* coins = nullptr;
        gfx::Label* overtime = nullptr;
        gfx::Widget* deck = nullptr;
        gfx::Widget* used = nullptr;
        int last_coins = -1;
    };
    void build();
    void build_top();
    void build_row(Row& row, bool top, float y);
    gfx::Widget* build_pile(gfx::Widget& parent, bool used, float right, float y);
    void refresh_rows();
    void refresh_row(Row& row, int player);
    void refresh_hand();
    void clear_hand();
    void refresh_opp_hand();
    void layout_hand();
    void coin_feedback(Row& row, int change);
    struct PendingReveal {
        std::vector<CardPtr> cards;
        std::string title;
        double close_after = 0;
    };
    void open_reveal(const PendingReveal& reveal);
    void build_play_bar();
    void add_used_pile_button(gfx::Widget& holder, int row);
    void start_flight(const CardPtr& card, double delay, bool own);
    void flight_arrived(const CardPtr& card, bool own);
    draw_flight::Pose flight_target(const CardPtr& card, bool own) const;
    void tint_hand();
    void run_showcase();
    void showcase_one(const CardPtr& card, int player, double duration);
    gfx::Widget& overlay() { return *overlay_; }
    double now() const;

    GameServices& services_;
    bool watch_;
    std::string info_;
    gfx::Label* timer_ = nullptr;
    gfx::Label* turn_ = nullptr;
    gfx::Label* round_ = nullptr;
    gfx::Label* info_label_ = nullptr;
    gfx::Button* camera_ = nullptr;
    gfx::Button* end_turn_ = nullptr;
    gfx::Button* undo_ = nullptr;
    gfx::Widget* hand_band_ = nullptr;
    gfx::Widget* opp_band_ = nullptr;
    gfx::Widget* overlay_ = nullptr;
    gfx::Widget* vignette_ = nullptr;
    std::array<Row, 2> rows_;  // "opp", "me"
    std::vector<CardView*> hand_;
    std::vector<CardPtr> hand_cards_;
    int opp_shown_ = 0;
    gfx::WidgetRef toast_, tooltip_, pass_device_, pass_button_, attack_confirm_;
    gfx::WidgetRef banner_;
    std::vector<std::pair<CardPtr, int>> showcase_queue_;
    bool showcase_running_ = false;
    double lock_until_ = -1;
    int last_second_ = -1;
    bool dragging_ = false;
    bool hand_covered_ = false;  // the hand-over cover is up: no hand views
    // Selection and the PLAY bar.
    CardPtr selected_card_;
    gfx::Widget* play_bar_ = nullptr;
    gfx::Button *play_ = nullptr, *cancel_ = nullptr;
    std::array<gfx::Widget*, 2> used_buttons_{};
    std::vector<PendingReveal> pending_reveals_;
    // Draw flights: the hands as last shown and what is still in the air.
    std::vector<CardPtr> last_hand_, arriving_;
    int opp_arriving_ = 0, last_opp_count_ = -1, last_viewer_ = -1;
    Connections connections_;
};

}  // namespace zatra
