// Deck codes: every deck the computer builds survives the round trip, every one-character
// typo is refused, and bad pasted text is refused with its reason while the deck stays.
#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "player_profile_test_util.hpp"
#include "progression/deck_code.hpp"
#include "progression/profile_setup.hpp"

#include <gmock/gmock.h>

#include <algorithm>

using namespace zatra;
using namespace zatra::test;
using ::testing::HasSubstr;

namespace {

// Checks deck codes in both directions: decks are encoded, decoded and imported, then damaged text
// is fed back to see which refusal comes out. This alphabet maps each 5-bit value to one symbol,
// so value 16 is G, and it leaves out I, L, O and U. The tests use it to try every legal symbol as
// an insertion and to build codes by hand without calling the encoder. Errors travel through an
// out string that is empty on success, and the import tests also prove that a refusal leaves the
// saved profile as it was.
constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::vector<std::string> sorted_by_catalogue(std::vector<std::string> v) {
    const auto& all = CardCatalogue::ALL_CARD_NAMES;
    // A name missing from the catalogue gets the end position, so it sorts after every known card.
    auto pos = [&](const std::string& id) { return std::find(all.begin(), all.end(), id) - all.begin(); };
    // The sort need not be stable: cards that compare equal have the same name, so swapping two
    // copies changes nothing. Sorting is needed because a decoded deck comes back in catalogue
    // order, not in the order it was encoded.
    std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return pos(a) < pos(b); });
    return v;
}

// A failed encode is reported but does not stop the caller, which then goes on with whatever code
// was returned.
std::string code_of(const std::vector<std::string>& cards, const Loc& loc) {
    std::string error;
    std::string code = DeckCode::encode(cards, loc, error);
    EXPECT_EQ(error, "");
    return code;
}

// Each call also checks the decoder's contract: the card list is empty exactly when an error is
// given. A result with both cards and an error, or with neither, fails here whatever the caller
// expected.
bool accepted(const std::string& text, const Loc& loc) {
    std::string error;
    const auto cards = DeckCode::decode(text, loc, error);
    EXPECT_EQ(cards.empty(), !error.empty()) << text;
    return error.empty();
}

TEST(DeckCode, RoundTripOfTheComputersDecks) {
    Loc loc;
    // The seed fixes the deck, and each assertion prints it, so one failing deck can be rebuilt
    // alone. ASSERT stops at the first bad seed instead of reporting thousands.
    for (std::uint64_t seed = 0; seed < 10'000; ++seed) {
        Rng rng(seed);
        const auto deck = CardCatalogue::random_deck(&rng);
        const std::string code = code_of(deck, loc);
        ASSERT_EQ(code.size(), DeckCode::LENGTH) << seed;
        std::string error;
        ASSERT_EQ(DeckCode::decode(code, loc, error), sorted_by_catalogue(deck)) << seed << " " << code << error;
    }
}

TEST(DeckCode, CaseAndSurroundingBlanksDoNotMatter) {
    Loc loc;
    const std::string code = code_of(CardCatalogue::DEFAULT_DECK_NAMES, loc);
    // The format as documented: a change to it is a new version.
    EXPECT_EQ(code, "Z10088642HGWG952SGTE7M26V6T");
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // The default deck is compared without sorting it first, so DEFAULT_DECK_NAMES has to stay in
    // catalogue order for this loop to pass.
    for (const std::string& text : {code, lower, " \t" + code + "\r\n", "\n" + lower + "  "}) {
        std::string error;
        EXPECT_EQ(DeckCode::decode(text, loc, error), CardCatalogue::DEFAULT_DECK_NAMES) << text << error;
    }
    // Blanks are dropped only at the ends. One in the middle, here after ten characters, makes the
    // code invalid.
    EXPECT_FALSE(accepted(code.substr(0, 10) + " " + code.substr(10), loc));
}

