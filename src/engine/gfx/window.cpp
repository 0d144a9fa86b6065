/*
 * Opens an SDL window with a GL context and renderer, and turns SDL events into UiRoot calls.
 * Positions pass through three spaces: window points (mouse), drawable pixels (GL) and canvas
 * units (widgets); design_to_px() and canvas_origin_px() link the last two. open() must succeed
 * before anything else is used, then pump() drains the events and swap() presents what was drawn.
 * The pressed mouse button, the finger indices and the lost-focus mark persist between events so
 * that each press, move and release reaches the UI consistently.
 */
#include "engine/gfx/window.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>

namespace zatra::gfx {

// Returns null with a reason in `error` on failure. Once the Window object exists, an early return
// runs its destructor, which releases whatever has been created so far.
std::unique_ptr<Window> Window::open(const WindowOptions& opts, std::string& error) {
    // Touch and mouse must not imitate each other, or one finger press would reach the UI twice.
    // The hints are set before the video subsystem starts.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");
    // The phone's back button arrives as SDLK_AC_BACK for the screen navigator instead of
    // closing the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video does not start: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (opts.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                         (opts.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    struct Attempt {
        int profile, major, minor;
        bool gles;
    };
    // Desktop GL 3.3 core is tried first, then GL ES 3.0; `gles_only` skips the first. SDL uses
    // the GL attributes when it creates the window, so every attempt sets them beforehand and
    // makes a new window.
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}};
    for (const auto& a : attempts) {
        if (opts.gles_only && !a.gles) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        w->window_ = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                                      opts.height, flags);
        if (!w->window_) {
            error = std::string("no window: ") + SDL_GetError();
            continue;
        }
        w->gl_ = SDL_GL_CreateContext(w->window_);
        if (w->gl_) {
            w->gles_ = a.gles;
            break;
        }
        error = std::string("no GL context: ") + SDL_GetError();
        SDL_DestroyWindow(w->window_);
        // Cleared so that neither the destructor nor a failed next attempt leaves a destroyed
        // window in use.
        w->window_ = nullptr;
    }
    if (!w->gl_) return nullptr;
    // The icon is optional: a missing or undecodable file is passed over without an error. SDL
    // copies the pixels, so the surface can be freed at once.
    if (!opts.icon.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(opts.icon, ec)) {
            if (SDL_Surface* icon = IMG_Load(opts.icon.string().c_str())) {
                SDL_SetWindowIcon(w->window_, icon);
                SDL_FreeSurface(icon);
            }
        }
    }
    SDL_GL_MakeCurrent(w->window_, w->gl_);
    // -1 asks for adaptive sync, which lets a late frame swap immediately. Where the driver
    // refuses it, plain vsync is used.
    if (opts.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!opts.vsync) SDL_GL_SetSwapInterval(0);
    // This frame is presented before the renderer is built, so the window is already black while
    // the drawing program compiles.
    if (opts.first_frame_black) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w->window_);
        w->first_presented_ = std::chrono::steady_clock::now();
    }
    w->renderer_ = std::make_unique<GlRenderer>(w->gles_);
    if (!w->renderer_->ok()) {
        error = "the drawing program does not build on this GL";
        return nullptr;
    }
    // The first attempt may have left a message even though the second one succeeded.
    error.clear();
    return w;
}

// The order matters: the renderer goes while its GL context still exists, and the context goes
// before its window.
Window::~Window() {
    renderer_.reset();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// glGetString can return null, for example with no current context, and a std::string must not be
// built from null.
std::string Window::gl_description() const {
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(v ? v : "?") + " on " + (r ? r : "?");
}

int Window::width_px() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}
int Window::height_px() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

// Pixels per canvas unit. If the canvas is 1080x1920 in a 1920x1080 pixel window, the candidates
// are 1.78 and 0.5625; the smaller one keeps the whole canvas visible.
float Window::design_to_px() const {
    const Vec2 canvas = UiRoot::canvas_for_window(width_px(), height_px());
    // The canvas fills the width; when the window is wider than 9:16 the canvas keeps
    // 1920 of height and fits the height instead.
    return std::min(width_px() / canvas.x, height_px() / canvas.y);
}

