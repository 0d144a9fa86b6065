#pragma once
// The board as the screens show it: drawn off screen into a target the size of the view
// widget that shows it (made on the first draw, resized with the view), so every screen
// with a board sets it up the same way.
//
//   BoardViewTarget board_view;
//   auto* view = board_view.add_view(page(), top, bottom_inset);
//   view->before_draw = [this](gfx::Renderer& r) { board_view.draw(r, *board); };
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/viewport.hpp"
#include "scenes/match/board3d.hpp"

#include <memory>
#include <string>

namespace zatra {

class Loc;
class UITheme;

// The default background picture behind a board, across the whole of `parent`.
void add_board_background(gfx::Widget& parent, UITheme& theme);

// The camera button: the views in turn, and its caption for one.
CamMode next_camera_mode(CamMode mode);
std::string camera_mode_label(CamMode mode, const Loc& loc);

class BoardViewTarget {
public:
    // A view named "board_view" across the whole width of `parent`, from `top` down to
    // `bottom_inset` above its bottom edge (canvas units). A rebuilt page gets a new view
    // that shows the same target.
    gfx::ViewportWidget* add_view(gfx::Widget& parent, float top, float bottom_inset);
    gfx::ViewportWidget* view() const { return view_; }

    // Draws the board into the target at the view's size in pixels; false when no target
    // could be made (said once on standard error).
    bool draw(gfx::Renderer& renderer, Board3D& board);

private:
    std::unique_ptr<gfx::RenderTarget> target_;
    gfx::ViewportWidget* view_ = nullptr;
    bool failed_ = false;
};

}  // namespace zatra
