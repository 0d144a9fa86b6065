#pragma once
// The game's window: SDL2 with a GL 3.3 core context (GLES 3.0 where that is what the
// platform offers), vsync, high-DPI drawable sizes, the safe area, and the translation of
// SDL's touch, mouse, wheel, key and text events into the widget tree's input calls.
// Real touches and the desktop mouse are one pointer kind: touches keep their finger
// order as touch indices, the mouse is touch 0, and SDL's synthetic copies are dropped.
#include "engine/gfx/gl_renderer.hpp"
#include "engine/gfx/ui_root.hpp"
#include "engine/signal.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace zatra::gfx {

struct WindowOptions {
    int width = 540, height = 960;  // in screen points
    std::string title = "Zatra";
    bool vsync = true;
    bool hidden = false;
    bool fullscreen = false;     // the desktop's size, as on a phone
    bool gles_only = false;      // skip desktop GL and ask for OpenGL ES 3.0, as on a phone
    std::filesystem::path icon;  // a PNG for the window's icon (none when empty or unreadable)
    // Presents a black frame as soon as the GL context exists, before the drawing programs
    // are built (a first screen that fades in from black).
    bool first_frame_black = false;
};

class Window final : public TextInputHost {
public:
    // nullptr with `error` set when no window or GL context can be made.
    static std::unique_ptr<Window> open(const WindowOptions& opts, std::string& error);
    ~Window() override;

    SDL_Window* sdl() const { return window_; }
    // When the black first frame went out (WindowOptions::first_frame_black), if it did.
    std::optional<std::chrono::steady_clock::time_point> first_presented() const { return first_presented_; }
    GlRenderer& renderer() { return *renderer_; }
    bool gles() const { return gles_; }
    std::string gl_description() const;
    int width_px() const;
    int height_px() const;
    // Canvas units to drawable pixels for a canvas of this window's aspect.
    float design_to_px() const;
    // Where the canvas's top-left corner lies in drawable pixels: a window wider than the
    // canvas's aspect shows it centred between two side bands.
    Vec2 canvas_origin_px() const;
    DisplayMetrics metrics() const;
    void set_window_size(int w, int h);

    // Reads every pending event into the tree; false once the window is asked to close.
    bool pump(UiRoot& ui);
    // Handles one event (also used by tests that synthesise SDL events).
    void handle(const SDL_Event& ev, UiRoot& ui);
    void swap();
    bool quit_requested() const { return quit_; }

    // The application came back to the foreground (a phone app resumed, or the desktop
    // window got the focus back after losing it).
    Signal<> returned_to_foreground;

    // TextInputHost
    void start_text_input(const Rect& canvas_rect) override;
    void stop_text_input() override;
    std::string clipboard() override;
    void set_clipboard(const std::string& text) override;

private:
    Window() = default;
    std::optional<std::chrono::steady_clock::time_point> first_presented_;
    Vec2 to_canvas_from_points(float x, float y) const;
    int touch_index(long long finger);
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    bool gles_ = false;
    bool quit_ = false;
    bool mouse_down_ = false;
    bool lost_focus_ = false;
    std::unique_ptr<GlRenderer> renderer_;
    std::map<long long, int> fingers_;
};

}  // namespace zatra::gfx
