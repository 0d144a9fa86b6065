#pragma once
// A small text script of input and checks, run one frame at a time against a widget tree:
//
//   # comment
//   wait 0.5                 advance the clock (frames of the loop's fixed step)
//   frames 3                 let this many frames pass
//   tap 540 1200             press and release at a canvas point
//   tap-text "Play"          tap the middle of the text widget showing this text
//   press 100 200 [touch]    move 120 220 [touch]    release 120 220 [touch]
//   drag 540 1500 540 700 [seconds]
//   pinch 540 960 200 400 [seconds]   two touches about a centre, from one spread to another
//   wheel 540 960 -3
//   type "hello"             key Backspace           (to the focused widget)
//   shot name                save the frame as name.png in the output folder
//   expect-text "Pressed 1"  expect-no-text "Oops"   (fail the run when not met)
//   wait-text "JOIN"         hold until the text is on screen (another device's answer)
//   quit
//
// Coordinates are canvas units (1080 wide). tap-text and expect-text (and expect-no-text)
// count a widget only where a person could tap it: shown, its centre inside the window and
// inside every clipping ancestor (a scroll area), and a tap there reaching it or one of its
// children rather than something on top of it. A tap-text that finds only unreachable
// widgets fails with the reason.
#include "engine/gfx/screen.hpp"
#include "engine/gfx/ui_root.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zatra::gfx {

class InputScript {
public:
    // Parses the script; false with `error` ("line N: ...") when a line is not understood.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::filesystem::path& file, std::string& error);
    // Steps that screens run themselves (tap-tile X Y...), known before parsing by their
    // name and number of numbers; `screen_step` runs them (none set: such a line fails).
    void allow_screen_step(const std::string& op, int min_nums, int max_nums);
    std::function<ScriptStep(const std::string& op, const std::vector<float>& nums, std::string& error)> screen_step;

    // Runs what is due this frame. `shot` receives the path of a screenshot to take.
    // Returns false when the script has ended (or failed).
    bool step(UiRoot& ui, double dt, const std::filesystem::path& out_dir, std::filesystem::path& shot);
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    bool finished() const { return pc_ >= cmds_.size(); }

    // The visible text widget (label, rich text, button) whose text contains `text`.
    static Widget* find_text(Widget& root, const std::string& text, bool exact = false);
    // Why a tap could not reach `w` now, or empty when it could.
    static std::string unreachable_reason(UiRoot& ui, const Widget& w);
    // The text widget showing `text` (exactly, or else containing it) that a tap could
    // reach; null with `why` telling what keeps the first one found out of reach.
    static Widget* find_reachable_text(UiRoot& ui, const std::string& text, std::string& why);

private:
    struct Cmd {
        int line = 0;
        std::string op;
        std::vector<float> nums;
        std::string text;
    };
    std::vector<Cmd> cmds_;
    std::map<std::string, std::pair<int, int>> screen_ops_;
    std::size_t pc_ = 0;
    double wait_left_ = 0;
    double text_waited_ = 0;
    int frames_left_ = 0;
    // An interpolated gesture in progress.
    double gesture_t_ = -1, gesture_len_ = 0;
    std::string failure_;
};

}  // namespace zatra::gfx
