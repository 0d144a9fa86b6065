#pragma once
// The `match` screen: the 3D board in a view between the HUD's bands, the HUD over it, and
// the match itself, started when the screen opens. With --watch both players are the
// computer and the screen only shows; otherwise the viewer plays by touch: tap a piece to
// choose it, a tile to move there, an enemy to queue an attack (confirmed by a second tap
// or the bubble), drag or tap a hand card to play it, the plaque or END TURN to end the turn.
#include "engine/gfx/screen.hpp"
#include "engine/gfx/screen_registry.hpp"
#include "scenes/match/board3d.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class MatchHud;
class MatchEventsView;

struct MatchScreenOptions {
    bool watch = false;
    bool vs_ai = true;    // false: two players on one device
    bool hard = false;    // the computer's level (only one level plays yet)
    long long seed = -1;  // below 0: a random match
    double speed = 1.0;   // animation speed, 0.25 to 8
    bool report = false;  // print the screen's own frame figures when it goes
};

// Reads --watch, --vs ai|local, --seed S, --ai normal|hard, --speed X, --report; false with
// `error` for anything else.
bool parse_match_options(const std::vector<std::string>& args, MatchScreenOptions& out, std::string& error);
gfx::ScreenRegistry::Factory match_screen_factory(std::function<GameServices&()> services);
constexpr const char* MATCH_SCREEN_USAGE =
    "--watch, --vs ai|local, --seed S, --ai normal|hard, --speed X (0.25-8), --report";

class MatchScreen : public gfx::Screen {
public:
    MatchScreen(GameServices& services, MatchScreenOptions options);
    ~MatchScreen() override;

    void build() override;
    void leave() override;
    std::string self_check() const override;

    Board3D& board() { return *board_; }
    MatchEventsView& events() { return *events_; }
    MatchHud* hud() const { return hud_; }
    bool started() const { return started_; }
    const MatchScreenOptions& options() const { return options_; }
    // The player whose side the screen shows.
    int viewer() const { return viewer_; }
    // Own CPU per drawn frame (update, HUD refreshes, the board's draw list), milliseconds.
    const std::vector<double>& own_ms() const { return own_ms_; }

    // ---- the viewer's actions, as the input handling makes them (tests call them too)
    void tap_board(gfx3d::Vec2 view_px);
    void play_card(const CardPtr& card, std::optional<gfx3d::Vec2> view_px);
    void end_turn();
    void undo();
    const UnitPtr& selected() const { return selected_; }

private:
    void start_match();
    void on_frame(double dt);
    void draw_board(gfx::Renderer& r);
    bool on_pointer(const gfx::InputEvent& e, gfx::Vec2 px);
    void on_turn_started(int player);
    void on_game_over(int winner);
    void on_card_played(int player, const CardPtr& card);
    void update_controls();
    void update_highlights();
    void select(const UnitPtr& unit);
    void refuse(const std::string& message);
    bool viewer_can_act() const;
    void leave_match();
    std::string camera_label() const;
    void report() const;

    GameServices& services_;
    MatchScreenOptions options_;
    std::unique_ptr<Board3D> board_;
    std::unique_ptr<MatchEventsView> events_;
    std::unique_ptr<gfx::RenderTarget> target_;
    gfx::Widget* view_ = nullptr;
    MatchHud* hud_ = nullptr;
    int viewer_ = 1;
    bool started_ = false, intro_shown_ = false, over_ = false;
    int winner_ = 0;
    UnitPtr selected_;
    CardPtr selected_card_;
    std::optional<std::pair<int, int>> pending_attack_;  // attacker uid, target uid awaiting a second tap
    ScopedTimer start_timer_;
    sigc::connection frame_;
    Connections connections_;
    // Figures: own CPU of each drawn frame, 3D draw calls.
    double frame_own_ms_ = 0;
    std::vector<double> own_ms_;
    std::vector<int> draw_calls_;
};

}  // namespace zatra
