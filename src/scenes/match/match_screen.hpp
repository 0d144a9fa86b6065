#pragma once
// The `match` screen: the 3D board in a view between the HUD's bands, the HUD over it, and
// the match itself, started when the screen opens. With --watch both players are the
// computer and the screen only shows; otherwise the viewer plays by touch: tap a piece to
// choose it, a tile to move there, an enemy to queue an attack (confirmed by a second tap
// or the bubble), drag or tap a hand card to play it, the plaque or END TURN to end the turn.
#include "engine/gfx/screen.hpp"
#include "engine/gfx/screen_registry.hpp"
#include "engine/json_util.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/board_view_target.hpp"
#include "scenes/match/match_online.hpp"
#include "scenes/match/match_zoom.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class MatchHud;
class MatchEventsView;
class GameOverPanel;
class HardAI;
struct MatchStart;
struct AttackPreview;

struct MatchScreenOptions {
    bool watch = false;
    bool vs_ai = true;    // false: two players on one device
    bool hard = false;    // the computer's level (only one level plays yet)
    long long seed = -1;  // below 0: a random match
    double speed = 1.0;   // animation speed, 0.25 to 8
    bool report = false;  // print the screen's own frame figures when it goes
    // Decks as card ids, drawn in this order (scripted tests): the viewer's and the rival's.
    std::vector<std::string> deck, rival_deck;
    MatchOnlineOptions online;
};

// Reads --watch, --vs ai|local, --seed S, --ai normal|hard, --speed X, --report and the
// online options; false with `error` for anything else.
bool parse_match_options(const std::vector<std::string>& args, MatchScreenOptions& out, std::string& error);
// --deck ID,ID,... at args[i]: moves i past its value; false with `error` for an unknown id.
bool parse_deck_option(const std::vector<std::string>& args, std::size_t& i, std::vector<std::string>& out,
                       std::string& error);
gfx::ScreenRegistry::Factory match_screen_factory(std::function<GameServices&()> services);
constexpr const char* MATCH_SCREEN_USAGE = "--watch, --vs ai|local, --seed S, --ai normal|hard, --speed X (0.25-8), "
                                           "--report, --deck IDS, --rival-deck IDS, --online, --host NAME, "
                                           "--join IP[:PORT], --relay ADDR[:PORT]";

// The screen's script steps and their number of numbers (tap-tile X Y, drag-card N X Y,
// tap-card N, tap-unit X Y, tap-plaque, play-turn), for InputScript::allow_screen_step.
struct ScreenStepForm {
    const char* op;
    int min_nums, max_nums;
};
std::vector<ScreenStepForm> match_script_steps();
std::vector<ScreenStepForm> control_script_steps();

class MatchScreen : public gfx::Screen {
public:
    MatchScreen(GameServices& services, MatchScreenOptions options);
    ~MatchScreen() override;

    void build() override;
    void leave() override;
    std::string self_check() const override;
    gfx::ScriptStep script_step(const std::string& op, const std::vector<float>& nums, std::string& error) override;

    Board3D& board() { return *board_; }
    MatchEventsView& events() { return *events_; }
    MatchHud* hud() const { return hud_; }
    GameOverPanel* game_over_panel() const { return game_over_; }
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
    bool handing_over() const { return handing_over_; }
    bool attack_pending() const { return pending_attack_.has_value(); }
    // The first END TURN of this turn only warned of an attack still to make.
    bool attack_warned() const { return attack_warned_; }
    // The other device, online; offline its actions are plain rule calls.
    MatchOnline& online() { return *online_; }

