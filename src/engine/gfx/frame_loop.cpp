/*
 * Drives a frame from input to presentation, keeping timing and GPU back-pressure in one place.
 * Each call to frame() works out a time step, pumps events, advances the scheduler and lays out
 * the widgets, then draws, or returns early when this frame is not due for drawing. A fence left
 * by the previous drawn frame is waited on just before the swap, and a new one is set just after.
 * Statistics gathered along the way are condensed by FrameStats::summary().
 */
#include "engine/gfx/frame_loop.hpp"

#include "engine/cpu_clock.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace zatra::gfx {

std::string FrameStats::summary() const {
    if (cpu_ms.empty()) return "no frames";
    // Takes a copy because it sorts. With 200 samples p = 0.95 picks index 190; p = 1.0 gives 200,
    // which the min brings back to 199, the maximum. An empty vector would wrap size() - 1, hence
    // the guards on own_ms below.
    auto pct = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
    };
    auto mean = [](const auto& v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    const int dcmax = draw_calls.empty() ? 0 : *std::max_element(draw_calls.begin(), draw_calls.end());
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "frames %zu, cpu ms mean %.3f p50 %.3f p95 %.3f max %.3f, own ms mean %.3f p50 %.3f p95 %.3f, "
                  "swap ms mean %.3f, draw calls mean %.1f max %d, quads mean %.0f, glyphs rasterized %d, "
                  "textures uploaded %d",
                  cpu_ms.size(), mean(cpu_ms), pct(cpu_ms, 0.5), pct(cpu_ms, 0.95), pct(cpu_ms, 1.0), mean(own_ms),
                  own_ms.empty() ? 0.0 : pct(own_ms, 0.5), own_ms.empty() ? 0.0 : pct(own_ms, 0.95), mean(swap_ms),
                  mean(draw_calls), dcmax, mean(quads), glyphs_rasterized, texture_uploads);
    return buf;
}

FrameLoop::FrameLoop(Window& w, UiRoot& ui, Scheduler& sched) : w_(w), ui_(ui), sched_(sched) {
    // Without this the first step would be measured from the counter's zero.
    last_ticks_ = SDL_GetPerformanceCounter();
}

FrameLoop::~FrameLoop() {
    // Deleting the fence needs the GL context, so the loop must go before the window.
    if (in_flight_) glDeleteSync(static_cast<GLsync>(in_flight_));
}

bool save_png(const Image& img, const std::filesystem::path& path) {
    if (img.empty()) return false;
    // The surface borrows the image's pixels, so img must outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(img.pixels.data()), img.width,
                                                        img.height, 32, img.width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!s) return false;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    const bool ok = IMG_SavePNG(s, path.string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

bool FrameLoop::frame() {
    const std::uint64_t freq = SDL_GetPerformanceFrequency();
    const std::uint64_t start = SDL_GetPerformanceCounter();
    const double cpu_start = thread_cpu_ms();
    double dt = static_cast<double>(start - last_ticks_) / freq;
    last_ticks_ = start;
    if (fixed_ > 0) dt = fixed_;
    // After a stall of 2 s, timers and tweens move on by 0.1 s only.
    dt = std::clamp(dt, 0.0, 0.1);

    const bool open = w_.pump(ui_);
    const DisplayMetrics m = w_.metrics();
    ui_.set_canvas_size(m.canvas);
    sched_.update(dt);
    if (before_draw) before_draw(dt);
    ui_.update();
    // The count rises on every call, drawn or not: with an interval of 3, calls 1 and 2 stop here
    // and call 3 draws.
    if (++frame_count_ % draw_interval_ != 0 && shot_.empty()) return open;

    GlRenderer& r = w_.renderer();
    r.begin_frame(w_.width_px(), w_.height_px(), w_.design_to_px(), w_.canvas_origin_px());
    r.clear(clear_);
    ui_.render(r);
    r.end_frame();
    const double cpu = thread_cpu_ms() - cpu_start;
    if (!shot_.empty()) {
        // Read before the swap, since the back buffer's contents are undefined afterwards. The
        // request is dropped even when saving fails.
        if (!save_png(r.read_pixels(), shot_)) shot_error_ = "cannot write " + shot_.string();
        shot_.clear();
    }
    // Taken before the fence wait, so swap_ms includes it.
    const std::uint64_t before_swap = SDL_GetPerformanceCounter();
    if (in_flight_) {
        // A second at most: a driver that never signals does not stop the game.
        glClientWaitSync(static_cast<GLsync>(in_flight_), GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
        glDeleteSync(static_cast<GLsync>(in_flight_));
    }
    w_.swap();
    in_flight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const std::uint64_t end = SDL_GetPerformanceCounter();
    if (record_stats) {
        stats.cpu_ms.push_back(cpu);
        stats.own_ms.push_back(std::max(0.0, cpu - r.stats().backend_ms));
        stats.swap_ms.push_back(static_cast<double>(end - before_swap) * 1000.0 / freq);
        stats.draw_calls.push_back(r.stats().draw_calls);
        stats.quads.push_back(r.stats().quads);
        stats.glyphs_rasterized += r.stats().glyphs_rasterized;
        stats.texture_uploads += r.stats().texture_uploads;
    }
    return open;
}

}  // namespace zatra::gfx
