#pragma once
// Containers: they size and place their children from the children's minimum sizes and
// size flags. Hidden children take no room.
#include "engine/gfx/widget.hpp"

namespace zatra::gfx {

enum class BoxAlign { BEGIN, CENTER, END };

// Children in a column (vertical) or a row, `separation` apart; extra room goes to the
// children that EXPAND, by stretch ratio.
class BoxContainer : public Widget {
public:
    explicit BoxContainer(bool vertical, float separation = 0) : vertical_(vertical), sep_(separation) {
        set_mouse_filter(MouseFilter::PASS);
    }
    void set_separation(float s) {
        sep_ = s;
        queue_layout();
    }
    float separation() const { return sep_; }
    void set_alignment(BoxAlign a) {
        align_ = a;
        queue_layout();
    }
    bool vertical() const { return vertical_; }
    void arrange() override;

protected:
    Vec2 content_min_size(float width) const override;

private:
    bool vertical_;
    float sep_;
    BoxAlign align_ = BoxAlign::BEGIN;
};

class VBox : public BoxContainer {
public:
    explicit VBox(float separation = 0) : BoxContainer(true, separation) {}
};
class HBox : public BoxContainer {
public:
    explicit HBox(float separation = 0) : BoxContainer(false, separation) {}
};

// A table with a fixed number of columns; each column as wide as its widest child, each
// row as tall as its tallest; columns with an expanding child share the extra width.
class GridContainer : public Widget {
public:
    explicit GridContainer(int columns = 1, float h_sep = 0, float v_sep = 0)
        : cols_(std::max(1, columns)), hsep_(h_sep), vsep_(v_sep) {
        set_mouse_filter(MouseFilter::PASS);
    }
    void set_columns(int c) {
        cols_ = std::max(1, c);
        queue_layout();
    }
    int columns() const { return cols_; }
    void arrange() override;

protected:
    Vec2 content_min_size(float width) const override;

private:
    void measure(std::vector<float>& colw, std::vector<float>& rowh) const;
    int cols_;
    float hsep_, vsep_;
};

// Children left to right, wrapping into a new row when the next one does not fit.
class FlowContainer : public Widget {
public:
    explicit FlowContainer(float h_sep = 0, float v_sep = 0) : hsep_(h_sep), vsep_(v_sep) {
        set_mouse_filter(MouseFilter::PASS);
    }
    void set_alignment(BoxAlign a) {
        align_ = a;
        queue_layout();
    }
    void arrange() override;
    // Number of rows at the current width (after layout).
    int row_count() const { return rows_; }

protected:
    Vec2 content_min_size(float width) const override;

private:
    struct Placed {
        Widget* w;
        Rect r;
    };
    std::vector<Placed> flow(float width, float& height, int& rows) const;
    float hsep_, vsep_;
    BoxAlign align_ = BoxAlign::BEGIN;
    int rows_ = 0;
};

// Children fill the rectangle less the margins.
class MarginContainer : public Widget {
public:
    explicit MarginContainer(Margins m = {}) : m_(m) { set_mouse_filter(MouseFilter::PASS); }
    void set_margins(Margins m) {
        m_ = m;
        queue_layout();
    }
    const Margins& margins() const { return m_; }
    void arrange() override;

protected:
    Vec2 content_min_size(float width) const override;

private:
    Margins m_;
};

// Children at their minimum size, centred.
class CenterContainer : public Widget {
public:
    CenterContainer() { set_mouse_filter(MouseFilter::PASS); }
    void arrange() override;

protected:
    Vec2 content_min_size(float width) const override;
};

// Every child fills the whole rectangle (layers on top of each other).
class StackLayer : public Widget {
public:
    StackLayer() { set_mouse_filter(MouseFilter::PASS); }
    void arrange() override;

protected:
    Vec2 content_min_size(float width) const override;
};

// A style box behind children placed inside its content margins.
class Panel : public Widget {
public:
    explicit Panel(StyleRef style = nullptr) : style_(std::move(style)) {}
    void set_style(StyleRef s) {
        style_ = std::move(s);
        queue_layout();
    }
    const StyleRef& style() const { return style_; }
    void arrange() override;
    void draw(Renderer& r) override;

protected:
    Vec2 content_min_size(float width) const override;

private:
    StyleRef style_;
};

// Shows part of one content child; scrolled by dragging (with inertia after the finger
// lets go), by the wheel, or by code. A drag that starts on a button inside takes the
// touch from it once it has moved far enough.
class ScrollArea : public Widget {
public:
    static constexpr float DRAG_THRESHOLD = 18.f;
    static constexpr float FRICTION = 5.0f;  // inertia decay per second
    static constexpr float WHEEL_STEP = 90.f;

    explicit ScrollArea(bool vertical = true, bool horizontal = false);
    ~ScrollArea() override;
    Widget* content() const { return child(0); }
    Vec2 scroll() const { return scroll_; }
    void set_scroll(Vec2 s);
    Vec2 max_scroll() const;
    // Scrolls as little as needed to show `w` (a widget inside the content), with `margin`
    // units of room around it where there is content for it.
    void ensure_visible(const Widget& w, float margin = 0);
    bool dragging() const { return dragging_; }
    Vec2 velocity() const { return velocity_; }

    void arrange() override;
    bool on_input(InputEvent& e) override;
    bool intercept(InputEvent& e) override;
    void draw_over(Renderer& r) override;

protected:
    Vec2 content_min_size(float width) const override;

private:
    void place_content();
    void start_watching(const InputEvent& e);
    void start_inertia();
    void step_inertia(double dt);
    bool v_, h_;
    Vec2 scroll_{0, 0}, velocity_{0, 0};
    // Where the content sits unscrolled (a narrower content may be centred by its flags).
    Vec2 content_origin_{0, 0};
    Vec2 press_pos_{0, 0};
    bool watching_ = false, dragging_ = false;
    int touch_ = -1;
    double last_motion_time_ = 0;
    ScopedConnection inertia_;
};

}  // namespace zatra::gfx
