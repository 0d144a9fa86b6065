// zatra: the game, and by a role word or flag its headless roles.
#include "app/headless/commands.hpp"

#include <cstdio>
#include <string>
#include <vector>

#ifdef ZATRA_HAVE_WINDOW
#include "app/windowed/windowed.hpp"
#endif

// The order of the tests decides who answers a flag. Role words count only as the first argument,
// and --help or --version found anywhere wins over the bot and server roles below.
int main(int argc, char** argv) {
    using namespace zatra::app;
    Args args(argv + 1, argv + argc);
    // The simulate role answers its own --help.
    if (!args.empty() && args[0] == "simulate") return run_simulate(Args(args.begin() + 1, args.end()));
    // Like simulate, replay and deck-code leave before the help scan, so a --help after them
    // reaches the role itself.
    if (!args.empty() && args[0] == "replay") return run_replay(Args(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "deck-code") return run_deck_code(Args(args.begin() + 1, args.end()));
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(help_text().c_str(), stdout);
#ifdef ZATRA_HAVE_WINDOW
            std::fputs(("\n" + windowed_help()).c_str(), stdout);
#endif
            return 0;
        }
        if (a == "--version") {
            std::puts(ZATRA_VERSION);
            return 0;
        }
    }
    if (!args.empty() && args[0] == "bot") return run_bot(Args(args.begin() + 1, args.end()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--server") {
            // The flag may stand anywhere: "a --server b" runs the server with "a b". Only the
            // first --server is taken out.
            Args rest(args.begin(), args.end());
            rest.erase(rest.begin() + static_cast<long>(i));
            return run_server(rest);
        }
    }
#ifdef ZATRA_HAVE_WINDOW
    return run_windowed(args);
#else
    // rfind from position 0 tests just the start of the word. Flags, or no arguments, go on to the
    // message below.
    if (!args.empty() && args[0].rfind("--", 0) != 0) return usage_error("zatra", "unknown command '" + args[0] + "'");
    std::fputs("zatra: this build has no window (configured with ZATRA_BUILD_GFX=OFF); "
               "use 'zatra simulate', 'zatra --server' or 'zatra bot'.\n",
               stderr);
    return 2;
#endif
}