// Centres the canvas by halving the unused pixels. In a 1920x1080 window at scale 0.5625, a 1080
// wide canvas covers 607.5 pixels, which leaves 1312.5 and puts the left edge at 656 after
// flooring to a whole pixel.
Vec2 Window::canvas_origin_px() const {
    const Vec2 canvas = UiRoot::canvas_for_window(width_px(), height_px());
    const float k = design_to_px();
    return glm::floor(Vec2(std::max(0.f, width_px() - canvas.x * k), std::max(0.f, height_px() - canvas.y * k)) * 0.5f);
}

DisplayMetrics Window::metrics() const {
    DisplayMetrics m;
    m.window_w_px = width_px();
    m.window_h_px = height_px();
    m.canvas = UiRoot::canvas_for_window(m.window_w_px, m.window_h_px);
    // SDL 2 has no safe-area call; where the window covers the whole display (phones, or
    // full screen) the display's usable bounds leave out the status bar and the notch.
    // A desktop window has none.
#if defined(__ANDROID__) || defined(__IPHONEOS__)
    const bool whole_display = true;
#else
    // SDL's desktop fullscreen flag contains the plain fullscreen bit, so this test matches both
    // modes.
    const bool whole_display = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
#endif
    int pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &pw, &ph);
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect usable{}, full{};
    if (whole_display && display >= 0 && pw > 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 &&
        SDL_GetDisplayBounds(display, &full) == 0) {
        // Display bounds are in points, so the insets are scaled to pixels. With a display 800
        // points high, a usable area from 24 to 752 and a factor of 3, the top inset is 72 pixels
        // and the bottom one 144. Only top and bottom are cut; the width stays whole. If a query
        // fails, `safe_area_px` keeps its initial value.
        const float k = static_cast<float>(m.window_w_px) / pw;
        const float top = static_cast<float>(std::max(0, usable.y - full.y)) * k;
        const float bottom = static_cast<float>(std::max(0, (full.y + full.h) - (usable.y + usable.h))) * k;
        m.safe_area_px = {{0, top}, {static_cast<float>(m.window_w_px), std::max(0.f, m.window_h_px - top - bottom)}};
    }
    return m;
}

void Window::set_window_size(int w, int h) { SDL_SetWindowSize(window_, w, h); }

// Points are scaled to pixels, shifted by the canvas origin and divided by the canvas scale. On a
// window 400 points and 800 pixels wide, x = 200 becomes pixel 400 before the shift.
Vec2 Window::to_canvas_from_points(float x, float y) const {
    int pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &pw, &ph);
    const float px_per_point = pw > 0 ? static_cast<float>(width_px()) / pw : 1.f;
    return (Vec2(x, y) * px_per_point - canvas_origin_px()) / design_to_px();
}

// A finger keeps its index from first sight until its release erases the entry, so the UI can
// follow it by a small number instead of SDL's id.
int Window::touch_index(long long finger) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    // The lowest index that no other finger holds; the mouse uses 0 as well, and a phone
    // never sends both.
    int idx = 0;
    // Each round tests one candidate against every held index. With 0 and 2 held, 0 is taken and 1
    // is free, so the new finger gets 1.
    for (bool taken = true; taken; ++idx) {
        taken = false;
        for (auto& [f, i] : fingers_) taken |= i == idx;
        if (!taken) break;
    }
    fingers_[finger] = idx;
    return idx;
}

// Empties the whole queue, even after a quit event, and returns false once quitting has been
// requested.
bool Window::pump(UiRoot& ui) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev, ui);
    return !quit_;
}

