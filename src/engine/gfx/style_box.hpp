#pragma once
// A flat style box: fill, border, rounded corners, a soft drop shadow and the margins that
// the content keeps from its edges. Shared between widgets and states by pointer, so a
// caller can copy one, change it and animate the copy.
#include "engine/gfx/geometry.hpp"

#include <memory>

namespace zatra::gfx {

struct StyleBox {
    Color bg{0, 0, 0, 0};
    Color border{0, 0, 0, 0};
    float border_width = 0;
    float radius = 0;
    Color shadow{0, 0, 0, 0};
    float shadow_size = 0;
    Vec2 shadow_offset{0, 0};
    bool anti_aliased = true;
    Margins content{0, 0, 0, 0};

    bool draws_nothing() const {
        return bg.a <= 0 && (border.a <= 0 || border_width <= 0) && (shadow.a <= 0 || shadow_size <= 0);
    }
};

using StyleRef = std::shared_ptr<StyleBox>;

inline StyleRef make_style(const StyleBox& s) { return std::make_shared<StyleBox>(s); }

}  // namespace zatra::gfx