// Every substitution (by any byte that is not the same letter in the other case), insertion
// and deletion of one character, over decks that hold both single and double copies.
TEST(DeckCode, EveryOneCharacterTypoIsRefused) {
    Loc loc;
    std::vector<std::vector<std::string>> decks{CardCatalogue::DEFAULT_DECK_NAMES};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Rng rng(seed * 7919);
        decks.push_back(CardCatalogue::random_deck(&rng));
    }
    std::vector<char> bytes;
    // Starts at 1, so the zero byte is not tried. Values from 128 up become negative where char is
    // signed, which is why the comparison below casts back to unsigned char.
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    for (const auto& deck : decks) {
        const std::string code = code_of(deck, loc);
        for (std::size_t i = 0; i < code.size(); ++i) {
            for (char c : bytes) {
                // Skips bytes that leave the code's meaning alone: the character itself and, for a
                // letter, its lower case, since decoding ignores case.
                if (std::toupper(static_cast<unsigned char>(c)) == code[i]) continue;
                // A blank put over the first or last character only shortens the code.
                std::string typo = code;
                typo[i] = c;
                EXPECT_FALSE(accepted(typo, loc)) << code << " position " << i << " byte " << int(c);
            }
            // Deleting either of two equal neighbours gives the same 26 characters, which must
            // still be refused for their length.
            EXPECT_FALSE(accepted(code.substr(0, i) + code.substr(i + 1), loc)) << code << " without " << i;
        }
        // Runs one past the last index so that a symbol added at the very end is tried too, giving
        // 28 places for a code of 27.
        for (std::size_t i = 0; i <= code.size(); ++i) {
            for (char c : ALPHABET) {
                EXPECT_FALSE(accepted(code.substr(0, i) + c + code.substr(i), loc))
                    << code << " + " << c << " at " << i;
            }
        }
    }
}

TEST(DeckCode, NewerFormatIsRefusedByName) {
    Loc loc;
    std::string code = code_of(CardCatalogue::DEFAULT_DECK_NAMES, loc);
    // The second character is the format number. The check value no longer fits after this edit,
    // so the expected message also shows that the format is judged before the check value.
    code[1] = '2';
    std::string error;
    EXPECT_TRUE(DeckCode::decode(code, loc, error).empty());
    EXPECT_EQ(error, "Este código vem de uma versão mais recente do jogo (formato 2; este lê até ao 1). "
                     "Atualiza o jogo para o usar.");
    loc.load_language("en");
    // Five extra characters make the length wrong for format 1, yet the answer is still about the
    // version: a newer format may have another length, so length must not be checked first.
    DeckCode::decode(code + "EXTRA", loc, error);
    EXPECT_EQ(error, "This code comes from a newer version of the game (format 2; this one reads up to 1). "
                     "Update the game to use it.");
}

// The expected text is matched as a part of the error, so a case can leave out details such as the
// position of the bad character.
struct BadText {
    const char* name;
    std::string text;
    const char* en;
};

