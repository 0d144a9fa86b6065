/*
 * Implements the widget tree: ownership, anchor layout, drawing, focus and tweens. A parent owns
 * its children, and the destructor clears a shared cell so that others can tell the widget is
 * gone. Changes that affect layout call queue_layout(), which drops cached minimum sizes up to the
 * root and marks the UiRoot dirty. Its update() then places parents before their children through
 * layout_now(), and apply_rect() reports each change of size. Drawing and hit testing share
 * draw_order(), so what is seen on top is also touched first.
 */
#include "engine/gfx/widget.hpp"

#include "engine/gfx/ui_root.hpp"

#include <algorithm>

namespace zatra::gfx {

Widget::Widget() : self_(std::make_shared<Widget*>(this)) {}

Widget::~Widget() {
    *self_ = nullptr;
    // The cell is already null here, so code that runs while tweens and children go down cannot
    // reach this half-destroyed widget through it.
    tweens_.clear();
    children_.clear();
}

void Widget::adopt(std::unique_ptr<Widget> child) {
    if (!child) return;
    child->parent_ = this;
    // Taken before the move, which leaves child empty.
    Widget& c = *child;
    children_.push_back(std::move(child));
    queue_layout();
    on_child_added(c);
}

Widget* Widget::child(int i) const {
    return i >= 0 && i < child_count() ? children_[static_cast<std::size_t>(i)].get() : nullptr;
}

int Widget::index_in_parent() const {
    if (!parent_) return -1;
    for (std::size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Widget::notify_exit() {
    tree_exiting.emit();
    for (auto& c : children_) c->notify_exit();
}

// Ownership passes to the caller, so ignoring the result destroys the child; clear_children() and
// queue_free() rely on that. A widget that is not a direct child gives null and changes nothing.
std::unique_ptr<Widget> Widget::remove_child(Widget* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    if (UiRoot* r = ui_root()) {
        if (Widget* f = r->focused(); f && (f == child || child->is_ancestor_of(f))) r->set_focus(nullptr);
    }
    // Runs while the child is still attached, so listeners can reach its ancestors and the UiRoot.
    // Focus inside the subtree has been dropped by then.
    child->notify_exit();
    std::unique_ptr<Widget> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    queue_layout();
    return out;
}

void Widget::move_child(Widget* child, int index) {
    const int from = child->parent_ == this ? child->index_in_parent() : -1;
    if (from < 0) return;
    auto owned = std::move(children_[static_cast<std::size_t>(from)]);
    children_.erase(children_.begin() + from);
    // The index counts after removal: in A B C, moving A to 1 gives B A C. A negative or too large
    // index puts the child last.
    index = std::clamp(index < 0 ? child_count() : index, 0, child_count());
    children_.insert(children_.begin() + index, std::move(owned));
    queue_layout();
}

void Widget::clear_children() {
    while (!children_.empty()) remove_child(children_.back().get());
}

// Inside a UiRoot the widget lives on until the next update(), so it can call this from its own
// handler, and hit testing skips it meanwhile. Outside one, a parent destroys it at once and
// nothing may touch it afterwards. With neither, only the flag is set.
void Widget::queue_free() {
    if (free_queued_) return;
    free_queued_ = true;
    if (UiRoot* r = ui_root()) {
        r->defer_free(this);
    } else if (parent_) {
        parent_->remove_child(this);  // destroys this
    }
}

UiRoot* Widget::ui_root() const {
    const Widget* w = this;
    while (w->parent_) w = w->parent_;
    return w->root_owner_;
}

bool Widget::is_ancestor_of(const Widget* w) const {
    for (w = w ? w->parent_ : nullptr; w; w = w->parent_)
        if (w == this) return true;
    return false;
}

// ---- geometry

static Vec2 parent_size_of(const Widget* w) { return w->parent() ? w->parent()->size() : w->size(); }

// Works the offsets out backwards so that the next arrange() lands on the same place. With a left
// anchor of 0.5 in a parent 1000 wide, x 300 stores -200, and 500 - 200 is 300 again. The
// rectangle moves at once, without waiting for layout.
void Widget::set_position(Vec2 p) {
    const Vec2 ps = parent_size_of(this);
    offset_[0] = p.x - anchor_[0] * ps.x;
    offset_[1] = p.y - anchor_[1] * ps.y;
    offset_[2] = p.x + rect_.size.x - anchor_[2] * ps.x;
    offset_[3] = p.y + rect_.size.y - anchor_[3] * ps.y;
    rect_.pos = p;
}

void Widget::set_size(Vec2 s) {
    const Vec2 ps = parent_size_of(this);
    // The offsets keep the size as asked while the rectangle gets at least the minimum, so the
    // asked size comes back if the minimum shrinks later.
    offset_[2] = rect_.pos.x + s.x - anchor_[2] * ps.x;
    offset_[3] = rect_.pos.y + s.y - anchor_[3] * ps.y;
    apply_rect({rect_.pos, glm::max(s, min_size(s.x))});
    queue_layout();
}

void Widget::set_rect(const Rect& r) {
    // The position goes first because set_size() measures the right and bottom offsets from it.
    set_position(r.pos);
    set_size(r.size);
}

void Widget::set_anchors(float l, float t, float r, float b) {
    anchor_[0] = l;
    anchor_[1] = t;
    anchor_[2] = r;
    anchor_[3] = b;
    queue_layout();
}

void Widget::set_offsets(float l, float t, float r, float b) {
    offset_[0] = l;
    offset_[1] = t;
    offset_[2] = r;
    offset_[3] = b;
    queue_layout();
}

// CENTER and the wide presets build on the current size, so set that first: 200 by 100 centred
// gives offsets -100, -50, 100, 50. A margin of 20 with FULL_RECT insets all four edges by 20.
// TOP_LEFT changes only the anchors, and neither it nor CENTER uses the margin.
void Widget::set_preset(Preset p, float m) {
    switch (p) {
        case Preset::TOP_LEFT: set_anchors(0, 0, 0, 0); break;
        case Preset::FULL_RECT:
            set_anchors(0, 0, 1, 1);
            set_offsets(m, m, -m, -m);
            break;
        case Preset::CENTER: {
            set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
            const Vec2 h = rect_.size * 0.5f;
            set_offsets(-h.x, -h.y, h.x, h.y);
            break;
        }
        case Preset::TOP_WIDE:
            set_anchors(0, 0, 1, 0);
            set_offsets(m, m, -m, m + rect_.size.y);
            break;
        case Preset::BOTTOM_WIDE:
            set_anchors(0, 1, 1, 1);
            set_offsets(m, -m - rect_.size.y, -m, -m);
            break;
    }
}

void Widget::set_custom_min_size(Vec2 s) {
    custom_min_ = s;
    queue_layout();
}

Vec2 Widget::content_min_size(float) const { return {0, 0}; }

Vec2 Widget::min_size(float width) const {
    // A single result is kept, keyed by the exact width, since the height needed may depend on it.
    // Asking for another width replaces it, and invalidate_min() discards it.
    if (min_valid_ && min_width_key_ == width) return min_cache_;
    min_cache_ = glm::max(custom_min_, content_min_size(width));
    min_width_key_ = width;
    min_valid_ = true;
    return min_cache_;
}

void Widget::set_pivot_centered(bool on) {
    pivot_centered_ = on;
    if (on) pivot_ = rect_.size * 0.5f;
}

void Widget::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    // arrange() skips hidden children, so a widget shown again may hold an old rectangle until its
    // parent lays out.
    if (parent_) parent_->queue_layout();
}

bool Widget::visible_in_tree() const {
    for (const Widget* w = this; w; w = w->parent_)
        if (!w->visible_) return false;
    return true;
}

Affine Widget::canvas_transform() const {
    Affine m = local_transform();
    // Each ancestor multiplies from the left, so a point goes through the widget's own transform
    // first and the root's last.
    for (const Widget* w = parent_; w; w = w->parent_) m = w->local_transform() * m;
    return m;
}

Rect Widget::canvas_rect() const {
    const Affine m = canvas_transform();
    // Takes the box around all four corners because the widget may be rotated: an unscaled 100 by
    // 100 square turned by 45 degrees gives about 141 by 141.
    const Vec2 p[4] = {m.apply({0, 0}), m.apply({rect_.size.x, 0}), m.apply(rect_.size), m.apply({0, rect_.size.y})};
    Vec2 lo = p[0], hi = p[0];
    for (auto& q : p) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    return {lo, hi - lo};
}

// ---- layout

void Widget::invalidate_min() {
    // An ancestor's minimum may be built from this one, so the whole chain upwards is dropped.
    // Children keep theirs.
    for (Widget* w = this; w; w = w->parent_) w->min_valid_ = false;
}

void Widget::queue_layout() {
    invalidate_min();
    if (UiRoot* r = ui_root()) r->queue_layout();
}

void Widget::apply_rect(const Rect& r) {
    const bool resized_now = r.size != rect_.size;
    rect_ = r;
    if (resized_now) {
        // Updated before the notifications, so handlers already see the new centre. A pure move
        // skips this whole block.
        if (pivot_centered_) pivot_ = rect_.size * 0.5f;
        on_resized();
        resized.emit();
    }
}

void Widget::fit_child(Widget& c, const Rect& slot) {
    const Vec2 ms = c.min_size(slot.size.x);
    Rect r = slot;
    auto axis = [](unsigned flags, float slot_pos, float slot_len, float min_len, float& pos, float& len) {
        // FILL wins over the shrink flags. For a slot of 100 and a minimum of 40, it takes 100
        // from the slot's start; SHRINK_CENTER starts 30 in, SHRINK_END 60 in, and no flag at the
        // start. A minimum above the slot length overflows it.
        if (flags & FILL) {
            len = std::max(slot_len, min_len);
            pos = slot_pos;
            return;
        }
        len = min_len;
        pos = (flags & SHRINK_CENTER) ? slot_pos + (slot_len - min_len) * 0.5f
              : (flags & SHRINK_END)  ? slot_pos + slot_len - min_len
                                      : slot_pos;
    };
    axis(c.h_flags, slot.pos.x, slot.size.x, ms.x, r.pos.x, r.size.x);
    // A filling child may end up wider than the slot, and its height can depend on its width, so
    // it is asked again for the width it really gets.
    float min_h = (c.h_flags & FILL) ? c.min_size(r.size.x).y : ms.y;
    axis(c.v_flags, slot.pos.y, slot.size.y, min_h, r.pos.y, r.size.y);
    c.apply_rect(r);
}

void Widget::arrange() {
    const Vec2 ps = rect_.size;
    for (auto& cp : children_) {
        Widget& c = *cp;
        if (!c.visible_) continue;
        // Anchors are fractions of the parent and offsets are added to them: anchors 0 and 1 with
        // offsets 20 and -20 in a parent 1000 wide give edges at 20 and 980.
        const float l = c.anchor_[0] * ps.x + c.offset_[0], t = c.anchor_[1] * ps.y + c.offset_[1];
        const float r = c.anchor_[2] * ps.x + c.offset_[2], b = c.anchor_[3] * ps.y + c.offset_[3];
        Vec2 size{r - l, b - t};
        const Vec2 ms = c.min_size(size.x);
        // Growth to the minimum keeps the left and top edges, so even a right-anchored child
        // spreads to the right.
        size = glm::max(size, ms);
        c.apply_rect({{l, t}, size});
    }
}

void Widget::layout_now() {
    // Must come before the recursion, because children arrange their own children by the size set
    // here.
    arrange();
    for (auto& c : children_)
        if (c->visible_) c->layout_now();
}

// ---- drawing

std::vector<Widget*> Widget::draw_order() const {
    std::vector<Widget*> out;
    out.reserve(children_.size());
    bool any_z = false;
    for (auto& c : children_) {
        out.push_back(c.get());
        any_z |= c->z_ != 0;
    }
    // Stable, so children with equal z keep their order in the list.
    if (any_z) std::stable_sort(out.begin(), out.end(), [](Widget* a, Widget* b) { return a->z_ < b->z_; });
    return out;
}

void Widget::render(Renderer& r) {
    // A finished tween is destroyed here, so a reference from create_tween() must not be used past
    // the first render after its end. This comes before the visibility test so that a hidden
    // widget drops its tweens too.
    if (!tweens_.empty()) std::erase_if(tweens_, [](const std::unique_ptr<Tween>& t) { return !t->running(); });
    if (!visible_ || modulate_.a <= 0.f) return;
    r.push_transform(local_transform());
    r.push_modulate(modulate_);
    // This tint covers draw() alone; children and draw_over() get only modulate_.
    if (self_modulate_ != Color()) {
        r.push_modulate(self_modulate_);
        draw(r);
        r.pop_modulate();
    } else {
        draw(r);
    }
    if (clip_) r.push_clip(local_rect());
    if (!children_.empty()) {
        // Most widgets leave z-order alone: draw them in order without sorting a copy.
        bool any_z = false;
        for (auto& c : children_) any_z |= c->z_ != 0;
        if (any_z) {
            for (Widget* c : draw_order()) c->render(r);
        } else {
            for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->render(r);
        }
    }
    if (clip_) r.pop_clip();
    // The clip is already popped, so this can draw outside the widget and over its children.
    draw_over(r);
    r.pop_modulate();
    r.pop_transform();
}

// ---- focus

bool Widget::has_focus() const {
    UiRoot* r = ui_root();
    return r && r->focused() == this;
}
void Widget::grab_focus() {
    if (UiRoot* r = ui_root()) r->set_focus(this);
}
void Widget::release_focus() {
    // has_focus() is true only under a UiRoot, so the pointer is set here, and the focus of
    // another widget is left alone.
    if (has_focus()) ui_root()->set_focus(nullptr);
}

// ---- tweens

Tween& Widget::create_tween(Scheduler& sched) {
    // Held by pointer because the frame connection captures the tween's address, which must not
    // change when the vector grows.
    tweens_.push_back(std::make_unique<Tween>(sched));
    return *tweens_.back();
}

void Widget::kill_tweens() {
    // Only stops them; the objects stay until render() sweeps them, so a tween callback can call
    // this. The finished signal is not sent.
    for (auto& t : tweens_) t->kill();
}

std::size_t Widget::running_tweens() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->running(); }));
}

