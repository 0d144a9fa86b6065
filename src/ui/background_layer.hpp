#pragma once
// A full-screen background picture (a background skin) that cross-fades to the next one.
// Two picture layers cover the widget with their aspect kept (what overflows is cropped);
// a new picture fades in over the one that was in front. Lets every touch pass through.
#include "engine/gfx/widgets.hpp"

#include <functional>
#include <string>

namespace zatra {

class UITheme;

class BackgroundLayer : public gfx::Widget {
public:
    static constexpr double FADE_TIME = 0.6;

    explicit BackgroundLayer(UITheme& theme);

    // Shows the background skin `id`; the id already shown does nothing.
    void show_background(const std::string& id, bool instant = false);

    // Where pictures come from (by path under the resource root); by default straight from
    // the file, so a screen that keeps pictures in memory can hand them over instead.
    using Loader = std::function<gfx::TextureRef(const std::string& relative)>;
    void set_loader(Loader l) { loader_ = std::move(l); }

    const std::string& current_id() const { return current_id_; }
    gfx::TextureRect& back() { return *back_; }
    gfx::TextureRect& front() { return *front_; }

private:
    // The picture read at the window's size when it is larger than that; null otherwise.
    gfx::TextureRef window_sized(const std::string& relative) const;
    UITheme& theme_;
    std::string current_id_;
    Loader loader_;
    gfx::TextureRect* back_;
    gfx::TextureRect* front_;
};

}  // namespace zatra
