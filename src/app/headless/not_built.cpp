// Roles whose code has not landed yet say so plainly instead of pretending to run.
#include "app/headless/commands.hpp"

#include <cstdio>

namespace zatra::app {

int run_bot(const Args&) {
    std::fputs("zatra bot: not built yet (it comes with the online play work)\n", stderr);
    return 3;
}

}  // namespace zatra::app
