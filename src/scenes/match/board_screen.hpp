#pragma once
// The `board` screen: the 3D board alone over the table background, for looking at it and
// for scripts. With --demo it shows a fixed set of pieces (the six classes for each player,
// in several skins, some hurt or buffed, with tools) and their twelve played cards. A row of
// buttons changes the view, the side and the arena; a tap shows what the board picks there.
#include "engine/gfx/label.hpp"
#include "engine/gfx/screen.hpp"
#include "engine/gfx/screen_registry.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/board_view_target.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

class GameServices;

struct BoardScreenOptions {
    int arena = 0;
    CamMode view = CamMode::NORMAL;
    int side = 1;
    bool demo = false;
    bool report = false;  // print the board's frame figures when the screen goes
};

// Reads --arena N, --view normal|board|cards, --side 1|2, --demo, --report; false with
// `error` for anything else.
bool parse_board_options(const std::vector<std::string>& args, BoardScreenOptions& out, std::string& error);
gfx::ScreenRegistry::Factory board_screen_factory(std::function<GameServices&()> services);
constexpr const char* BOARD_SCREEN_USAGE = "--arena N, --view normal|board|cards, --side 1|2, --demo, --report";

// Puts the demo's units on the match board and returns what the zone shows for them.
std::vector<Board3D::PlayedEntry> spawn_board_demo(GameServices& services, Board3D& board);

class BoardScreen : public gfx::Screen {
public:
    BoardScreen(GameServices& services, BoardScreenOptions options);
    ~BoardScreen() override;

    void build() override;
    void leave() override;
    std::string self_check() const override;

    Board3D& board() { return *board_; }
    double build_ms() const { return build_ms_; }
    const std::string& last_pick() const { return last_pick_; }

private:
    void on_frame(double dt);
    void draw_board(gfx::Renderer& r);
    bool on_pointer(const gfx::InputEvent& e, gfx::Vec2 px);
    std::string describe(const HitRecord& hit) const;
    void report() const;

    GameServices& services_;
    BoardScreenOptions options_;
    std::unique_ptr<Board3D> board_;
    BoardViewTarget board_view_;
    gfx::Label* pick_label_ = nullptr;
    std::string last_pick_;
    double build_ms_ = 0, construct_ms_ = 0;
    sigc::connection frame_;
    // Per drawn frame: own CPU of the board (update and draw), 3D draw calls.
    std::vector<double> board_ms_, total_ms_;
    std::vector<int> draw_calls_;
    std::size_t texture_bytes_ = 0, target_bytes_ = 0;
    double update_ms_ = 0;
};

}  // namespace zatra
