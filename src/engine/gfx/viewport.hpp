#pragma once
// Render targets inside the widget tree, both ways round.
//
// ViewportWidget shows a picture (usually a RenderTarget's texture(), e.g. a 3D scene)
// stretched over the widget, and hands pointer events to its owner in the picture's own
// pixels (x right, y down, 0 to its width and height), whatever size the widget is laid
// out at. `before_draw` runs just before the picture is drawn each frame: the place to draw
// into the target.
//
// render_widget_to_target() draws a widget subtree into a target instead of the screen
// (a card face to put on a 3D quad).
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/widget.hpp"

#include <functional>

namespace zatra::gfx {

class ViewportWidget : public Widget {
public:
    // `picture` may be null (nothing drawn, input still delivered by the widget's size).
    explicit ViewportWidget(TextureRef picture = nullptr);

    void set_picture(TextureRef p) { picture_ = std::move(p); }
    const TextureRef& picture() const { return picture_; }
    // The size input is scaled to: the picture's size in pixels, or the widget's own size
    // when there is no picture.
    Vec2 picture_size() const;
    // A point in the widget's coordinates in the picture's pixels.
    Vec2 to_picture_px(Vec2 local) const;

    // Pointer events (press, release, motion, cancel, long press, wheel, pinch, hover) with
    // the point in the picture's pixels; return true when handled.
    std::function<bool(const InputEvent&, Vec2 picture_px)> on_pointer;
    // Called with the renderer before the picture is drawn.
    std::function<void(Renderer&)> before_draw;

    void draw(Renderer& r) override;
    bool on_input(InputEvent& e) override;

private:
    TextureRef picture_;
};

// Draws `w` and its children into `target`, cleared to transparent first. The widget's own
// position, scale and rotation are left out: its top-left corner lands on the target's
// and its rectangle is scaled uniformly to fit the target (design units to pixels: the
// smaller of target width / widget width and target height / widget height). Lay the
// subtree out first (layout_now() for a widget outside any tree). Can be called inside a
// frame (the batch continues after it) or outside one.
void render_widget_to_target(Renderer& r, Widget& w, RenderTarget& target);

}  // namespace zatra::gfx
