#pragma once
// Simple widgets: colour and gradient rectangles, pictures, progress bars, custom drawing
// and 2D particle bursts.
#include "engine/gfx/label.hpp"
#include "engine/random.hpp"

#include <functional>

namespace zatra::gfx {

class ColorRect : public Widget {
public:
    explicit ColorRect(Color c = Color()) : color(c) { set_mouse_filter(MouseFilter::IGNORE); }
    Color color;
    void draw(Renderer& r) override { r.draw_rect(local_rect(), color); }
};

// A linear gradient between two colours, top to bottom (or left to right).
class GradientRect : public Widget {
public:
    GradientRect(Color from, Color to, bool vertical = true) : from(from), to(to), vertical(vertical) {
        set_mouse_filter(MouseFilter::IGNORE);
    }
    Color from, to;
    bool vertical;
    void draw(Renderer& r) override {
        if (vertical)
            r.draw_gradient_rect(local_rect(), from, from, to, to);
        else
            r.draw_gradient_rect(local_rect(), from, to, to, from);
    }
};

enum class Stretch {
    SCALE,                 // fill the rectangle, aspect lost
    KEEP,                  // natural size at the top-left
    KEEP_CENTERED,         // natural size, centred
    KEEP_ASPECT,           // as large as fits, aspect kept, top-left
    KEEP_ASPECT_CENTERED,  // as large as fits, aspect kept, centred
    KEEP_ASPECT_COVERED,   // covers the rectangle, aspect kept, overflow cropped
};

class TextureRect : public Widget {
public:
    explicit TextureRect(TextureRef tex = nullptr, Stretch s = Stretch::KEEP_ASPECT_CENTERED)
        : texture_(std::move(tex)), stretch_(s) {
        set_mouse_filter(MouseFilter::IGNORE);
    }
    void set_texture(TextureRef t) {
        texture_ = std::move(t);
        queue_layout();
    }
    const TextureRef& texture() const { return texture_; }
    void set_stretch(Stretch s) { stretch_ = s; }
    Stretch stretch() const { return stretch_; }
    // Only this part of the texture (texels); empty: all of it.
    void set_region(const Rect& r) { region_ = r; }
    void set_flip(bool h, bool v) {
        flip_h_ = h;
        flip_v_ = v;
    }
    // When set, the texture's size is the minimum size.
    void set_use_texture_size(bool on) {
        use_tex_size_ = on;
        queue_layout();
    }
    Color tint;

    // Where the picture lands and which texels it shows, for a given rectangle.
    void placement(Rect& dst, Rect& src) const;
    void draw(Renderer& r) override;

protected:
    Vec2 content_min_size(float) const override;

private:
    TextureRef texture_;
    Stretch stretch_;
    Rect region_;
    bool flip_h_ = false, flip_v_ = false, use_tex_size_ = false;
};

class ProgressBar : public Widget {
public:
    ProgressBar(StyleRef background, StyleRef fill, FontRef font = nullptr);
    void set_range(double min, double max) {
        min_ = min;
        max_ = max;
    }
    void set_value(double v) { value_ = v; }
    double value() const { return value_; }
    double ratio() const;
    void set_show_percent(bool on) { show_percent_ = on; }
    void set_background(StyleRef s) { bg_ = std::move(s); }
    void set_fill(StyleRef s) { fill_ = std::move(s); }
    void draw(Renderer& r) override;

private:
    StyleRef bg_, fill_;
    FontRef font_;
    double min_ = 0, max_ = 100, value_ = 0;
    bool show_percent_ = false;
};

// A rectangle that hands its pointer events to callbacks, for screens that read raw input
// (a board, a swipe between pages) without a widget class of their own. `on_event`
// returns true when it used the event; `watch` sees the touches of the widgets inside it
// first and returns true to take one over (they then get CANCEL).
class InputArea : public Widget {
public:
    using Handler = std::function<bool(InputEvent&)>;
    explicit InputArea(Handler on_event = {}, Handler watch = {})
        : on_event_(std::move(on_event)), watch_(std::move(watch)) {}
    void set_handler(Handler h) { on_event_ = std::move(h); }
    void set_watcher(Handler h) { watch_ = std::move(h); }
    bool on_input(InputEvent& e) override { return on_event_ && on_event_(e); }
    bool intercept(InputEvent& e) override { return watch_ && watch_(e); }

private:
    Handler on_event_, watch_;
};

// Draws whatever its callback draws, in local coordinates.
class CustomDraw : public Widget {
public:
    using Fn = std::function<void(Renderer&, const Widget&)>;
    explicit CustomDraw(Fn fn = {}) : fn_(std::move(fn)) { set_mouse_filter(MouseFilter::IGNORE); }
    void set_draw(Fn fn) { fn_ = std::move(fn); }
    void draw(Renderer& r) override {
        if (fn_) fn_(r, *this);
    }

private:
    Fn fn_;
};

// A one-shot burst of soft round particles from the widget's origin, thrown in every
// direction, slowed, pulled and faded; it frees itself when the last one is gone.
struct BurstParams {
    int count = 24;
    Color color{1, 1, 1, 1};
    float speed = 600;           // units per second, the fastest particle
    float size = 18;             // radius
    float life = 0.6f;           // seconds
    Vec2 pull{0, 900};           // acceleration, units per second squared
    float spread = 6.2832f;      // angle range, radians (full circle)
    float direction = -1.5708f;  // centre of the range (up)
};

class ParticleBurst : public Widget {
public:
    ParticleBurst(Scheduler& sched, BurstParams p, std::uint64_t seed = 1);
    int alive() const { return alive_; }
    void draw(Renderer& r) override;

private:
    struct P {
        Vec2 pos, vel;
        float scale, damping, age, life;
    };
    void step(double dt);
    BurstParams params_;
    std::vector<P> ps_;
    int alive_ = 0;
    double age_ = 0;
    ScopedConnection conn_;
};

}  // namespace zatra::gfx
