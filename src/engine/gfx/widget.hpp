#pragma once
// The retained widget tree, in design units. A widget has a rectangle in its parent, a
// minimum size, anchors (for parents that do not arrange their children), a pivot, scale
// and rotation (drawing and hit-testing only, never layout), a modulate colour inherited by
// its children, visibility, clipping, a z-order among siblings and a mouse filter.
// Containers arrange their children in arrange(); everything else places children by
// anchors and offsets. Layout and hit-testing need no GL context.
#include "engine/gfx/input.hpp"
#include "engine/gfx/renderer.hpp"
#include "engine/gfx/tween.hpp"
#include "engine/signal.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zatra::gfx {

class UiRoot;
class Widget;

// STOP: receives pointer events and keeps them; PASS: receives them and hands what it did
// not handle to its parent; IGNORE: never receives them (its children still can).
enum class MouseFilter { STOP, PASS, IGNORE };

// Size flags inside containers.
enum SizeFlag : unsigned { FILL = 1, EXPAND = 2, SHRINK_CENTER = 4, SHRINK_END = 8 };

enum class Preset { TOP_LEFT, FULL_RECT, CENTER, TOP_WIDE, BOTTOM_WIDE };

// A handle that turns null when its widget is destroyed.
class WidgetRef {
public:
    WidgetRef() = default;
    explicit WidgetRef(std::shared_ptr<Widget*> p) : p_(std::move(p)) {}
    Widget* get() const { return p_ ? *p_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const WidgetRef& o) const { return get() == o.get(); }

private:
    std::shared_ptr<Widget*> p_;
};

class Widget : public sigc::trackable {
public:
    Widget();
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- tree
    template <class T>
    T* add_child(std::unique_ptr<T> child) {
        T* raw = child.get();
        adopt(std::unique_ptr<Widget>(std::move(child)));
        return raw;
    }
    template <class T, class... A>
    T* add(A&&... args) {
        return add_child(std::make_unique<T>(std::forward<A>(args)...));
    }
    std::unique_ptr<Widget> remove_child(Widget* child);
    void move_child(Widget* child, int index);
    void clear_children();
    // Frees the widget at the end of the frame (at once when it is in no tree).
    void queue_free();
    bool free_queued() const { return free_queued_; }
    Widget* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }
    int child_count() const { return static_cast<int>(children_.size()); }
    Widget* child(int i) const;
    int index_in_parent() const;
    UiRoot* ui_root() const;
    bool is_ancestor_of(const Widget* w) const;
    WidgetRef ref() const { return WidgetRef(self_); }

    std::string name;

    // ---- geometry (in the parent's coordinates)
    Vec2 position() const { return rect_.pos; }
    Vec2 size() const { return rect_.size; }
    Rect rect() const { return rect_; }
    Rect local_rect() const { return {{0, 0}, rect_.size}; }
    void set_position(Vec2 p);
    void set_size(Vec2 s);
    void set_rect(const Rect& r);
    // Anchors are fractions of the parent's size; offsets are added to them.
    void set_anchors(float l, float t, float r, float b);
    void set_offsets(float l, float t, float r, float b);
    void set_preset(Preset p, float margin = 0);
    // Shorthand for set_preset(FULL_RECT).
    void fill_parent() { set_preset(Preset::FULL_RECT); }

    void set_custom_min_size(Vec2 s);
    Vec2 custom_min_size() const { return custom_min_; }
    // The minimum size, given the width it will have (< 0: not known yet).
    Vec2 min_size(float width = -1) const;
    unsigned h_flags = FILL, v_flags = FILL;
    float stretch_ratio = 1.f;
    void set_h_flags(unsigned f) {
        h_flags = f;
        queue_layout();
    }
    void set_v_flags(unsigned f) {
        v_flags = f;
        queue_layout();
    }

    Vec2 pivot() const { return pivot_; }
    void set_pivot(Vec2 p) { pivot_ = p; }
    // The pivot follows the centre whenever the widget is resized.
    void set_pivot_centered(bool on);
    Vec2 scale() const { return scale_; }
    void set_scale(Vec2 s) { scale_ = s; }
    float rotation() const { return rotation_; }
    void set_rotation(float radians) { rotation_ = radians; }
    Color modulate() const { return modulate_; }
    void set_modulate(Color c) { modulate_ = c; }
    // Applies to this widget's own drawing only, not to its children.
    Color self_modulate() const { return self_modulate_; }
    void set_self_modulate(Color c) { self_modulate_ = c; }
    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool visible_in_tree() const;
    bool clip_children() const { return clip_; }
    void set_clip_children(bool c) { clip_ = c; }
    int z_index() const { return z_; }
    void set_z_index(int z) { z_ = z; }
    MouseFilter mouse_filter() const { return filter_; }
    void set_mouse_filter(MouseFilter f) { filter_ = f; }

    // Local transform (pivot, scale, rotation) and the one to the canvas.
    Affine local_transform() const { return Affine::local(rect_.pos, pivot_, scale_, rotation_); }
    Affine canvas_transform() const;
    Vec2 to_local(Vec2 canvas_point) const { return canvas_transform().inverse().apply(canvas_point); }
    Vec2 to_canvas(Vec2 local_point) const { return canvas_transform().apply(local_point); }
    // The widget's rectangle on the canvas (bounding box when rotated).
    Rect canvas_rect() const;

    // ---- layout
    void queue_layout();
    // Places the children; containers override it. Called by the layout pass.
    virtual void arrange();
    // Lays this subtree out now (the root does it each frame when something changed).
    void layout_now();

    // ---- drawing
    virtual void draw(Renderer&) {}       // own content, under the children
    virtual void draw_over(Renderer&) {}  // over the children
    void render(Renderer& r);

    // ---- input
    // Returns true when the event was handled (it then goes no further).
    virtual bool on_input(InputEvent&) { return false; }
    // Ancestors of a widget that holds a touch see its events first and may take the touch
    // over by returning true (the holder then gets CANCEL).
    virtual bool intercept(InputEvent&) { return false; }
    virtual bool has_point(Vec2 local) const { return local_rect().contains(local); }
    // Widgets that take key events (text fields).
    virtual bool focusable() const { return false; }
    virtual void on_focus_changed(bool) {}
    bool has_focus() const;
    void grab_focus();
    void release_focus();

    // ---- tweens (owned: they stop when the widget goes)
    Tween& create_tween(Scheduler& sched);
    void kill_tweens();
    std::size_t running_tweens() const;
    Tweener tween_scale(Tween& t, Vec2 to, double duration);
    Tweener tween_position(Tween& t, Vec2 to, double duration);
    Tweener tween_rotation(Tween& t, float to, double duration);
    Tweener tween_modulate(Tween& t, Color to, double duration);
    Tweener tween_alpha(Tween& t, float to, double duration);

    // ---- marks and values that other code attaches
    void set_meta(const std::string& key, double value = 1) { meta_[key] = value; }
    bool has_meta(const std::string& key) const { return meta_.count(key) != 0; }
    double meta(const std::string& key, double fallback = 0) const;

    Signal<> resized;
    Signal<> tree_exiting;

