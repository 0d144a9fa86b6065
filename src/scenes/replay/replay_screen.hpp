#pragma once
// The `replay` screen: a kept match played again on the board, through the rule operations,
// so every event animates as it did in the match. A bar of controls plays and pauses, steps
// one action, changes the speed (x1, x2, x4) and switches the player whose hidden
// information (hand, mines) is shown. The file is checked whole before anything is shown:
// a damaged one, one of another version or one that does not agree with the rules gets a
// message instead, never half a match.
#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/screen.hpp"
#include "engine/gfx/screen_registry.hpp"
#include "rules/replay.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/board_view_target.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class MatchHud;
class MatchEventsView;

struct ReplayScreenOptions {
    std::filesystem::path file;
    int viewer = 0;  // 1 or 2; 0: the player whose device kept the replay
    int speed = 1;   // 1, 2 or 4
    bool paused = false;
};

// Reads --replay FILE (needed), --viewer 1|2, --speed 1|2|4, --paused; false with `error`
// for anything else.
bool parse_replay_options(const std::vector<std::string>& args, ReplayScreenOptions& out, std::string& error);
gfx::ScreenRegistry::Factory replay_screen_factory(std::function<GameServices&()> services);
constexpr const char* REPLAY_SCREEN_USAGE = "--replay FILE, --viewer 1|2, --speed 1|2|4, --paused";

class ReplayScreen : public gfx::Screen {
public:
    static constexpr float BAR_H = 200;
    // Seconds between two actions at x1 (the match's own pauses come on top).
    static constexpr double ACTION_PAUSE = 0.9;
    // From the match's start to its first action (the intro plays meanwhile).
    static constexpr double START_DELAY = 1.6;
    static constexpr double INTRO_TIME = 2.0;

    ReplayScreen(GameServices& services, ReplayScreenOptions options);
    ~ReplayScreen() override;

    void build() override;
    std::string self_check() const override;

    // ---- what the screen shows
    // The file was refused: the message on screen (empty when it plays).
    bool refused() const { return !refusal_.empty(); }
    const std::string& refusal() const { return refusal_; }
    bool started() const { return runner_ && started_; }
    bool playing() const { return playing_; }
    int speed() const { return speed_; }
    int viewer() const { return viewer_; }
    std::size_t position() const;  // actions played
    std::size_t total() const { return replay_ ? replay_->actions.size() : 0; }
    // Every action played and settled, and the result compared.
    bool ended() const { return ended_; }
    // Every checksum compared so far agreed with the file's (and, once ended, the result).
    bool agreed() const { return agreed_; }
    std::optional<std::size_t> first_difference() const { return first_difference_; }
    const std::string& final_checksum() const { return final_checksum_; }
    int winner() const { return winner_; }
    std::string status_text() const;

    Board3D* board() { return board_.get(); }
    MatchHud* hud() const { return hud_; }

    // ---- the controls (the bar's buttons call them)
    void toggle_play();
    void step_once();
    void cycle_speed();
    void switch_viewer();

private:
    void load();
    void start();
    void on_frame(double dt);
    void advance();
    void settle_check();
    void finish();
    void fail_at(std::size_t index);
    void refresh_bar();
    void build_bar();
    void build_refusal();
    bool on_pointer(const gfx::InputEvent& e, gfx::Vec2 px);
    void apply_viewer();
    void leave_to_menu();
    std::string player_name(int player) const;

    GameServices& services_;
    ReplayScreenOptions options_;
    std::optional<Replay> replay_;
    std::string refusal_;
    std::unique_ptr<ReplayRunner> runner_;
    std::unique_ptr<Board3D> board_;
    std::unique_ptr<MatchEventsView> events_;
    BoardViewTarget board_view_;
    MatchHud* hud_ = nullptr;
    gfx::Label* status_ = nullptr;
    gfx::Label* check_ = nullptr;
    gfx::Button* play_ = nullptr;
    gfx::Button* speed_button_ = nullptr;
    gfx::Button* viewer_button_ = nullptr;
    int viewer_ = 1;
    int speed_ = 1;
    bool playing_ = true;
    bool started_ = false, intro_shown_ = false, ended_ = false, agreed_ = true;
    bool step_wanted_ = false;
    std::optional<std::size_t> pending_check_;  // the action whose checksum waits for it to settle
    std::optional<std::size_t> first_difference_;
    double wait_ = 0;
    int winner_ = 0;
    std::string final_checksum_;
    int frames_ = 0;
    double intro_end_ = 0;
    sigc::connection frame_;
    Connections connections_;
};

// Opens the replay screen on a kept match (the end screen's "watch replay").
void open_replay_screen(gfx::ScreenNavigator& navigator, GameServices& services, const std::filesystem::path& file);

}  // namespace zatra
