// `zatra deck-code`: turns 18 card ids into a deck code and a code back into its ids, for
// players' tools and for checking a code outside the game.
#include "progression/deck_code.hpp"
#include "app/headless/commands.hpp"
#include "core/loc.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zatra::app {

namespace {

constexpr const char* kRole = "zatra deck-code";

// Kept by hand next to the option handling in run_deck_code, and the general help text describes
// this role as well; a new option or exit status belongs in all three places.
const char* kHelp = "Usage: zatra deck-code --encode ID,ID,... | --decode CODE [--lang pt|en]\n"
                    "\n"
                    "  --encode IDS   the 18 card ids of a deck, separated by commas; prints its code\n"
                    "  --decode CODE  prints the card ids of a code, one per line, in catalogue order\n"
                    "                 (case and blanks around the code do not matter)\n"
                    "  --lang pt|en   language of the reason given for a refused code (default pt)\n"
                    "\n"
                    "Exit status: 0 success; 1 a refused deck or code (the reason on standard error);\n"
                    "2 a usage error.\n";

// Drops every space, even inside an id, and keeps empty entries, so the result has one entry more
// than the list has commas: "a, b,,c" gives "a", "b", "" and "c".
std::vector<std::string> split_ids(const std::string& list) {
    std::vector<std::string> ids;
    std::string current;
    for (char c : list) {
        if (c == ',') {
            ids.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current += c;
        }
    }
    // The last id has no comma after it, so it is added here; an empty list yields one empty id.
    ids.push_back(current);
    return ids;
}

}  // namespace

// Only collects the options in the loop and does the work afterwards, so --lang also takes effect
// when it follows --encode or --decode.
int run_deck_code(const Args& args) {
    std::optional<std::string> encode, decode;
    Loc loc;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments are read from left to right, so a wrong option before --help still ends in a
        // usage error.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        const bool takes_value = a == "--encode" || a == "--decode" || a == "--lang";
        if (!takes_value) return usage_error(kRole, "unknown option '" + a + "'");
        if (i + 1 >= args.size()) return usage_error(kRole, a + " needs a value");
        // Stepping i past the value keeps the loop from reading it as an option, even if it starts
        // with "--".
        const std::string& value = args[++i];
        if (a == "--lang") {
            if (value != "pt" && value != "en") return usage_error(kRole, "--lang takes pt or en");
            loc.load_language(value);
        } else if (encode || decode) {
            return usage_error(kRole, "give one of --encode or --decode, once");
        } else {
            (a == "--encode" ? encode : decode) = value;
        }
    }
    // The optionals tell an option that was not given from one given with an empty value, which
    // goes on to DeckCode.
    if (!encode && !decode) return usage_error(kRole, "give --encode ID,ID,... or --decode CODE");
    std::string error;
    if (encode) {
        const std::string code = DeckCode::encode(split_ids(*encode), loc, error);
        // Refusal is recognised by a filled error string, not by the returned value, and the same
        // goes for decode below.
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kRole, error.c_str());
            return 1;
        }
        std::printf("%s\n", code.c_str());
        return 0;
    }
    const std::vector<std::string> cards = DeckCode::decode(*decode, loc, error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kRole, error.c_str());
        return 1;
    }
    // Reached only without an error, so a refused code leaves standard output empty for a calling
    // script.
    for (const auto& id : cards) std::printf("%s\n", id.c_str());
    return 0;
}

}  // namespace zatra::app
