#pragma once
// The first screen of the program: the game's icon and title, a progress bar and rotating
// tips, while the pictures the menus and the match need are read a few at a time each
// frame (the frame goes on drawing between them). It never ends before MIN_TIME, so the
// title and a tip are always seen, and then fades into the main menu.
#include "engine/gfx/screen.hpp"
#include "engine/gfx/widgets.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

class GameServices;

class LoadingScreen : public gfx::Screen {
public:
    static constexpr double MIN_TIME = 2.2;
    static constexpr double TIP_TIME = 2.6;
    static constexpr double FADE_IN = 0.4;
    static constexpr double FADE_OUT = 0.35;
    static constexpr double TIP_FADE = 0.35;
    static constexpr double MAX_SPEED = 1.6;  // of the bar, per second
    // Work per frame: reading stops for the frame once this much time went by.
    static constexpr double FRAME_BUDGET_MS = 8.0;
    static constexpr int TIPS = 9;
    static constexpr int ICON_SIZE = 260;  // design units

    // `next` makes the screen shown at the end (the main menu when empty).
    explicit LoadingScreen(GameServices& services, std::function<std::unique_ptr<gfx::Screen>()> next = {});
    ~LoadingScreen() override;

    void build() override;
    gfx::BackAction on_back() override { return gfx::BackAction::IGNORED; }

    // The resource paths, in loading order (those that exist and only once).
    static std::vector<std::string> resource_list(GameServices& services);
    // One more path to load (tests: a missing picture); before the work reaches the end.
    void add_resource(std::string path) { resources_.emplace_back(std::move(path)); }
    // The shortest showing (MIN_TIME unless a test holds the screen longer).
    void set_min_time(double seconds) { min_time_ = seconds; }
    static const char* tip(bool english, int index);

    double real_progress() const;
    double shown_progress() const { return shown_; }
    double elapsed() const { return elapsed_; }
    int loaded() const { return loaded_; }
    int failed() const { return failed_; }
    int total() const { return static_cast<int>(resources_.size()); }
    bool leaving() const { return leaving_; }
    int tip_index() const { return tip_; }
    // Milliseconds of loading work done so far (the time spent reading, not waiting).
    double work_ms() const { return work_ms_; }

private:
    struct Resource {
        explicit Resource(std::string p) : path(std::move(p)) {}
        std::string path;
        enum class State { WAITING, LOADED, FAILED } state = State::WAITING;
        std::shared_ptr<void> value;
    };
    void step(double dt);
    void load_some();
    void show_tip(bool fade);
    void leave_now();

    GameServices& services_;
    std::function<std::unique_ptr<gfx::Screen>()> next_;
    std::vector<Resource> resources_;
    std::size_t next_index_ = 0;
    int loaded_ = 0, failed_ = 0;
    double elapsed_ = 0, shown_ = 0, tip_clock_ = 0, work_ms_ = 0;
    double min_time_ = MIN_TIME;
    int tip_ = 0;
    bool leaving_ = false;
    gfx::ProgressBar* bar_ = nullptr;
    gfx::Label* percent_ = nullptr;
    gfx::Label* tip_label_ = nullptr;
    gfx::Widget* icon_ = nullptr;
    gfx::ColorRect* curtain_ = nullptr;
    ScopedConnection frame_;
};

}  // namespace zatra
