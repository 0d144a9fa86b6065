#pragma once
// Pictures the game draws itself (currency icons, page and status icons, league badges) as
// lists of filled and stroked shapes in the widget's own units. The widget rasterises its
// list on the CPU into a texture at the pixel size it is shown at (anti-aliased, coverage
// of overlapping strokes united rather than added), and does so again only when it is
// resized or shown much larger or smaller, so the batch draws it as one picture.
#include "engine/gfx/widget.hpp"

#include <functional>
#include <vector>

namespace zatra {

struct Shape {
    enum class Kind { FILL, STROKE };
    Kind kind = Kind::FILL;
    // Filled with the even-odd rule (a second contour inside the first is a hole).
    std::vector<std::vector<gfx::Vec2>> contours;
    gfx::Color color;
    float width = 0;     // strokes
    bool closed = true;  // strokes: the last point joins the first
    // What the shape stands for, for tests and reviews ("star", "crown", "gem"...).
    const char* tag = "";
};
using Drawing = std::vector<Shape>;

// Shape makers, in the drawing's units.
std::vector<gfx::Vec2> circle_points(gfx::Vec2 center, float radius, int segments = 48);
// From angle `from` to `to` (radians, y down: -pi/2 is up).
std::vector<gfx::Vec2> arc_points(gfx::Vec2 center, float radius, float from, float to, int segments = 24);
std::vector<gfx::Vec2> rect_points(gfx::Rect r);
Shape fill(std::vector<gfx::Vec2> points, gfx::Color color, const char* tag = "");
Shape stroke(std::vector<gfx::Vec2> points, float width, gfx::Color color, bool closed = true, const char* tag = "");
Shape disc(gfx::Vec2 center, float radius, gfx::Color color, const char* tag = "");

// The drawing at `px_width` x `px_height` pixels, `scale` pixels per drawing unit, as a
// straight-alpha image.
gfx::Image rasterize(const Drawing& drawing, int px_width, int px_height, float scale);

class DrawnPicture : public gfx::Widget {
public:
    using Maker = std::function<Drawing(gfx::Vec2 size)>;
    explicit DrawnPicture(Maker make, gfx::Vec2 size = {64, 64});

    // The shapes for the current size (made again after a resize).
    const Drawing& drawing() const;
    // How many times the picture was rasterised.
    int rasterizations() const { return rasterizations_; }
    void draw(gfx::Renderer& r) override;

protected:
    void on_resized() override;

private:
    Maker make_;
    mutable Drawing drawing_;
    mutable bool drawing_valid_ = false;
    gfx::TextureRef texture_;
    int texture_px_ = 0;
    int rasterizations_ = 0;
};

}  // namespace zatra
