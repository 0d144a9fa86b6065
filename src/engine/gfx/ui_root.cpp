/*
 * Owns the root widget and turns canvas-space input into widget events. A press is hit-tested
 * against the topmost widgets first, offered to the target's ancestors through intercept(), then
 * bubbled; the widget that takes it is captured and receives the later motion and release. Keys
 * and text go to the focused widget instead. Handlers may free widgets, so ancestor chains are
 * collected as WidgetRefs before events go out. update() frees queued widgets before it lays out,
 * and belongs before render().
 */
#include "engine/gfx/ui_root.hpp"

#include <SDL_keycode.h>

#include <cmath>

namespace zatra::gfx {

UiRoot::UiRoot(Scheduler& sched, TextInputHost* text_host)
    : sched_(sched), text_host_(text_host ? text_host : &fallback_text_), root_(std::make_unique<Widget>()) {
    root_->root_owner_ = this;
    root_->name = "root";
    // With IGNORE, a point over empty canvas hits nothing instead of the root.
    root_->set_mouse_filter(MouseFilter::IGNORE);
    root_->apply_rect({{0, 0}, canvas_});
}

UiRoot::~UiRoot() {
    // The long-press timers call back into this object, so they go first. Resetting root_ by hand
    // tears the tree down while members declared after it, such as focus_ and to_free_, still
    // exist.
    touches_.clear();
    root_.reset();
}

Vec2 UiRoot::canvas_for_window(int w_px, int h_px) {
    if (w_px <= 0 || h_px <= 0) return {CANVAS_WIDTH, MIN_CANVAS_HEIGHT};
    // A 1080 by 2400 window gives a height of 2400; a 1920 by 1080 one would give 607.5 and is
    // raised to 1920.
    return {CANVAS_WIDTH, std::max(MIN_CANVAS_HEIGHT, CANVAS_WIDTH * static_cast<float>(h_px) / w_px)};
}

void UiRoot::set_canvas_size(Vec2 s) {
    if (s == canvas_) return;
    canvas_ = s;
    layout_dirty_ = true;
}

void UiRoot::defer_free(Widget* w) { to_free_.push_back(w->ref()); }

void UiRoot::update() {
    for (std::size_t i = 0; i < to_free_.size(); ++i) {  // freeing may queue more
        Widget* w = to_free_[i].get();
        // Dropping the returned owner destroys the widget. An entry whose widget already went with
        // its parent reads as null.
        if (w && w->parent()) w->parent()->remove_child(w);
    }
    to_free_.clear();
    // Resize handlers can queue another layout while this one runs. Four passes let such changes
    // settle, and the limit keeps widgets that always ask again from hanging the frame.
    for (int pass = 0; pass < 4 && layout_dirty_; ++pass) {
        layout_dirty_ = false;
        root_->apply_rect({{0, 0}, canvas_});
        root_->layout_now();
    }
    layout_dirty_ = false;
}

void UiRoot::render(Renderer& r) { root_->render(r); }

// ---- hit testing

Widget* UiRoot::hit(Widget& w, const Affine& parent, Vec2 pos, const Widget* as_taking) {
    // Only visibility decides: a layer fading in from transparent already blocks touches.
    if (!w.visible() || w.free_queued()) return nullptr;
    // Transforms build up from the root as they do in render(), so the point is tested in the
    // widget's own space with scale and rotation undone.
    const Affine m = parent * w.local_transform();
    const Vec2 local = m.inverse().apply(pos);
    const bool inside = w.has_point(local);
    // Children outside a clipping widget are not drawn, so they cannot be hit either. Without
    // clipping, a child beyond its parent's edge still can.
    if (w.clip_children() && !inside) return nullptr;
    const auto order = w.draw_order();
    // What is drawn last lies on top, so it is asked first.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Widget* h = hit(**it, m, pos, as_taking)) return h;
    if (inside && (w.mouse_filter() != MouseFilter::IGNORE || &w == as_taking)) return &w;
    return nullptr;
}

Widget* UiRoot::hit_test(Vec2 pos) { return hit(*root_, Affine{}, pos, nullptr); }

Widget* UiRoot::hit_test(Vec2 pos, const Widget* as_taking) { return hit(*root_, Affine{}, pos, as_taking); }

bool UiRoot::deliver(Widget* w, InputEvent& e) {
    e.local = w->to_local(e.pos);
    return w->on_input(e);
}

Widget* UiRoot::bubble(Widget* w, InputEvent& e, bool through_stop) {
    std::vector<WidgetRef> chain;
    for (; w; w = w->parent()) chain.push_back(w->ref());
    for (auto& ref : chain) {
        Widget* c = ref.get();
        if (!c) return nullptr;
        if (c->mouse_filter() == MouseFilter::IGNORE) continue;
        // The reference is read again because the handler may have destroyed its own widget; the
        // result is then null, not a stale pointer.
        if (deliver(c, e)) return ref.get();
        if (c->mouse_filter() == MouseFilter::STOP && !through_stop) return nullptr;
    }
    return nullptr;
}

// ---- touches

static std::vector<WidgetRef> ancestors_of(Widget* w) {
    std::vector<WidgetRef> out;
    for (w = w ? w->parent() : nullptr; w; w = w->parent()) out.push_back(w->ref());
    return out;
}

void UiRoot::touch_down(int touch, Vec2 pos) {
    // A second press with an id still down first releases the old touch at its last point.
    if (touches_.count(touch)) touch_up(touch, touches_[touch].last);
    Widget* target = hit_test(pos);
    // Pressing the focused widget or something inside it keeps the focus; a press elsewhere drops
    // it.
    if (Widget* f = focus_.get(); f && target != f && !(target && f->is_ancestor_of(target))) set_focus(nullptr);

    auto& t = touches_[touch];
    t.start = t.last = pos;
    t.still = true;
    InputEvent e;
    e.type = EventType::PRESS;
    e.touch = touch;
    e.pos = pos;
    e.pressed = true;
    Widget* handler = nullptr;
    // Watchers (scroll areas) see the press first; one may take it at once.
    if (target) {
        for (auto& a : ancestors_of(target))
            if (Widget* w = a.get(); w && w->intercept(e)) {
                handler = w;
                break;
            }
        if (!handler) handler = bubble(target, e);
    }
    if (!touches_.count(touch)) return;  // a handler ended the touch
    // Looked up anew, since a handler may have ended this touch and begun another with the same
    // id, which would leave t dangling.
    auto& t2 = touches_[touch];
    t2.capture = handler ? handler->ref() : WidgetRef();
    t2.origin = target ? target->ref() : WidgetRef();
    t2.long_press.start(sched_, LONG_PRESS_TIME, [this, touch] { long_press_fired(touch); });
}

void UiRoot::long_press_fired(int touch) {
    auto it = touches_.find(touch);
    if (it == touches_.end() || !it->second.still) return;
    InputEvent e;
    e.type = EventType::LONG_PRESS;
    e.touch = touch;
    e.pos = it->second.last;
    e.pressed = true;
    Widget* from = it->second.capture.get();
    // With nothing captured, the event goes to whatever lies under the finger now, which may
    // differ from the widget first pressed.
    bubble(from ? from : hit_test(e.pos), e);
}

void UiRoot::pinch_update(int moved, Vec2 new_pos) {
    if (touches_.size() != 2) return;
    Vec2 other{0, 0}, old_pos{0, 0};
    for (auto& [id, t] : touches_) {
        if (id == moved)
            old_pos = t.last;
        else
            other = t.last;
    }
    const float before = glm::length(old_pos - other), after = glm::length(new_pos - other);
    // A finger moving from 100 to 150 units away from the other magnifies by 1.5 around their
    // midpoint. Distances of 1 or less before the move are skipped to keep the division sane.
    if (before > 1.f && after > 0.f && before != after) magnify((new_pos + other) * 0.5f, after / before);
}

void UiRoot::touch_move(int touch, Vec2 pos) {
    auto it = touches_.find(touch);
    if (it == touches_.end()) return;
    // Must run before t.last changes, because it reads the old position there. It also calls
    // handlers, hence the second lookup.
    pinch_update(touch, pos);
    it = touches_.find(touch);
    if (it == touches_.end()) return;
    Touch& t = it->second;
    InputEvent e;
    e.type = EventType::MOTION;
    e.touch = touch;
    e.pressed = true;
    e.pos = pos;
    e.delta = pos - t.last;
    t.last = pos;
    // Crossing the slop is final for this touch: coming back to the start does not bring the long
    // press back.
    if (glm::length(pos - t.start) > LONG_PRESS_SLOP) {
        t.still = false;
        t.long_press.stop();
    }
    Widget* cap = t.capture.get();
    Widget* base = cap ? cap : t.origin.get();
    if (!base) return;
    // Ancestors are asked from the nearest outwards, and only those above the current holder.
    // Whoever takes over gets later motion through capture, while the old holder gets CANCEL so
    // that it does not wait for a release.
    for (auto& a : ancestors_of(base)) {
        Widget* w = a.get();
        if (w && w->intercept(e)) {
            if (Widget* old = t.capture.get()) {
                InputEvent c = e;
                c.type = EventType::CANCEL;
                deliver(old, c);
            }
            // The CANCEL handler may have ended the touch, and indexing the map then would create
            // a new one.
            if (touches_.count(touch)) touches_[touch].capture = a;
            return;
        }
    }
    if ((cap = t.capture.get())) deliver(cap, e);
}

void UiRoot::touch_up(int touch, Vec2 pos) {
    auto it = touches_.find(touch);
    if (it == touches_.end()) return;
    WidgetRef cap = it->second.capture;
    WidgetRef base = cap ? cap : it->second.origin;
    // Erased before any handler runs, so handlers already see the lower touch count and a nested
    // release of the same id does nothing.
    touches_.erase(it);
    InputEvent e;
    e.type = EventType::RELEASE;
    e.touch = touch;
    e.pos = pos;
    if (Widget* w = base.get()) {
        for (auto& a : ancestors_of(w))
            if (Widget* aw = a.get()) aw->intercept(e);
    }
    if (Widget* w = cap.get()) deliver(w, e);
}

void UiRoot::cancel_touches() {
    std::map<int, Touch> gone;
    // Swapping first means handlers see no touches down, and changes they make to the map do not
    // disturb this loop.
    gone.swap(touches_);
    for (auto& [id, t] : gone) {
        t.long_press.stop();
        InputEvent e;
        e.type = EventType::CANCEL;
        e.touch = id;
        e.pos = t.last;
        if (Widget* w = t.capture.get()) deliver(w, e);
    }
}

void UiRoot::tap(Vec2 pos, int touch) {
    touch_down(touch, pos);
    touch_up(touch, pos);
}

void UiRoot::hover(Vec2 pos) {
    Widget* w = hit_test(pos);
    if (w == hover_.get()) return;
    InputEvent e;
    e.pos = pos;
    if (Widget* old = hover_.get()) {
        e.type = EventType::HOVER_EXIT;
        deliver(old, e);
    }
    hover_ = w ? w->ref() : WidgetRef();
    if ((w = hover_.get())) {
        e.type = EventType::HOVER_ENTER;
        deliver(w, e);
    }
}

void UiRoot::wheel(Vec2 pos, Vec2 steps) {
    InputEvent e;
    e.type = EventType::WHEEL;
    e.pos = pos;
    e.wheel = steps;
    bubble(hit_test(pos), e, true);
}

void UiRoot::magnify(Vec2 pos, float factor) {
    InputEvent e;
    e.type = EventType::MAGNIFY;
    e.pos = pos;
    e.factor = factor;
    bubble(hit_test(pos), e, true);
}

void UiRoot::key(int keycode, std::uint16_t mods) {
    InputEvent e;
    e.type = EventType::KEY;
    e.key = keycode;
    e.mods = mods;
    if (Widget* f = focus_.get(); f && deliver(f, e)) return;
    unhandled_key.emit(keycode, mods);
}

void UiRoot::text(const std::string& utf8) {
    Widget* f = focus_.get();
    if (!f) return;
    InputEvent e;
    e.type = EventType::TEXT;
    e.text = utf8;
    deliver(f, e);
}

void UiRoot::set_focus(Widget* w) {
    if (w && !w->focusable()) w = nullptr;
    Widget* old = focus_.get();
    if (old == w) return;
    // Changed before the callbacks, so has_focus() already gives the new answer inside them.
    // Moving between two widgets starts text input again with the new rectangle, without a stop in
    // between.
    focus_ = w ? w->ref() : WidgetRef();
    if (old) old->on_focus_changed(false);
    if (w) {
        w->on_focus_changed(true);
        text_host_->start_text_input(w->canvas_rect());
    } else {
        text_host_->stop_text_input();
    }
}

}  // namespace zatra::gfx