TEST(DeckCode, BadTextGetsItsReason) {
    Loc loc;
    loc.load_language("en");
    std::string random_bytes;
    Rng rng(99);
    for (int i = 0; i < 200; ++i) random_bytes += static_cast<char>(rng.randi_mod(256));
    // Without a valid first letter the text would be refused as not being a deck code, before its
    // other bytes matter. Lower case is enough.
    random_bytes[0] = 'z';
    const BadText cases[] = {
        {"empty", "", "The code is empty."},
        {"blanks", " \t\n ", "The code is empty."},
        {"huge", std::string(100'000, 'Z'), "The text is too long to be a deck code."},
        {"random bytes", random_bytes, "The code has an invalid character at position"},
        {"not a code", "hello", "This is not a deck code (it starts with Z)."},
        {"only the prefix", "Z", "The code is incomplete."},
        {"version zero", "Z0AAAA", "Unknown code format (0)."},
        {"short", "Z1ABC", "The code has 5 characters and should have 27: one is missing or extra."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(DeckCode::decode(c.text, loc, error).empty()) << c.name;
        EXPECT_THAT(error, HasSubstr(c.en)) << c.name;
    }
}

// A code made by hand with a valid check value but a card number past the catalogue.
std::string code_with_index(int index) {
    // Seventeen cards of index 0 and one of the wanted index: not a deck the rules would allow,
    // but a well-formed one for the decoder.
    std::vector<int> idx(18, 0);
    idx[17] = index;
    // The format number goes into the check value ahead of the cards, so the same cards under
    // another format would give a different check.
    std::vector<std::uint8_t> bytes{1};
    for (int i : idx) bytes.push_back(static_cast<std::uint8_t>(i));
    // CRC-16 with start value 0xFFFF and polynomial 0x1021, highest bit first. It runs over one
    // whole byte per card, not over the packed 6-bit fields, and must match the encoder exactly or
    // every handmade code would fail as a typo.
    std::uint16_t crc = 0xFFFF;
    for (auto b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    std::vector<bool> bits;
    // Appends the lowest w bits of v, highest first. With w = 6, 40 becomes 101000; a value of 64
    // or more would lose its upper bits.
    auto put = [&](unsigned v, int w) {
        for (int k = w - 1; k >= 0; --k) bits.push_back((v >> k) & 1u);
    };
    for (int i : idx) put(static_cast<unsigned>(i), 6);
    put(crc, 16);
    // Pads to a whole number of symbols: 18 × 6 card bits and 16 check bits make 124, and one more
    // gives 125, or 25 symbols. With Z1 in front that is the full 27. Without the pad the last
    // group below would read past the end of bits.
    put(0, 1);
    std::string code = "Z1";
    for (std::size_t at = 0; at < bits.size(); at += 5) {
        unsigned v = 0;
        for (int k = 0; k < 5; ++k) v = (v << 1) | bits[at + static_cast<std::size_t>(k)];
        code += ALPHABET[v];
    }
    return code;
}

TEST(DeckCode, UnknownCardsAreRefused) {
    Loc loc;
    loc.load_language("en");
    std::string error;
    // Decoding accepts seventeen copies of one card, because copies owned and the deck rule are
    // checked on import, not here.
    EXPECT_EQ(DeckCode::decode(code_with_index(33), loc, error).size(), 18u) << error;
    // The check value is correct for index 40, so the refusal can only come from the catalogue
    // lookup.
    EXPECT_TRUE(DeckCode::decode(code_with_index(40), loc, error).empty());
    EXPECT_EQ(error, "The code has a card this game does not know (no. 40). Update the game.");

    auto deck = CardCatalogue::DEFAULT_DECK_NAMES;
    deck[3] = "NoSuchCard";
    EXPECT_EQ(DeckCode::encode(deck, loc, error), "");
    EXPECT_EQ(error, "Unknown card: NoSuchCard.");
    // The unknown name is still in the deck, but now there are 17 cards and the count is what gets
    // reported: it is checked before the names.
    deck.pop_back();
    EXPECT_EQ(DeckCode::encode(deck, loc, error), "");
    EXPECT_EQ(error, "A deck code holds exactly 18 cards (there are 17).");
}

class DeckCodeImport : public ProfileTest {};

TEST_F(DeckCodeImport, SavesIntoTheSlotWhenOwnedAndValid) {
    Loc& loc = h.services().loc;
    ASSERT_EQ(p().add_deck("Segundo"), 1);
    auto deck = CardCatalogue::DEFAULT_DECK_NAMES;
    deck[17] = deck[0];  // a second Assassino
    // Written straight into the profile data. With a single owned copy the import would be refused
    // for a missing card.
    ProfileSetup(p()).data().collection[deck[0]] = 2;
    EXPECT_EQ(DeckCode::import_into(p(), 1, "  " + code_of(deck, loc) + "\n", loc), "");
    EXPECT_EQ(p().decks()[1].cards, sorted_by_catalogue(deck));
    EXPECT_EQ(p().decks()[0].cards, CardCatalogue::DEFAULT_DECK_NAMES);
}

TEST_F(DeckCodeImport, RefusalsNameWhatIsMissingAndChangeNothing) {
    Loc& loc = h.services().loc;
    loc.load_language("en");
    std::vector<std::string> doubles;  // two of each of the first nine cards
    // Nine names twice make 18 cards, so the count is right and only the second copies are
    // missing.
    for (int i = 0; i < 9; ++i) doubles.insert(doubles.end(), 2, CardCatalogue::ALL_CARD_NAMES[i]);
    std::vector<std::string> no_tactician;
    // Indices 6 to 23 give 18 cards and skip the first six names of the catalogue, which leaves
    // the deck without a Tactician.
    for (std::size_t i = 6; i < 24; ++i) no_tactician.push_back(CardCatalogue::ALL_CARD_NAMES[i]);
    // Base for the typo and bad slot cases. The typo swaps one symbol for another legal one, so
    // length and alphabet still pass and only the check value can catch it.
    const std::string valid = code_of(CardCatalogue::DEFAULT_DECK_NAMES, loc);
    struct Case {
        const char* name;
        int slot;
        std::string text;
        std::string en;
    } cases[] = {
        {"missing copies", 0, code_of(doubles, loc),
         "You are missing cards for this deck: 1× Assassino, 1× Cavaleiro, 1× Arqueiro, 1× Mago, 1× Curandeira, "
         "1× Cavalo, 1× GraxaDeSapato, 1× PinFixe, 1× LaminaLeve."},
        {"no tactician", 0, code_of(no_tactician, loc), "The deck needs at least 1 Tactician."},
        {"typo", 0, valid.substr(0, 5) + (valid[5] == 'A' ? 'B' : 'A') + valid.substr(6),
         "The code does not check out: a character is wrong. Copy it again."},
        {"empty", 0, "   ", "The code is empty."},
        {"no such slot", 3, valid, "That deck does not exist."},
        {"negative slot", -1, valid, "That deck does not exist."},
    };
    const std::string before = snapshot();
    // Clears the changes made during setup, so the final count covers the refused imports alone.
    changes = 0;
    for (const auto& c : cases) EXPECT_EQ(DeckCode::import_into(p(), c.slot, c.text, loc), c.en) << c.name;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changes, 0);
}

}  // namespace
