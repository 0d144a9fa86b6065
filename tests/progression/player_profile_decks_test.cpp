// The collection and the decks: the deck rule, creating, renaming, deleting, choosing and
// saving decks, and random cards added to the collection.
#include "player_profile_test_util.hpp"
#include "progression/profile_setup.hpp"

#include "rules/card_manager.hpp"

#include <gmock/gmock.h>

using namespace zatra;
using namespace zatra::test;

namespace {

// Drives the deck list of a profile through the rule check, edits, deletion and the choice of the
// active deck. Most decks start from this default list of 18 cards with one position changed, so
// that a single rule decides the outcome. Two tables of cases cover the rule messages and the
// index shifts after a delete, while the other tests follow one operation each. State that normal
// calls can't reach is written through ProfileSetup, and load() reads the profile back to show
// what was saved.
std::vector<std::string> defaults() { return CardManager::DEFAULT_DECK_NAMES; }

// Works on its own copy, so the list passed in keeps its cards. The position is not checked and
// must be inside the list.
std::vector<std::string> with(std::vector<std::string> v, std::size_t at, const std::string& id) {
    v[at] = id;
    return v;
}

// Twelve distinct non-tacticians plus six more.
std::vector<std::string> no_tacticians() {
    std::vector<std::string> v;
    for (const auto& id : CardManager::ALL_CARD_NAMES) {
        if (std::find(CardManager::CHARACTER_CARD_NAMES.begin(), CardManager::CHARACTER_CARD_NAMES.end(), id) ==
            CardManager::CHARACTER_CARD_NAMES.end())
            v.push_back(id);
        // Stops at exactly 18, because a deck of another size would be refused for its count
        // before the Tactician rule is reached.
        if (v.size() == 18) break;
    }
    return v;
}

// The same deck is checked against both texts. Empty texts mean that the deck is valid.
struct DeckRuleCase {
    const char* name;
    std::vector<std::string> cards;
    const char* pt;
    const char* en;
};

// Cases print by name.
void PrintTo(const DeckRuleCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class DeckRule : public ProfileTest, public ::testing::WithParamInterface<DeckRuleCase> {};

TEST_P(DeckRule, GivesItsMessageInBothLanguages) {
    // Portuguese has to be checked first, as the next line switches the language for the rest of
    // the test.
    EXPECT_EQ(p().validate_deck(GetParam().cards), GetParam().pt);
    h.services().loc.load_language("en");
    EXPECT_EQ(p().validate_deck(GetParam().cards), GetParam().en);
}

// The last argument names each test after its case. Test names must be unique and without spaces
// or punctuation, so a new case name has to follow that too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeckRule,
    ::testing::Values(DeckRuleCase{"Valid", defaults(), "", ""},
                      DeckRuleCase{"Seventeen",
                                   [] {
                                       auto v = defaults();
                                       v.pop_back();
                                       return v;
                                   }(),
                                   "O baralho tem de ter exatamente 18 cartas (tem 17).",
                                   "The deck must have exactly 18 cards (it has 17)."},
                      DeckRuleCase{"Nineteen",
                                   [] {
                                       // The extra card is the only change, and the expected text
                                       // reports the total, 19, not the card that was added.
                                       auto v = defaults();
                                       v.push_back("Grilhoes");
                                       return v;
                                   }(),
                                   "O baralho tem de ter exatamente 18 cartas (tem 19).",
                                   "The deck must have exactly 18 cards (it has 19)."},
                      DeckRuleCase{"Empty",
                                   {},
                                   "O baralho tem de ter exatamente 18 cartas (tem 0).",
                                   "The deck must have exactly 18 cards (it has 0)."},
                      // The copy check comes first, in deck order, even without any tactician.
                      DeckRuleCase{"CopiesBeforeTacticians", with(no_tacticians(), 17, "Mina"),
                                   "Não tens cópias suficientes de Mina.", "You don't own enough copies of Mina."},
                      DeckRuleCase{"UnknownCard", with(defaults(), 3, "Dragao"),
                                   "Não tens cópias suficientes de Dragao.", "You don't own enough copies of Dragao."},
                      DeckRuleCase{"NoTactician", no_tacticians(), "O baralho precisa de pelo menos 1 Tactician.",
                                   "The deck needs at least 1 Tactician."}),
    [](const ::testing::TestParamInfo<DeckRuleCase>& i) { return std::string(i.param.name); });

TEST_F(ProfileTest, ASecondCopyIsAllowedOnceOwned) {
    // The default deck already holds one Mago, so putting another at position 0 makes two.
    const auto two_mages = with(defaults(), 0, "Mago");
    EXPECT_NE(p().validate_deck(two_mages), "");
    ProfileSetup(p()).data().collection["Mago"] = 2;
    EXPECT_EQ(p().validate_deck(two_mages), "");
    EXPECT_EQ(PlayerProfile::count_in(two_mages, "Mago"), 2);
    EXPECT_EQ(p().owned_count("Mago"), 2);
    // An id that is not in the collection counts as zero copies instead of being an error.
    EXPECT_EQ(p().owned_count("Dragao"), 0);
}

TEST_F(ProfileTest, SaveDeckReplacesOnlyAValidDeck) {
    const auto good = with(defaults(), 17, "Grilhoes");
    EXPECT_EQ(p().save_deck(good), "");
    EXPECT_EQ(p().deck(), good);
    EXPECT_EQ(changes, 1);
    // Reads the saved profile, which shows that the new deck was stored and not just held in
    // memory.
    EXPECT_EQ(load().deck(), good);

    const std::string before = snapshot();
    // Position 17 already holds the one owned Grilhoes, so a second at position 0 goes over the
    // limit.
    EXPECT_EQ(p().save_deck(with(good, 0, "Grilhoes")), "Não tens cópias suficientes de Grilhoes.");
    EXPECT_EQ(p().save_deck(good, 3), "?");  // no such deck
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changes, 0);
}

