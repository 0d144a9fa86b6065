/*
 * Holds the wording that the command-line roles share: a short complaint for a wrong call and the
 * long description of every role and option. The complaint goes straight to standard error and
 * yields an exit code, while the long text is returned as a string and printing it is left to the
 * caller.
 */
#include "app/headless/commands.hpp"

#include <cstdio>

namespace zatra::app {

// Returning the code lets a role report and stop in one statement, as in return usage_error(...).
// The bot's parse passes the value up and run_bot stops on anything but 0, so it has to stay
// non-zero.
int usage_error(const std::string& role, const std::string& message) {
    // The message goes through %s, so a percent sign in an argument the user typed is printed as
    // it is. Role "zatra deck-code" with "unknown option '-x'" prints "zatra deck-code: unknown
    // option '-x'" and then the hint on its own line.
    std::fprintf(stderr, "%s: %s\nTry 'zatra --help'.\n", role.c_str(), message.c_str());
    // The same status that the deck-code help promises for a usage error.
    return 2;
}

std::string help_text() {
    // The whole text is one literal, joined by the compiler from adjacent pieces, so ZATRA_VERSION
    // has to be a macro that expands to a quoted string. Each piece carries its own line end;
    // without it, two lines of help would run together.
    return "Zatra " ZATRA_VERSION " - a one-against-one tactics card game\n"
           "\n"
           "Usage:\n"
           "  zatra [--data-dir DIR] [--lang pt|en] [--window WxH] [--accounts-url URL]\n"
           "      Start the game in a portrait window: the loading screen, then the main menu,\n"
           "      from which matches against the computer or two players on one device start.\n"
           "      --accounts-url names the account web service (default http://127.0.0.1:8080).\n"
           "  zatra --screen NAME [screen options] [--window WxH] [--lang pt|en]\n"
           "      Open one screen directly (the list is below); --gallery is --screen gallery,\n"
           "      every widget and animation of the theme.\n"
           "  zatra --server [--port 24690] [--accounts http://127.0.0.1:8090] [--bind ADDR]\n"
           "      Run the matchmaking and relay server (headless; --port 0 takes a free port).\n"
           "      Limits: --peers-per-address N (default 16) connections from one address,\n"
           "      --pending-per-address N (4) unfinished handshakes from one address,\n"
           "      --peer-queue-kb N (256) unacknowledged data before a peer that stopped reading\n"
           "      is cut off, --idle-limit SECONDS (220) without a match message before a paired\n"
           "      player counts as having left.\n"
           "      The log gets a line of figures (peers, matches, queue, messages/s) every\n"
           "      --stats-every SECONDS (60; 0: never) and on SIGUSR1; SIGTERM tells every peer\n"
           "      the server is stopping and exits 0 once they are gone (at most 5 s).\n"
           "  zatra simulate --matches N [--seed S] [--data-dir DIR] [--round-cap R] [--replays] [--json]\n"
           "      Play N computer-against-computer matches headless and print a summary; with\n"
           "      --replays each match is also kept as a replay and played back from its file.\n"
           "  zatra replay FILE [--json]\n"
           "      Play a replay (or a desync report) headless and compare every checksum: exit 0\n"
           "      when all agree, 1 at the first difference, 2 for a damaged or foreign file.\n"
           "  zatra deck-code --encode ID,ID,... | --decode CODE [--lang pt|en]\n"
           "      Print the deck code of 18 card ids, or the card ids of a code one per line:\n"
           "      exit 0 done, 1 a refused deck or code (the reason on standard error), 2 usage.\n"
           "  zatra bot (--server ADDR[:PORT] [--ranked] | --host NAME [--port P] [--announce-to ADDR]\n"
           "            | --join IP[:PORT]) [--data-dir DIR] [--matches N] [--bind ADDR] [--round-cap R]\n"
           "      A headless player for tests and load. A hosted room listens on 127.0.0.1 unless\n"
           "      --bind says otherwise, and announces itself only to the --announce-to address.\n"
           "\n"
           "Common options:\n"
           "  --data-dir DIR   keep the profile in DIR instead of the per-user folder\n"
           "  --lang pt|en     language of the texts (the profile's choice otherwise)\n"
           "  --help           show this text\n"
           "  --version        print the version\n"
           "\n"
           "Screen testing (windowed game):\n"
           "  --script FILE    play a script of taps, drags, waits, checks and shots (then quit)\n"
           "  --shots DIR      where the script's shots are written as PNG (default: screenshots)\n"
           "  --frames N       quit after N frames\n"
           "  --monkey SEED    random taps, drags, long presses, pinches, wheel and back key for\n"
           "                   --frames N frames, the same for the same seed; nothing leaves the\n"
           "                   machine meanwhile; exit 0 unless a check failed\n"
           "  --stats          print CPU time and draw calls per frame at the end\n"
           "  --no-vsync       do not wait for the display between frames\n"
           "\n"
           "The account web service is the separate program zatra-accounts (see its --help).\n";
}

}  // namespace zatra::app
