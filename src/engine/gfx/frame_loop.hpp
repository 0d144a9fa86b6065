#pragma once
// One frame of the game: events, the scheduler (timers, tweens), layout, drawing and the
// buffer swap, with the CPU time and draw calls of each frame recorded. A fixed time step
// makes scripted runs and screenshots repeatable.
#include "engine/gfx/window.hpp"

#include <filesystem>
#include <functional>
#include <vector>

namespace zatra::gfx {

struct FrameStats {
    std::vector<double> cpu_ms;   // this thread's CPU time, events to the end of drawing, without the swap
    std::vector<double> own_ms;   // the same less the time in the GL driver
    std::vector<double> swap_ms;  // the swap (vsync wait, and for software GL the drawing)
    std::vector<int> draw_calls;
    std::vector<int> quads;
    int glyphs_rasterized = 0;  // over all frames: new glyphs and pictures explain slow frames
    int texture_uploads = 0;
    void clear() { *this = {}; }
    // "frames N, cpu ms mean/p50/p95/max, own ms mean/p50/p95, swap ms mean, draw calls
    // mean/max, quads mean, glyphs rasterized, textures uploaded"
    std::string summary() const;
};

class FrameLoop {
public:
    FrameLoop(Window& w, UiRoot& ui, Scheduler& sched);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // 0: real time (clamped to 0.1 s); otherwise every frame advances this much.
    void set_fixed_step(double seconds) { fixed_ = seconds; }
    void set_clear_color(Color c) { clear_ = c; }
    // Draws one frame in `n` (1: every frame); the others still run events, timers and
    // layout. Random-input runs use it: input and layout are what they try, and software
    // GL's drawing would cost most of their time. A requested screenshot is always drawn.
    void set_draw_interval(int n) { draw_interval_ = n < 1 ? 1 : n; }
    // Runs before drawing every frame (screens that poll something).
    std::function<void(double)> before_draw;

    // One frame; false when the window was closed.
    bool frame();
    // Saves the next drawn frame as PNG (before its swap).
    void request_screenshot(std::filesystem::path path) { shot_ = std::move(path); }
    bool screenshot_pending() const { return !shot_.empty(); }
    std::string last_screenshot_error() const { return shot_error_; }

    FrameStats stats;
    bool record_stats = false;

private:
    Window& w_;
    UiRoot& ui_;
    Scheduler& sched_;
    double fixed_ = 0;
    int draw_interval_ = 1;
    long frame_count_ = 0;
    std::uint64_t last_ticks_ = 0;
    Color clear_{0, 0, 0, 1};
    std::filesystem::path shot_;
    std::string shot_error_;
    // The previous frame's end on the GPU: a frame is presented only once the one before it
    // is drawn, so a driver that queues frames (software GL without vsync) never holds
    // several frames' drawing data at once.
    void* in_flight_ = nullptr;
};

bool save_png(const Image& img, const std::filesystem::path& path);

}  // namespace zatra::gfx
