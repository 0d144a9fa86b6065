// Roles whose code has not landed yet say so plainly instead of pretending to run.
#include "app/headless/commands.hpp"

#include <cstdio>

namespace zatra::app {

#ifndef ZATRA_HAVE_SIMULATE
int run_simulate(const Args&) {
    std::fputs("zatra simulate: not built yet (it comes with the card play and computer opponent work)\n", stderr);
    return 3;
}
#endif
#ifndef ZATRA_HAVE_SERVER
int run_server(const Args&) {
    std::fputs("zatra --server: not built yet (it comes with the online play work)\n", stderr);
    return 3;
}
int run_bot(const Args&) {
    std::fputs("zatra bot: not built yet (it comes with the online play work)\n", stderr);
    return 3;
}
#endif

}  // namespace zatra::app
