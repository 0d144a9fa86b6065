// `zatra deck-code`: a table of command lines with their exit status and what they print.
#include "app/headless/commands.hpp"
#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "progression/deck_code.hpp"

#include <gmock/gmock.h>

#include <string>

namespace zatra {
namespace {

struct Outcome {
    int code = 0;
    std::string out, err;
};

// Calls the command in this process with both output streams captured. The arguments start after
// the command's own name.
Outcome run(const app::Args& args) {
    Outcome r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = app::run_deck_code(args);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// The separator is left out while the result is still empty, so none leads or trails.
std::string joined(const std::vector<std::string>& ids, const char* sep) {
    std::string s;
    for (const auto& id : ids) s += (s.empty() ? "" : sep) + id;
    return s;
}

TEST(DeckCodeCommand, ExitStatusAndOutput) {
    Loc loc;
    std::string error;
    const auto& deck = CardCatalogue::DEFAULT_DECK_NAMES;
    // Computed with the library, so the table checks that the command agrees with DeckCode instead
    // of with a fixed text.
    const std::string code = DeckCode::encode(deck, loc, error);
    // The default deck has 18 cards, so the row that appends one more name is told there are 19.
    const std::string ids = joined(deck, ",");
    // Status 1 means the deck or code was refused, 2 that the command line itself was wrong.
    // Without --lang the messages are expected in Portuguese. The standard output must match
    // exactly, while err_part need only occur in the error text, so an empty one accepts anything.
    struct Case {
        app::Args args;
        int exit;
        std::string out, err_part;
    } cases[] = {
        {{"--encode", ids}, 0, code + "\n", ""},
        {{"--decode", "  " + code + " "}, 0, joined(deck, "\n") + "\n", ""},
        {{"--decode", code.substr(1), "--lang", "en"}, 1, "", "This is not a deck code"},
        {{"--decode", ""}, 1, "", "O código está vazio."},
        {{"--encode", "Mago,Mago"}, 1, "", "exatamente 18 cartas (há 2)"},
        {{"--encode", ids + ",Nope", "--lang", "en"}, 1, "", "exactly 18 cards (there are 19)"},
        {{}, 2, "", "give --encode"},
        {{"--encode"}, 2, "", "--encode needs a value"},
        {{"--decode", code, "--encode", ids}, 2, "", "once"},
        {{"--frobnicate"}, 2, "", "unknown option"},
        {{"--decode", code, "--lang", "fr"}, 2, "", "--lang takes pt or en"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.exit) << joined(c.args, " ");
        EXPECT_EQ(r.out, c.out) << joined(c.args, " ");
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.err_part)) << joined(c.args, " ");
    }
}

}  // namespace
}  // namespace zatra