    // Canvas points of board things as the camera shows them now (none when out of view).
    std::optional<gfx::Vec2> tile_point(Tile tile) const;
    std::optional<gfx::Vec2> unit_point(const Unit& unit) const;
    std::optional<gfx::Vec2> plaque_point() const;

private:
    // One turn played by play-turn: where its plan stands.
    struct Autoplay {
        int match = 0, round = 0, player = 0;
        int phase = 0;
        std::vector<CardPtr> tried;    // cards already tried this turn
        std::vector<int> tried_units;  // units whose attack was tried
        UnitPtr attacker;
        bool ended = false, end_retapped = false, owed_move_made = false;
        int settle_frames = 0;
        int answer_frames = 0, ended_frames = 0, end_retries = 0;
    };
    gfx::ScriptStep play_turn_step(std::string& error);
    gfx::ScriptStep play_turn_wait(const char* why);
    void queue_cheapest_move(int player);
    std::function<std::optional<gfx::Vec2>()> unit_finder(int uid) const;
    bool plan_next(Autoplay& a);
    void queue_tap(std::function<std::optional<gfx::Vec2>()> where, bool optional = false);
    void queue_drag(int card_index, std::function<std::optional<gfx::Vec2>()> to);
    bool run_queued(std::string& error);
    std::optional<gfx::Vec2> view_px_to_canvas(gfx3d::Vec2 px) const;
    void start_match();
    void apply_deck_options(MatchStart& start) const;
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
    void hand_over(int player);
    void close_attack_confirm();
    void sync_play_bar();
    void play_selected();
    void cancel_selected_card();
    void show_turn_hint();
    void confirm_attack();
    std::string camera_label() const;
    void report() const;
    // Board input, the end-turn warning, the hard computer (match_controls.cpp).
    gfx3d::Vec2 canvas_to_view_px(gfx::Vec2 canvas) const;
    bool apply_zoom(ZoomStep step, gfx3d::Vec2 view_px);
    void board_long_press(int serial);
    void show_played_card_detail(const CardPtr& card);
    bool end_turn_held();
    // The selected unit is the viewer's Healer and `ally` another of the viewer's units: a tap
    // on it asks for a heal rather than choosing it.
    bool heals(const UnitPtr& ally) const;
    HitRecord resolve_pick(const HitRecord& hit) const;
    void refuse_locked_play();
    // The hint line for a chosen card: its name and where it goes.
    std::string card_hint(const CardPtr& card) const;
    std::string attack_caption(const AttackPreview& p, bool boulder) const;
    void attack_queued_result(const std::string& error);
    void cancel_attack();
    // An attack still being confirmed goes, with the cancel sound (a turn start).
    void drop_pending_attack();
    // A hand card carried over the board: its targets lit and the tile under the finger.
    void drag_card_started(const CardPtr& card);
    void drag_card_moved(gfx::Vec2 canvas);
    void drag_card_ended();
    void restore_hint();
    // A tap while an attack waits for confirmation: on its target (piece or played card) it
    // confirms, anywhere else it cancels.
    void tap_pending_attack(const HitRecord& hit);
    void tap_played_card(const CardPtr& card);
    // The hint line: a chosen unit's figures, or what is left of the turn.
    std::string unit_hint(const Unit& unit) const;
    std::string turn_hint() const;
    void update_info();
    void ask_wall_attack(Tile tile);
    void tap_pending_wall(const HitRecord& hit);
    void confirm_wall_attack();
    std::optional<gfx::Vec2> zone_point() const;
    std::optional<gfx::Vec2> played_point(int index, int player = 0) const;
    // mark-state, expect-state, tap-confirm, wheel-zone N, pinch-zone FROM TO, press-played N,
    // release-played N, tap-played N [2]; none for a step that is not one of these.
    std::optional<gfx::ScriptStep> control_step(const std::string& op, const std::vector<float>& nums,
                                                std::string& error);
    void attach_hard_ai(std::uint64_t seed);
    void drop_hard_ai();
    std::array<std::optional<gfx::Color>, Board3D::W * Board3D::H> lit_tiles() const;
    void highlight_probe_start();
    void highlight_probe_frame();
    void report_controls() const;
    // Online (match_online.cpp): the link's events, the seat this device plays, the start.
    void setup_online();
    void take_online_seat();
    void start_online_match();
    void resync_views();
    void show_pending_labels(bool pending);
    void show_intro();
    // The versus intro still covers the screen (online the match runs beneath it).
    bool intro_up() const;

    GameServices& services_;
    MatchScreenOptions options_;
    std::unique_ptr<Board3D> board_;
    std::unique_ptr<MatchEventsView> events_;
    BoardViewTarget board_view_;
    gfx::Widget* view_ = nullptr;
    MatchHud* hud_ = nullptr;
    int viewer_ = 1;
    bool started_ = false, intro_shown_ = false, over_ = false, handing_over_ = false;
    int winner_ = 0;
    UnitPtr selected_;
    CardPtr selected_card_;
    std::optional<std::pair<int, int>> pending_attack_;  // attacker uid, target uid awaiting a second tap
    std::optional<Tile> pending_wall_;                   // the Boulder of a pending attack (target uid -1)
    ScopedTimer start_timer_, end_timer_;
    GameOverPanel* game_over_ = nullptr;
    OrderedJson rewards_ = OrderedJson::object();
    // Input the script performs, one step a frame (a tap, a touch going down, moving, up).
    std::vector<std::function<bool(std::string&)>> input_queue_;
    std::unique_ptr<Autoplay> autoplay_;
    const char* play_wait_why_ = nullptr;
    std::string last_refusal_;  // what the screen last said no to, for a script that stalls
    int play_wait_frames_ = 0;
    std::unique_ptr<MatchOnline> online_;
    sigc::connection frame_;
    Connections connections_;
    // Figures: own CPU of each drawn frame, 3D draw calls.
    double frame_own_ms_ = 0;
    std::vector<double> own_ms_;
    std::vector<int> draw_calls_;
    // Board input: the fingers down, the press that may become a tap or a long press.
    PinchTracker pinch_;
    int press_serial_ = 0, press_touch_ = -1;
    gfx::Vec2 press_canvas_{0, 0};
    gfx3d::Vec2 press_px_{0, 0};
    ScopedTimer long_press_timer_;
    CardPtr long_press_card_;  // the played card whose detail a long press opened
    CardPtr dragged_card_;     // a hand card being carried, and the tile under it
    std::optional<Tile> hover_tile_;
    bool attack_warned_ = false;
    std::string state_mark_;  // the match's checksum at the script's mark-state
    std::unique_ptr<HardAI> hard_ai_;
    // Drawn frames from a tap on the board to the first highlight change it made.
    std::array<std::optional<gfx::Color>, Board3D::W * Board3D::H> probe_before_{};
    bool probing_ = false;
    int probe_draws_ = 0;
    std::vector<int> tap_frames_;
};

}  // namespace zatra
