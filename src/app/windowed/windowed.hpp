#pragma once
#include "app/headless/commands.hpp"

namespace zatra::app {
// The game in its window (and --gallery). Returns the exit code.
int run_windowed(const Args& args);
}