Tweener Widget::tween_scale(Tween& t, Vec2 to, double duration) {
    // The tween passed in may belong to another widget and outlive this one, so the callbacks hold
    // a reference that they check on each use.
    WidgetRef me = ref();
    return t.property<Vec2>([me] { return me ? me.get()->scale() : Vec2(1); },
                            [me](Vec2 v) {
                                if (me) me.get()->set_scale(v);
                            },
                            to, duration);
}
Tweener Widget::tween_position(Tween& t, Vec2 to, double duration) {
    WidgetRef me = ref();
    return t.property<Vec2>([me] { return me ? me.get()->position() : Vec2(0); },
                            [me](Vec2 v) {
                                // Goes through set_position() so that the offsets follow and a
                                // layout during the tween does not throw the widget back.
                                if (me) me.get()->set_position(v);
                            },
                            to, duration);
}
Tweener Widget::tween_rotation(Tween& t, float to, double duration) {
    WidgetRef me = ref();
    return t.property<float>([me] { return me ? me.get()->rotation() : 0.f; },
                             [me](float v) {
                                 if (me) me.get()->set_rotation(v);
                             },
                             to, duration);
}
Tweener Widget::tween_modulate(Tween& t, Color to, double duration) {
    WidgetRef me = ref();
    return t.property<Color>([me] { return me ? me.get()->modulate() : Color(); },
                             [me](Color v) {
                                 if (me) me.get()->set_modulate(v);
                             },
                             to, duration);
}
Tweener Widget::tween_alpha(Tween& t, float to, double duration) {
    WidgetRef me = ref();
    return t.property<float>([me] { return me ? me.get()->modulate().a : 1.f; },
                             [me](float v) {
                                 // Reads the current colour on each frame and replaces only its
                                 // alpha, so colour changes made meanwhile are kept.
                                 if (me) me.get()->set_modulate(me.get()->modulate().with_alpha(v));
                             },
                             to, duration);
}

double Widget::meta(const std::string& key, double fallback) const {
    auto it = meta_.find(key);
    return it == meta_.end() ? fallback : it->second;
}

}  // namespace zatra::gfx
