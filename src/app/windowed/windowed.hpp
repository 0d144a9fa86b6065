#pragma once
#include "app/headless/commands.hpp"

namespace zatra::app {
// The game in its window: [--data-dir DIR] [--lang pt|en] [--window WxH] [--gallery], and
// for screen tests [--script FILE] [--shots DIR] [--frames N] [--stats] [--no-vsync].
// Returns the exit code.
int run_windowed(const Args& args);
}  // namespace zatra::app
