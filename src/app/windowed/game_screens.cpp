#include "app/windowed/game_screens.hpp"

#include "engine/gfx/screen_navigator.hpp"
#include "scenes/gallery/gallery.hpp"
#include "ui/game_services.hpp"

namespace zatra {

namespace {

using Factory = gfx::ScreenRegistry::Factory;

struct Entry {
    const char* name;
    const char* usage;
    Factory (*make)(const ServicesSource& services);
};

Factory gallery(const ServicesSource& services) {
    return gfx::no_options([services](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<Gallery>(services())); });
}

// Later screens join here under the names the scripts use.
constexpr Entry SCREENS[] = {
    {"gallery", "", gallery},
};

}  // namespace

void register_game_screens(gfx::ScreenRegistry& registry, ServicesSource services) {
    for (const Entry& e : SCREENS) registry.add(e.name, e.usage, e.make(services));
}

std::string game_screens_usage() {
    gfx::ScreenRegistry names;
    for (const Entry& e : SCREENS) names.add(e.name, e.usage, {});
    return names.usage();
}

}  // namespace zatra
