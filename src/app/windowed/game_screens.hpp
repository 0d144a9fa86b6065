#pragma once
// The game's screens by name, for `zatra --screen NAME [options]`, scripts and random-input
// runs. The names stay stable: tests and scripts use them.
#include "engine/gfx/screen_registry.hpp"

#include <functional>
#include <string>

namespace zatra {

class GameServices;

// Where the screens find the game's services when they open. A command line is checked
// against the registry before the services exist, so they are asked for only then.
using ServicesSource = std::function<GameServices&()>;

// Adds every screen built so far.
void register_game_screens(gfx::ScreenRegistry& registry, ServicesSource services);

// "  NAME  options" lines for --help (needs no services).
std::string game_screens_usage();

}  // namespace zatra