void Window::handle(const SDL_Event& ev, UiRoot& ui) {
    const Vec2 canvas_px{static_cast<float>(width_px()), static_cast<float>(height_px())};
    switch (ev.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING: quit_ = true; break;
        // Releases may not arrive while the app is in the background, so touches in progress are
        // cancelled here.
        case SDL_APP_WILLENTERBACKGROUND: ui.cancel_touches(); break;
        case SDL_APP_DIDENTERFOREGROUND: returned_to_foreground.emit(); break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                quit_ = true;
            else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                lost_focus_ = true;
            else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && lost_focus_) {
                // Only a gain that follows a loss counts as a return, so the first focus after
                // opening emits nothing.
                lost_focus_ = false;
                returned_to_foreground.emit();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            mouse_down_ = true;
            ui.touch_down(0, to_canvas_from_points(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            // A release without a recorded press is dropped, so the UI gets no touch_up that lacks
            // its touch_down.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
            mouse_down_ = false;
            ui.touch_up(0, to_canvas_from_points(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
            break;
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            const Vec2 p = to_canvas_from_points(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            if (mouse_down_)
                ui.touch_move(0, p);
            else
                ui.hover(p);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
            int mx = 0, my = 0;
            // The position is queried separately, in window points like the other mouse events.
            SDL_GetMouseState(&mx, &my);
            const Vec2 p = to_canvas_from_points(static_cast<float>(mx), static_cast<float>(my));
            // SDL reports reversed values for a flipped wheel; the sign turns them back.
            const float dir = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            // With Ctrl held the wheel zooms about the pointer. The two factors are reciprocal, so
            // one notch up and one down restore the scale.
            if (SDL_GetModState() & KMOD_CTRL)
                ui.magnify(p, ev.wheel.y * dir > 0 ? 1.1f : 1 / 1.1f);
            else
                ui.wheel(p, Vec2(ev.wheel.x, ev.wheel.y) * dir);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger coordinates are fractions of the window.
            const Vec2 p =
                (Vec2(ev.tfinger.x * canvas_px.x, ev.tfinger.y * canvas_px.y) - canvas_origin_px()) / design_to_px();
            const long long finger = static_cast<long long>(ev.tfinger.fingerId);
            const int idx = touch_index(finger);
            if (ev.type == SDL_FINGERDOWN)
                ui.touch_down(idx, p);
            else if (ev.type == SDL_FINGERMOTION)
                ui.touch_move(idx, p);
            else {
                ui.touch_up(idx, p);
                // Erased only after touch_up() has used the index, which is then free for the next
                // finger.
                fingers_.erase(finger);
            }
            break;
        }
        case SDL_KEYDOWN: ui.key(ev.key.keysym.sym, ev.key.keysym.mod); break;
        case SDL_TEXTINPUT: ui.text(ev.text.text); break;
        default: break;
    }
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

// Takes a canvas rectangle and runs the mouse conversion backwards, because SDL wants window
// points. With scale 2, origin 0 and half a point per pixel, x = 100 becomes pixel 200 and then
// point 100. The rectangle is set before input starts so that the input method can place itself by
// it.
void Window::start_text_input(const Rect& r) {
    const float k = design_to_px();
    int pw = 1;
    SDL_GetWindowSize(window_, &pw, nullptr);
    const float points_per_px = static_cast<float>(pw) / std::max(1, width_px());
    const Vec2 o = canvas_origin_px();
    SDL_Rect sr{static_cast<int>((o.x + r.pos.x * k) * points_per_px),
                static_cast<int>((o.y + r.pos.y * k) * points_per_px), static_cast<int>(r.size.x * k * points_per_px),
                static_cast<int>(r.size.y * k * points_per_px)};
    SDL_SetTextInputRect(&sr);
    SDL_StartTextInput();
}

void Window::stop_text_input() { SDL_StopTextInput(); }

std::string Window::clipboard() {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    // SDL allocated the text, so SDL must free it, after it has been copied into the string.
    SDL_free(t);
    return out;
}

void Window::set_clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

}  // namespace zatra::gfx
