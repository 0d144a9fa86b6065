#pragma once
#include "app/headless/commands.hpp"

#include <string>

namespace zatra::app {
// The game in its window: [--data-dir DIR] [--lang pt|en] [--window WxH] [--screen NAME
// [options] | --gallery], and for screen tests [--script FILE] [--shots DIR] [--frames N]
// [--monkey SEED --frames N] [--stats] [--no-vsync]. Returns the exit code.
int run_windowed(const Args& args);
// The screens --screen knows, for --help.
std::string windowed_help();
}  // namespace zatra::app
