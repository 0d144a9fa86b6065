#pragma once
// The end of a match over the whole screen: the result, a near-miss line, the match's most
// valuable tactician, both players' statistics counting up, the rewards the match paid (from
// the rewards record the match announced) and the buttons that leave it.
#include "engine/gfx/widget.hpp"
#include "engine/json_util.hpp"
#include "engine/signal.hpp"

#include <string>

namespace zatra {

class GameServices;

class GameOverPanel : public gfx::Widget {
public:
    explicit GameOverPanel(GameServices& services);

    // Builds the screen from scratch for this result; `rewards` empty when nothing was paid.
    void show_result(int winner_id, const OrderedJson& rewards);

    // The viewer: the local player against the computer or online, 0 on one device.
    int viewer() const;
    // The near-miss line for this result, or empty.
    std::string near_miss_text(int winner_id) const;
    std::string player_name(int player) const;
    const std::string& title() const { return title_; }

    Signal<> play_again_pressed;
    Signal<> back_to_menu_pressed;
    // Shown when the match was kept as a replay.
    Signal<> watch_replay_pressed;

private:
    void add_watch_replay(gfx::Widget& column);
    GameServices& services_;
    std::string title_;
};

}  // namespace zatra
