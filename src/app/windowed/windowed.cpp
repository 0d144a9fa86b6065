#include "app/windowed/windowed.hpp"

#include <cstdio>

namespace zatra::app {

int run_windowed(const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "--data-dir" || a == "--lang" || a == "--window") {
            if (i + 1 >= args.size()) return usage_error("zatra", a + " needs a value");
            ++i;
        } else if (a != "--gallery") {
            return usage_error("zatra", "unknown option '" + a + "'");
        }
    }
    std::fputs("zatra: the game's window is not built yet. What works today: 'zatra --help';\n"
               "the headless roles follow as they land.\n", stderr);
    return 3;
}

}  // namespace zatra::app