TEST_F(ProfileTest, AddDeckUpToFive) {
    // The return value is the index of the new deck, and the name is trimmed before it is stored.
    EXPECT_EQ(p().add_deck("  Baralho 2  "), 1);
    EXPECT_EQ(p().decks()[1].name, "Baralho 2");
    EXPECT_EQ(p().decks()[1].cards, defaults());
    EXPECT_EQ(p().add_deck("Um nome com mais de dezoito letras"), 2);
    // The name is cut to 18 characters, which here falls in the middle of a word.
    EXPECT_EQ(p().decks()[2].name, "Um nome com mais d");
    EXPECT_EQ(p().add_deck("4"), 3);
    EXPECT_EQ(p().add_deck("5"), 4);
    EXPECT_EQ(changes, 4);
    const std::string before = snapshot();
    // Five decks is the limit, counting the one a profile starts with. The sixth gets -1 and
    // neither the data nor the number of changes moves.
    EXPECT_EQ(p().add_deck("6"), -1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changes, 4);
}

TEST_F(ProfileTest, RenameDeckIgnoresBlankNamesAndBadIndices) {
    p().rename_deck(0, "  Fogo ");
    EXPECT_EQ(p().decks()[0].name, "Fogo");
    EXPECT_EQ(changes, 1);
    // Three calls that must do nothing: a blank name, index 1 while only deck 0 exists, and a
    // negative index. The change count stays at 1, so they don't trigger a save either.
    p().rename_deck(0, "   ");
    p().rename_deck(1, "Outro");
    p().rename_deck(-1, "Outro");
    EXPECT_EQ(p().decks()[0].name, "Fogo");
    EXPECT_EQ(changes, 1);
}

// The first three numbers set the scene and choose the deck to delete; the last two are the
// expected active index and deck count.
struct DeleteCase {
    const char* name;
    int decks;
    int active;
    int remove;
    int active_after;
    int decks_after;
};

