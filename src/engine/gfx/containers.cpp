/*
 * Lays out child widgets in two passes: content_min_size() adds up what the visible children need,
 * and arrange() turns the container's final size into one rectangle per child for fit_child(). A
 * width of -1 stands for no limit, so a real width is kept from going below zero on its way down
 * to the children. ScrollArea builds on this with a movable content child: drags, the wheel,
 * inertia and code all go through set_scroll(), which clamps the offset and moves the content.
 */
#include "engine/gfx/containers.hpp"

#include "engine/gfx/ui_root.hpp"

#include <cmath>

namespace zatra::gfx {

namespace {
// Calls f on the visible children in child order. Indices counted inside f skip hidden children,
// so a grid closes up over them.
template <class F>
void for_visible(const Widget& w, F&& f) {
    for (auto& c : w.children())
        if (c->visible()) f(*c);
}
}  // namespace

// ---- BoxContainer

Vec2 BoxContainer::content_min_size(float width) const {
    Vec2 m{0, 0};
    int n = 0;
    for_visible(*this, [&](Widget& c) {
        // A column passes its width down because a child's height may depend on it; a row sets no
        // limit.
        const Vec2 cm = c.min_size(vertical_ ? width : -1);
        if (vertical_) {
            m.y += cm.y;
            m.x = std::max(m.x, cm.x);
        } else {
            m.x += cm.x;
            m.y = std::max(m.y, cm.y);
        }
        ++n;
    });
    if (n > 1) (vertical_ ? m.y : m.x) += sep_ * (n - 1);
    return m;
}

// Works in three steps: sum the minimum lengths and stretch ratios, find the room left over, then
// walk along the axis handing out slots. Across the axis each slot spans the whole container.
void BoxContainer::arrange() {
    const Vec2 sz = size();
    std::vector<Widget*> items;
    std::vector<float> mins;
    float total = 0, ratio_sum = 0;
    for_visible(*this, [&](Widget& c) {
        items.push_back(&c);
        const float m = vertical_ ? c.min_size(sz.x).y : c.min_size().x;
        mins.push_back(m);
        total += m;
        const unsigned f = vertical_ ? c.v_flags : c.h_flags;
        if (f & EXPAND) ratio_sum += c.stretch_ratio;
    });
    // Must come before the separator count below, where size() - 1 would wrap around for an empty
    // list.
    if (items.empty()) return;
    total += sep_ * static_cast<float>(items.size() - 1);
    const float avail = (vertical_ ? sz.y : sz.x);
    // When the children need more than there is, extra is 0: they keep their minimum lengths and
    // run past the end.
    const float extra = std::max(0.f, avail - total);
    float pos = 0;
    // Alignment matters only when no child takes the spare room; otherwise nothing is left to
    // shift by.
    if (ratio_sum == 0) {
        if (align_ == BoxAlign::CENTER)
            pos = extra * 0.5f;
        else if (align_ == BoxAlign::END)
            pos = extra;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        Widget& c = *items[i];
        const unsigned f = vertical_ ? c.v_flags : c.h_flags;
        float len = mins[i];
        // With 100 units to spare and ratios 1 and 3, the two children grow by 25 and 75 on top of
        // their minimum lengths.
        if ((f & EXPAND) && ratio_sum > 0) len += extra * c.stretch_ratio / ratio_sum;
        const Rect slot = vertical_ ? Rect{{0, pos}, {sz.x, len}} : Rect{{pos, 0}, {len, sz.y}};
        fit_child(c, slot);
        pos += len + sep_;
    }
}

// ---- GridContainer

void GridContainer::measure(std::vector<float>& colw, std::vector<float>& rowh) const {
    colw.assign(static_cast<std::size_t>(cols_), 0.f);
    rowh.clear();
    int i = 0;
    for_visible(*this, [&](Widget& c) {
        const Vec2 m = c.min_size();
        // Cells fill row by row: with 3 columns the fifth visible child (i = 4) lands in row 1,
        // column 1. As i grows by one, a single push_back is enough to open a new row.
        const auto col = static_cast<std::size_t>(i % cols_), row = static_cast<std::size_t>(i / cols_);
        if (rowh.size() <= row) rowh.push_back(0);
        colw[col] = std::max(colw[col], m.x);
        rowh[row] = std::max(rowh[row], m.y);
        ++i;
    });
}

Vec2 GridContainer::content_min_size(float) const {
    std::vector<float> colw, rowh;
    measure(colw, rowh);
    Vec2 m{0, 0};
    int used_cols = 0;
    for (float w : colw) m.x += w;
    for (float h : rowh) m.y += h;
    int n = 0;
    for_visible(*this, [&](Widget&) { ++n; });
    // Gaps count only between columns in use: 2 children in a 4-column grid need one gap, not
    // three.
    used_cols = std::min(n, cols_);
    if (used_cols > 1) m.x += hsep_ * (used_cols - 1);
    if (rowh.size() > 1) m.y += vsep_ * static_cast<float>(rowh.size() - 1);
    return m;
}

void GridContainer::arrange() {
    std::vector<float> colw, rowh;
    measure(colw, rowh);
    std::vector<bool> col_expand(colw.size(), false), row_expand(rowh.size(), false);
    int i = 0;
    for_visible(*this, [&](Widget& c) {
        // One expanding child is enough to make its whole column or row expand.
        if (c.h_flags & EXPAND) col_expand[static_cast<std::size_t>(i % cols_)] = true;
        if (c.v_flags & EXPAND) row_expand[static_cast<std::size_t>(i / cols_)] = true;
        ++i;
    });
    const Vec2 need = content_min_size(size().x);
    // Shares the spare room equally among the expanding lines; stretch ratios play no part here.
    // Without spare room the lengths stay at their minimum.
    auto spread = [](std::vector<float>& lens, const std::vector<bool>& ex, float extra) {
        const auto n = std::count(ex.begin(), ex.end(), true);
        if (n == 0 || extra <= 0) return;
        for (std::size_t k = 0; k < lens.size(); ++k)
            if (ex[k]) lens[k] += extra / static_cast<float>(n);
    };
    spread(colw, col_expand, size().x - need.x);
    spread(rowh, row_expand, size().y - need.y);
    i = 0;
    float y = 0;
    std::vector<float> colx(colw.size(), 0);
    for (std::size_t k = 1; k < colw.size(); ++k) colx[k] = colx[k - 1] + colw[k - 1] + hsep_;
    for_visible(*this, [&](Widget& c) {
        const auto col = static_cast<std::size_t>(i % cols_), row = static_cast<std::size_t>(i / cols_);
        // The first cell of each later row moves y down past the row before it, so the children
        // must be visited in order.
        if (col == 0 && row > 0) y += rowh[row - 1] + vsep_;
        fit_child(c, {{colx[col], y}, {colw[col], rowh[row]}});
        ++i;
    });
}

// ---- FlowContainer

std::vector<FlowContainer::Placed> FlowContainer::flow(float width, float& height, int& rows) const {
    std::vector<Placed> out;
    std::vector<std::size_t> row_start;
    std::vector<float> row_w;
    float x = 0, y = 0, row_h = 0;
    rows = 0;
    for_visible(*this, [&](Widget& c) {
        const Vec2 m = c.min_size();
        // The first child opens row 0. The x > 0 test lets a child wider than the container stay
        // at the start of a row instead of leaving an empty row above it. With width 100, gaps of
        // 10 and three children 40 wide, the third would start at 100 and wraps.
        if (rows == 0 || (width >= 0 && x > 0 && x + m.x > width)) {
            if (rows > 0) {
                // x already includes the gap after the last child, so it is taken off: in that
                // example the row is 100 - 10 = 90 wide, and centring shifts it by 5.
                row_w.push_back(x - hsep_);
                y += row_h + vsep_;
            }
            row_start.push_back(out.size());
            x = 0;
            row_h = 0;
            ++rows;
        }
        out.push_back({&c, {{x, y}, m}});
        x += m.x + hsep_;
        row_h = std::max(row_h, m.y);
    });
    // The loop records a row's width only when the next one starts, so the last row is added here.
    if (rows > 0) row_w.push_back(x - hsep_);
    height = rows > 0 ? y + row_h : 0;
    // Each row shifted for the alignment.
    if (width >= 0 && align_ != BoxAlign::BEGIN) {
        for (std::size_t r = 0; r < row_start.size(); ++r) {
            const std::size_t end = r + 1 < row_start.size() ? row_start[r + 1] : out.size();
            const float shift = (width - row_w[r]) * (align_ == BoxAlign::CENTER ? 0.5f : 1.f);
            for (std::size_t k = row_start[r]; k < end; ++k) out[k].r.pos.x += shift;
        }
    }
    return out;
}

Vec2 FlowContainer::content_min_size(float width) const {
    float h = 0;
    int rows = 0;
    float widest = 0;
    // The narrowest usable width is that of the widest child, since everything else can wrap; the
    // height is the one for the width asked about.
    for_visible(*this, [&](Widget& c) { widest = std::max(widest, c.min_size().x); });
    flow(width >= 0 ? width : -1, h, rows);
    return {widest, h};
}

void FlowContainer::arrange() {
    float h = 0;
    for (auto& p : flow(size().x, h, rows_)) fit_child(*p.w, p.r);
}

// ---- MarginContainer, CenterContainer, StackLayer

Vec2 MarginContainer::content_min_size(float width) const {
    Vec2 m{0, 0};
    // Clamped at 0, because margins larger than the width would give a negative number, which the
    // children would read as no limit.
    const float inner = width >= 0 ? std::max(0.f, width - m_.left - m_.right) : -1;
    for_visible(*this, [&](Widget& c) { m = glm::max(m, c.min_size(inner)); });
    return m + m_.total();
}

void MarginContainer::arrange() {
    const Rect r{{m_.left, m_.top}, glm::max(Vec2(0), size() - m_.total())};
    for_visible(*this, [&](Widget& c) { fit_child(c, r); });
}

Vec2 CenterContainer::content_min_size(float) const {
    Vec2 m{0, 0};
    for_visible(*this, [&](Widget& c) { m = glm::max(m, c.min_size()); });
    return m;
}

void CenterContainer::arrange() {
    for_visible(*this, [&](Widget& c) {
        Vec2 m = c.min_size();
        // Asked again at the chosen width, as the height may differ from the unlimited one.
        m = c.min_size(m.x);
        const Vec2 p = glm::floor((size() - m) * 0.5f);
        const unsigned hf = c.h_flags, vf = c.v_flags;
        // The child's own flags are set aside so that fit_child() fills the centred rectangle
        // exactly, and put back afterwards.
        c.h_flags = c.v_flags = FILL;
        fit_child(c, {p, m});
        c.h_flags = hf;
        c.v_flags = vf;
    });
}

Vec2 StackLayer::content_min_size(float width) const {
    Vec2 m{0, 0};
    for_visible(*this, [&](Widget& c) { m = glm::max(m, c.min_size(width)); });
    return m;
}

void StackLayer::arrange() {
    for_visible(*this, [&](Widget& c) { fit_child(c, local_rect()); });
}

// ---- Panel

Vec2 Panel::content_min_size(float width) const {
    const Margins m = style_ ? style_->content : Margins{};
    const float inner = width >= 0 ? std::max(0.f, width - m.left - m.right) : -1;
    Vec2 out{0, 0};
    for_visible(*this, [&](Widget& c) { out = glm::max(out, c.min_size(inner)); });
    return out + m.total();
}

void Panel::arrange() {
    const Margins m = style_ ? style_->content : Margins{};
    const Rect r{{m.left, m.top}, glm::max(Vec2(0), size() - m.total())};
    for_visible(*this, [&](Widget& c) { fit_child(c, r); });
}

void Panel::draw(Renderer& r) {
    if (style_) r.draw_box(local_rect(), *style_);
}

// ---- ScrollArea

ScrollArea::ScrollArea(bool vertical, bool horizontal) : v_(vertical), h_(horizontal) { set_clip_children(true); }

ScrollArea::~ScrollArea() = default;

Vec2 ScrollArea::content_min_size(float width) const {
    Widget* c = content();
    if (!c) return {0, 0};
    const Vec2 m = c->min_size(h_ ? -1 : width);
    // A scrolling axis asks for no room of its own, so a parent can make the area smaller than its
    // content.
    return {h_ ? 0.f : m.x, v_ ? 0.f : m.y};
}

Vec2 ScrollArea::max_scroll() const {
    Widget* c = content();
    if (!c) return {0, 0};
    return glm::max(Vec2(0), c->size() - size());
}

void ScrollArea::place_content() {
    Widget* c = content();
    if (!c) return;
    c->set_position(content_origin_ - scroll_);
}

void ScrollArea::set_scroll(Vec2 s) {
    const Vec2 mx = max_scroll();
    // An axis that does not scroll is held at 0. max_scroll() is never negative, which keeps the
    // clamp's bounds in order.
    scroll_ = {h_ ? std::clamp(s.x, 0.f, mx.x) : 0.f, v_ ? std::clamp(s.y, 0.f, mx.y) : 0.f};
    place_content();
}

void ScrollArea::ensure_visible(const Widget& w, float margin) {
    Widget* c = content();
    if (!c || !(c == &w || c->is_ancestor_of(&w))) return;
    // The widget's box in the content's coordinates (unscrolled).
    Vec2 lo{0, 0}, hi = c->size();
    if (&w != c) {
        lo = w.position();
        // Adds up positions from the widget to just below the content. The content's own position
        // is left out because it carries the scroll offset.
        for (const Widget* p = w.parent(); p && p != c; p = p->parent()) lo += p->position();
        hi = lo + w.size();
    }
    lo -= Vec2(margin);
    hi += Vec2(margin);
    Vec2 s = scroll_;
    const Vec2 view = size();
    // The far edge is handled first and the near edge last, so a box larger than the view shows
    // its start. In a view of 400 at scroll 0, a box from 500 to 560 gives a scroll of 160.
    for (int axis = 0; axis < 2; ++axis) {
        if (hi[axis] - s[axis] > view[axis]) s[axis] = hi[axis] - view[axis];
        if (lo[axis] < s[axis]) s[axis] = lo[axis];
    }
    set_scroll(s);
}

void ScrollArea::arrange() {
    Widget* c = content();
    if (!c) return;
    const Vec2 sz = size();
    // The content is at least as large as the view. Its width is settled first because the height
    // is measured at that width.
    const float w = h_ ? std::max(sz.x, c->min_size().x) : sz.x;
    const float h = v_ ? std::max(sz.y, c->min_size(w).y) : sz.y;
    fit_child(*c, {{0, 0}, {w, h}});
    // Read right after fit_child(), while the position is still unscrolled; set_scroll() then
    // moves the content away from it.
    content_origin_ = c->position();
    set_scroll(scroll_);  // clamps to the new size
}

// A press, whether a child took it or not, may become a drag of this area.
void ScrollArea::start_watching(const InputEvent& e) {
    watching_ = true;
    dragging_ = false;
    touch_ = e.touch;
    press_pos_ = e.pos;
    velocity_ = {0, 0};
    // A new press stops a glide that is still running.
    inertia_.disconnect();
}

bool ScrollArea::intercept(InputEvent& e) {
    switch (e.type) {
        case EventType::PRESS: start_watching(e); return false;
        case EventType::MOTION: {
            if (!watching_ || e.touch != touch_ || dragging_) return false;
            const Vec2 d = e.pos - press_pos_;
            // Only movement along a scrolling axis counts, so a sideways swipe in a vertical list
            // does not take the touch from the child.
            const float along = (v_ ? std::abs(d.y) : 0.f) + (h_ ? std::abs(d.x) : 0.f);
            const Vec2 mx = max_scroll();
            // With nothing to scroll, the child keeps its touch however far it moves.
            if (along > DRAG_THRESHOLD && (mx.x > 0 || mx.y > 0)) {
                dragging_ = true;
                // Starts the clock at the takeover, so that the first speed is not measured from
                // an older drag.
                if (UiRoot* r = ui_root()) last_motion_time_ = r->scheduler().now();
                return true;
            }
            return false;
        }
        case EventType::RELEASE:
            if (e.touch == touch_) watching_ = false;
            return false;
        default: return false;
    }
}

bool ScrollArea::on_input(InputEvent& e) {
    switch (e.type) {
        case EventType::PRESS: start_watching(e); return true;
        case EventType::MOTION: {
            if (e.touch != touch_) return false;
            if (!dragging_ && glm::length(e.pos - press_pos_) > DRAG_THRESHOLD) dragging_ = true;
            if (!dragging_) return true;
            const Vec2 d = {h_ ? e.delta.x : 0.f, v_ ? e.delta.y : 0.f};
            set_scroll(scroll_ - d);
            if (UiRoot* r = ui_root()) {
                const double now = r->scheduler().now();
                // The floor of 1/240 s avoids a division by zero when two motions arrive at the
                // same scheduler time.
                const double dt = std::max(1.0 / 240, now - last_motion_time_);
                last_motion_time_ = now;
                const Vec2 v = -d / static_cast<float>(dt);
                // Blends in 60% of the newest speed to smooth out jitter: two samples of 600
                // starting from rest give 360, then 504.
                velocity_ = velocity_ * 0.4f + v * 0.6f;
            }
            return true;
        }
        case EventType::RELEASE:
            watching_ = false;
            if (dragging_) {
                dragging_ = false;
                start_inertia();
            }
            return true;
        case EventType::CANCEL: watching_ = dragging_ = false; return true;
        case EventType::WHEEL: {
            const Vec2 before = scroll_;
            if (v_)
                set_scroll(scroll_ - Vec2(0, e.wheel.y * WHEEL_STEP));
            else if (h_)
                set_scroll(scroll_ - Vec2(e.wheel.y * WHEEL_STEP, 0));
            // At the end of the range nothing moves, and the event is reported as not handled.
            return scroll_ != before;
        }
        default: return false;
    }
}

void ScrollArea::start_inertia() {
    UiRoot* r = ui_root();
    if (!r || glm::length(velocity_) < 30.f) {
        velocity_ = {0, 0};
        return;
    }
    inertia_ = r->scheduler().frame.connect([this](double dt) { step_inertia(dt); });
}

void ScrollArea::step_inertia(double dt) {
    const Vec2 before = scroll_;
    set_scroll(scroll_ + velocity_ * static_cast<float>(dt));
    // Exponential decay makes the slowdown independent of the frame rate: with FRICTION at 5, the
    // speed drops to about 37% in 0.2 s.
    velocity_ *= static_cast<float>(std::exp(-FRICTION * dt));
    // Also ends when the scroll no longer changes, as at an edge.
    if (glm::length(velocity_) < 10.f || scroll_ == before) {
        velocity_ = {0, 0};
        inertia_.disconnect();
    }
}

void ScrollArea::draw_over(Renderer& r) {
    const Vec2 mx = max_scroll();
    if (!v_ || mx.y <= 0) return;
    Widget* c = content();
    const float h = size().y, total = c ? c->size().y : h;
    // The bar's share of the view equals the view's share of the content, but is at least 40. A
    // view of 400 over 1600 gives a bar of 100; at scroll 600 of 1200 it sits at 150. The early
    // return above rules out dividing by a zero range.
    const float bar = std::max(40.f, h * h / total);
    const float y = (h - bar) * (scroll_.y / mx.y);
    StyleBox s;
    s.bg = Color(1, 1, 1, dragging_ || glm::length(velocity_) > 0 ? 0.45f : 0.18f);
    s.radius = 4;
    r.draw_box({{size().x - 10, y}, {6, bar}}, s);
}

}  // namespace zatra::gfx
