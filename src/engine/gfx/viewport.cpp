/*
 * Converts between widget units and picture pixels in both directions: a picture stretched over a
 * widget with input mapped back onto it, and a widget subtree fitted into a target.
 */
#include "engine/gfx/viewport.hpp"

#include <algorithm>

namespace zatra::gfx {

ViewportWidget::ViewportWidget(TextureRef picture) : picture_(std::move(picture)) {}

Vec2 ViewportWidget::picture_size() const {
    if (picture_ && picture_->width() > 0 && picture_->height() > 0) return picture_->size();
    return size();
}

Vec2 ViewportWidget::to_picture_px(Vec2 local) const {
    const Vec2 s = size();
    if (s.x <= 0 || s.y <= 0) return {0, 0};
    // In a widget 200 wide showing a picture 400 wide, x 50 becomes 100.
    return local * (picture_size() / s);
}

void ViewportWidget::draw(Renderer& r) {
    if (before_draw) before_draw(r);
    if (picture_) r.draw_texture(picture_, local_rect(), {}, Color());
}

bool ViewportWidget::on_input(InputEvent& e) {
    switch (e.type) {
        case EventType::KEY:
        case EventType::TEXT: return false;
        default: break;
    }
    return on_pointer && on_pointer(e, to_picture_px(e.local));
}

void render_widget_to_target(Renderer& r, Widget& w, RenderTarget& target) {
    const Vec2 s = w.size();
    const float k = s.x > 0 && s.y > 0 ? std::min(target.width() / s.x, target.height() / s.y) : 1.f;
    r.begin_target(target, k);
    // render() applies the widget's own transform, so pushing the inverse first cancels it.
    r.push_transform(w.local_transform().inverse());
    w.render(r);
    r.pop_transform();
    r.end_target();
}

}  // namespace zatra::gfx