// Cases print by name.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteDeck : public ProfileTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteDeck, MovesTheActiveDeckAsNeeded) {
    const DeleteCase& c = GetParam();
    // Starts at 1 because the profile already has one deck, so a case with 3 decks adds two.
    for (int i = 1; i < c.decks; ++i) p().add_deck("D" + std::to_string(i));
    p().set_active_deck(c.active);
    // Kept by name because the index of the same deck can change: with deck 2 active, deleting
    // deck 0 moves it to index 1.
    const std::string active_name = p().decks()[static_cast<std::size_t>(p().active_deck())].name;
    p().delete_deck(c.remove);
    EXPECT_EQ(static_cast<int>(p().decks().size()), c.decks_after);
    EXPECT_EQ(p().active_deck(), c.active_after);
    // When the active deck itself is the one named for removal its name may be gone, so only the
    // expected index is checked.
    if (c.remove != c.active) {
        EXPECT_EQ(p().decks()[static_cast<std::size_t>(p().active_deck())].name, active_name);  // same deck in use
    }
}

// The cases cover the edges: deleting the active last deck falls back to the one before it, the
// only deck can't be deleted, and an index outside the list changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteDeck,
    ::testing::Values(DeleteCase{"ActiveTwoOfThree", 3, 2, 2, 1, 2}, DeleteCase{"ActiveZeroRemoved", 3, 0, 0, 0, 2},
                      DeleteCase{"BeforeTheActive", 3, 2, 0, 1, 2}, DeleteCase{"AfterTheActive", 3, 0, 1, 0, 2},
                      DeleteCase{"OnlyDeck", 1, 0, 0, 0, 1}, DeleteCase{"NoSuchDeck", 2, 1, 2, 1, 2},
                      DeleteCase{"Negative", 2, 1, -1, 1, 2}),
    [](const ::testing::TestParamInfo<DeleteCase>& i) { return std::string(i.param.name); });

TEST_F(ProfileTest, SetActiveDeckClampsAndSaves) {
    p().add_deck("B");
    // With two decks the valid range is 0 to 1, so 7 ends at 1 and, below, -3 ends at 0.
    p().set_active_deck(7);
    EXPECT_EQ(p().active_deck(), 1);
    p().set_active_deck(-3);
    EXPECT_EQ(p().active_deck(), 0);
    EXPECT_EQ(load().active_deck(), 0);
}

TEST_F(ProfileTest, TheDeckPropertyFollowsTheActiveDeck) {
    p().add_deck("B");
    p().set_active_deck(1);
    const auto other = with(defaults(), 17, "Espelho");
    p().set_deck(other);
    // Only the active deck takes the new cards; deck 0 is checked next to show that the write did
    // not reach it.
    EXPECT_EQ(p().decks()[1].cards, other);
    EXPECT_EQ(p().decks()[0].cards, defaults());
    ProfileSetup(p()).data().active_deck = 9;  // outside: empty, and assigning does nothing
    EXPECT_TRUE(p().deck().empty());
    p().set_deck(defaults());
    EXPECT_EQ(p().decks()[1].cards, other);
}

TEST_F(ProfileTest, RandomCardsComeFromTheCatalogueIntoTheCollection) {
    // Packs are the way in: a small pack draws three cards, in order, duplicates possible.
    int before = 0;
    // Adds up copies, not different ids, because a duplicate pull raises a count without adding an
    // entry.
    for (const auto& [id, n] : p().collection()) before += n;
    const auto pulled = p().buy_pack("small");
    ASSERT_EQ(pulled.size(), 3u);
    int after = 0;
    for (const auto& [id, n] : p().collection()) after += n;
    EXPECT_EQ(after, before + 3);
    // Every id pulled must be a real catalogue card, or it could not be used in a deck.
    for (const auto& id : pulled) EXPECT_TRUE(CardManager::is_catalogue_id(id)) << id;
}