protected:
    // The content's own minimum size (containers: from their children).
    virtual Vec2 content_min_size(float width) const;
    // Places a child in `r` (parent coordinates) honouring its flags and minimum size.
    void fit_child(Widget& child, const Rect& r);
    virtual void on_resized() {}
    virtual void on_child_added(Widget&) {}
    // Children in drawing order (stable by z-index).
    std::vector<Widget*> draw_order() const;

private:
    friend class UiRoot;
    void adopt(std::unique_ptr<Widget> child);
    void apply_rect(const Rect& r);
    void invalidate_min();
    void notify_exit();

    Widget* parent_ = nullptr;
    UiRoot* root_owner_ = nullptr;  // set on the top widget of a UiRoot
    std::vector<std::unique_ptr<Widget>> children_;
    std::shared_ptr<Widget*> self_;
    Rect rect_;
    float anchor_[4] = {0, 0, 0, 0};
    float offset_[4] = {0, 0, 0, 0};
    Vec2 custom_min_{0, 0};
    mutable bool min_valid_ = false;
    mutable float min_width_key_ = -2;
    mutable Vec2 min_cache_{0, 0};
    Vec2 pivot_{0, 0};
    bool pivot_centered_ = false;
    Vec2 scale_{1, 1};
    float rotation_ = 0;
    Color modulate_, self_modulate_;
    bool visible_ = true, clip_ = false, free_queued_ = false;
    int z_ = 0;
    MouseFilter filter_ = MouseFilter::STOP;
    std::vector<std::unique_ptr<Tween>> tweens_;
    std::map<std::string, double> meta_;
};

}  // namespace zatra::gfx
