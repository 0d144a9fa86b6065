#pragma once
// The top of a widget tree: the canvas size, the layout pass, deferred freeing, and the
// routing of pointer and key events (touch capture, hover, focus, long press, pinch).
// The window feeds it platform events; tests inject the same calls directly.
#include "engine/gfx/widget.hpp"

#include <map>

namespace zatra::gfx {

// What the display reports, for the safe area.
struct DisplayMetrics {
    int window_w_px = 0, window_h_px = 0;
    Rect safe_area_px;  // empty when the platform reports none
    Vec2 canvas{1080, 1920};
};

class UiRoot {
public:
    static constexpr float CANVAS_WIDTH = 1080.f;
    static constexpr float MIN_CANVAS_HEIGHT = 1920.f;
    static constexpr double LONG_PRESS_TIME = 0.5;
    static constexpr float LONG_PRESS_SLOP = 24.f;

    // The scheduler (and the text host) must outlive the tree: its tweens and long-press
    // timers hang off the scheduler until the widgets go.
    explicit UiRoot(Scheduler& sched, TextInputHost* text_host = nullptr);
    ~UiRoot();
    UiRoot(const UiRoot&) = delete;
    UiRoot& operator=(const UiRoot&) = delete;

    // 1080 wide; the height follows the window's aspect, never below 1920.
    static Vec2 canvas_for_window(int w_px, int h_px);

    Widget& root() { return *root_; }
    Scheduler& scheduler() { return sched_; }
    TextInputHost& text_host() { return *text_host_; }
    void set_canvas_size(Vec2 s);
    Vec2 canvas_size() const { return canvas_; }

    // Lays out what changed and frees what was queued; once per frame before drawing.
    void update();
    void render(Renderer& r);
    void queue_layout() { layout_dirty_ = true; }
    void defer_free(Widget* w);

    // ---- input (canvas coordinates)
    void touch_down(int touch, Vec2 pos);
    void touch_move(int touch, Vec2 pos);
    void touch_up(int touch, Vec2 pos);
    // The system took every touch away (the app left the foreground): each one ends with
    // CANCEL to the widget holding it, and none of them is a release.
    void cancel_touches();
    // The mouse moving with no button down (hover).
    void hover(Vec2 pos);
    void wheel(Vec2 pos, Vec2 steps);
    void magnify(Vec2 pos, float factor);
    // Goes to the focused widget; what it leaves (or everything, with no focus) is told to
    // `unhandled_key`, where screens hear Escape and the phone's back key.
    void key(int keycode, std::uint16_t mods);
    Signal<int, std::uint16_t> unhandled_key;
    void text(const std::string& utf8);
    // Convenience for tests and scripts: press and release at one point.
    void tap(Vec2 pos, int touch = 0);

    // The topmost widget at a point that takes pointer input (not IGNORE), or null.
    Widget* hit_test(Vec2 pos);
    // The same, counting `as_taking` as taking input whatever its filter: what a tap there
    // would reach if that widget listened (scripts ask it of labels).
    Widget* hit_test(Vec2 pos, const Widget* as_taking);
    Widget* focused() const { return focus_.get(); }
    void set_focus(Widget* w);
    Widget* hovered() const { return hover_.get(); }
    int touches_down() const { return static_cast<int>(touches_.size()); }

private:
    struct Touch {
        WidgetRef capture;  // the widget that took the press (may be none)
        WidgetRef origin;   // the widget under the press; its ancestors watch the touch
        Vec2 start, last;
        ScopedTimer long_press;
        bool still = true;
    };
    Widget* hit(Widget& w, const Affine& parent, Vec2 pos, const Widget* as_taking);
    // Delivers to `w` and, while not handled and allowed, to its ancestors; returns the
    // widget that handled it. Scroll-like events (wheel, pinch) that a STOP widget leaves
    // unhandled still go up, so a list scrolls under the wheel over its buttons.
    Widget* bubble(Widget* w, InputEvent& e, bool through_stop = false);
    bool deliver(Widget* w, InputEvent& e);
    void pinch_update(int moved_touch, Vec2 new_pos);
    void long_press_fired(int touch);

    Scheduler& sched_;
    MemoryTextInput fallback_text_;
    TextInputHost* text_host_;
    std::unique_ptr<Widget> root_;
    Vec2 canvas_{CANVAS_WIDTH, MIN_CANVAS_HEIGHT};
    bool layout_dirty_ = true;
    std::vector<WidgetRef> to_free_;
    std::map<int, Touch> touches_;
    WidgetRef focus_, hover_;
};

}  // namespace zatra::gfx
