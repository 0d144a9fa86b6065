#pragma once
// Shared helpers of the interface tests: a tree on a manual clock and the game font.
#include "engine/gfx/ui_root.hpp"
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"

#include <gtest/gtest.h>

namespace zatra::gfx::test {

inline FontRef game_font() {
    static FontRef f = Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    return f;
}

struct Tree {
    Scheduler sched;
    UiRoot ui{sched};
    Widget& root() { return ui.root(); }
    // One frame: the clock, then layout.
    void frame(double dt = 1.0 / 60) {
        sched.advance(dt);
        ui.update();
    }
};

inline void expect_rect(const Widget& w, Rect r) {
    EXPECT_FLOAT_EQ(w.position().x, r.pos.x) << w.name;
    EXPECT_FLOAT_EQ(w.position().y, r.pos.y) << w.name;
    EXPECT_FLOAT_EQ(w.size().x, r.size.x) << w.name;
    EXPECT_FLOAT_EQ(w.size().y, r.size.y) << w.name;
}

}  // namespace zatra::gfx::test
