// The catalogue side of the card service and the deck: the id lists, loading and caching of
// definitions, deck building, the computer's random deck, shuffling, drawing and dealing.
#include "core/deck.hpp"
#include "data/cards/card_store.hpp"
#include "data/cards/character_card.hpp"
#include "data/cards/item_card.hpp"
#include "engine/storage.hpp"
#include "rules/card_manager.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

using namespace zatra;

namespace {

// Per test: ctest runs the tests of this file in parallel processes.
std::filesystem::path test_dir(const char* name) {
    // The running test's own name is the last folder, so this can only be called while a test is
    // running, when googletest has a current test. Fixture members qualify, as the fixture is
    // built within its test. Two callers with the same test name and the same argument would share
    // a folder.
    return std::filesystem::path(ZATRA_TEST_BINARY_DIR) / name /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A bare character card with no definition file behind it. The id goes both on the card and on the
// character inside it.
CardPtr tactician(const std::string& id) {
    auto c = std::make_shared<CharacterCard>();
    c->id = id;
    c->character.id = id;
    return c;
}

// Every call makes a new object, so two items with one id are equal by id but differ as pointers.
// The test about copies of one id rests on this.
CardPtr item(const std::string& id) {
    auto c = std::make_shared<ItemCard>();
    c->id = id;
    return c;
}

// Of a hand or a pile alike.
template <class Cards>
std::vector<std::string> ids_of(const Cards& cards) {
    // Piles dealt by different decks hold different objects, so tests compare them by id;
    // comparing the pointers would always fail. Each entry is dereferenced, so the list must not
    // contain null.
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c->id);
    return out;
}

// Cards named "<prefix>0", "<prefix>1"... so every position can be told apart.
std::vector<CardPtr> numbered(int n, const std::string& prefix = "c") {
    std::vector<CardPtr> out;
    for (int i = 0; i < n; ++i) out.push_back(item(prefix + std::to_string(i)));
    return out;
}

// The shuffle as the rules define it, written out independently of Deck.
std::vector<std::string> fisher_yates(std::vector<std::string> v, Rng& rng) {
    // The check reads i before the decrement, so for 12 cards the body runs with i from 11 down to
    // 1, one draw from [0, i] each time and 11 draws in all. With no card or a single one the loop
    // ends at once and uses no draw. The generator comes by reference, so a later call goes on
    // where this one stopped.
    for (std::size_t i = v.size(); i-- > 1;)
        std::swap(v[i], v[static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(i)))]);
    return v;
}

class CardManagerTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test starts with its own Services
    // and nothing dealt.
    Services services{ServicesOptions{test_dir("card_manager_profile")}};
    // Refers into services, so it has to be declared after it.
    CardManager& cards = services.card_manager;
};

// Points the card store at a scratch folder for one test.
class ScratchStore : public CardManagerTest {
protected:
    // Runs after the services member is built but before the test body loads a card, so the loads
    // in the test read the scratch folder. Clearing the folder first removes files left by an
    // earlier run, which would otherwise turn an expected miss into a hit.
    void SetUp() override {
        old_root_ = resource_root();
        root_ = test_dir("scratch_store");
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "data" / "cards_db");
        set_resource_root(root_);
    }
    // The root is set through a free function and outlives the fixture. Without this step, later
    // tests in the same process would look for their cards in the scratch folder.
    void TearDown() override { set_resource_root(old_root_); }
    void write(const std::string& file, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the next load. An existing file is replaced, not appended to.
        std::ofstream(root_ / "data" / "cards_db" / file) << text;
    }
    std::filesystem::path old_root_, root_;
};

const char* kPin = R"({"id": "PinFixe", "kind": "ITEM", "name_pt": "P", "name_en": "P",
                       "effect": "HEAL_AND_BONUS_IF_TOOL", "value": 2})";

}  // namespace

// ---------------------------------------------------------------- catalogue lists

TEST(CardCatalogueLists, HoldTheIdsInTheirOrder) {
    // The order counts as much as the content: the random deck picks by position in these lists,
    // so moving a name would change the deck that a given seed produces.
    EXPECT_EQ(CardManager::CHARACTER_CARD_NAMES,
              (std::vector<std::string>{"Assassino", "Cavaleiro", "Arqueiro", "Mago", "Curandeira", "Cavalo"}));
    EXPECT_EQ(CardManager::ITEM_CARD_NAMES, (std::vector<std::string>{"GraxaDeSapato", "PinFixe"}));
    EXPECT_EQ(CardManager::TOOL_CARD_NAMES, (std::vector<std::string>{"LaminaLeve", "MacaDourada", "CapaDeCouro",
                                                                      "ElmoDeCouro", "BotasSagradas", "BotasDePena"}));
    EXPECT_EQ(CardManager::FIELDER_CARD_NAMES, (std::vector<std::string>{"Mina", "MuroBaixo", "BombaRelogio"}));
    EXPECT_EQ(
        CardManager::SUPPORTER_CARD_NAMES,
        (std::vector<std::string>{"PermissaoDoRei", "PocaoDaFuria", "Grilhoes", "Espelho", "MarteloDaJustica",
                                  "Previsao", "Invocacao", "CongelamentoTemporal", "Mealheiro", "VarnShield", "Valdrim",
                                  "Moravet", "Pendrel", "Ostrun", "Brisel", "XequeMate", "AtaqueDuplo"}));
    // The full list joins the five lists above in order: 6 characters, 2 items, 6 tools, 3
    // fielders and 17 supporters make 34. Items therefore start at 6, fielders at 14 and
    // supporters at 17, which the positions below sample.
    ASSERT_EQ(CardManager::ALL_CARD_NAMES.size(), 34u);
    EXPECT_EQ(CardManager::ALL_CARD_NAMES.front(), "Assassino");
    EXPECT_EQ(CardManager::ALL_CARD_NAMES[6], "GraxaDeSapato");
    EXPECT_EQ(CardManager::ALL_CARD_NAMES[15], "MuroBaixo");
    EXPECT_EQ(CardManager::ALL_CARD_NAMES[17], "PermissaoDoRei");
    EXPECT_EQ(CardManager::ALL_CARD_NAMES.back(), "AtaqueDuplo");
    // These are the first 18 entries of the full list: 6 + 2 + 6 + 3, plus the first supporter.
    EXPECT_EQ(
        CardManager::DEFAULT_DECK_NAMES,
        (std::vector<std::string>{"Assassino", "Cavaleiro", "Arqueiro", "Mago", "Curandeira", "Cavalo", "GraxaDeSapato",
                                  "PinFixe", "LaminaLeve", "MacaDourada", "CapaDeCouro", "ElmoDeCouro", "BotasSagradas",
                                  "BotasDePena", "Mina", "MuroBaixo", "BombaRelogio", "PermissaoDoRei"}));
    EXPECT_TRUE(CardManager::is_catalogue_id("Espelho"));
    EXPECT_FALSE(CardManager::is_catalogue_id("espelho"));
}

TEST(CardCatalogueLists, IndexOfFindsEveryIdAndNothingElse) {
    // Besides finding each id, this requires the names to be unique: a name listed twice could not
    // give back both of its positions.
    for (std::size_t i = 0; i < CardManager::ALL_CARD_NAMES.size(); ++i)
        EXPECT_EQ(CardManager::index_of(CardManager::ALL_CARD_NAMES[i]), static_cast<int>(i))
            << CardManager::ALL_CARD_NAMES[i];
    // Near misses: case, a letter more or less, the same length and ends, empty.
    for (const char* other : {"", "espelho", "Espelh", "Espelhoo", "Mina ", "Mima", "MINA", "Assassin0", "-"})
        EXPECT_EQ(CardManager::index_of(other), -1) << other;
}

// ---------------------------------------------------------------- loading

TEST_F(ScratchStore, LoadsOnceAndRemembersMissingIds) {
    write("PinFixe.json", kPin);
    const CardPtr first = cards.load_card("PinFixe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_category(), CardBase::Category::ITEM);
    // A later change of the file is not seen: the definition is loaded once per run.
    write("PinFixe.json", R"({"id": "PinFixe", "kind": "TOOL", "effect": "CHEAPER_ATTACKS"})");
    // Compares pointers, so it shows that the same object came back and not merely an equal one
    // parsed again.
    EXPECT_EQ(cards.load_card("PinFixe"), first);

    EXPECT_EQ(cards.load_card("Espelho"), nullptr);
    // The file appears only after the first lookup has failed, so a manager that tried the disk
    // again would find it here.
    write("Espelho.json", R"({"id": "Espelho", "kind": "SUPPORTER", "effect": "MIRROR_HAND_SIZE"})");
    EXPECT_EQ(cards.load_card("Espelho"), nullptr);  // the miss was cached
    cards.set_card_definition("Espelho", nullptr);   // forgetting it reads the file again
    EXPECT_NE(cards.load_card("Espelho"), nullptr);
}

TEST_F(ScratchStore, BadFilesAndUnsafeIdsGiveNone) {
    // Lands one level above the card folder, as data/escaped.json. Since the file exists and names
    // the very id asked for, the null expected below has to come from the id being refused, not
    // from a missing file.
    write("../escaped.json", R"({"id": "../escaped", "kind": "ITEM", "effect": "CHEAPER_NEXT_MOVEMENT"})");
    // Broken text, a list instead of an object, an unknown kind, an unknown effect, a number given
    // as a string, a character without its data, and an id that differs from the file name. The
    // keys are all real catalogue ids, so the content is what makes the load fail.
    const std::map<std::string, std::string> bad_files = {
        {"Mina", "{ not json"},
        {"Mealheiro", R"(["a list"])"},
        {"Previsao", R"({"id": "Previsao", "kind": "SPELL", "effect": "PREVIEW_TOP_CARDS"})"},
        {"Grilhoes", R"({"id": "Grilhoes", "kind": "SUPPORTER", "effect": "NO_SUCH_EFFECT"})"},
        {"Invocacao", R"({"id": "Invocacao", "kind": "SUPPORTER", "effect": "DRAW_CHARACTER_CARD", "value": "3"})"},
        {"Cavalo", R"({"id": "Cavalo", "kind": "TACTICIAN"})"},
        {"Brisel", R"({"id": "Moravet", "kind": "SUPPORTER", "effect": "DRAW_CARDS"})"},  // names another id
    };
    // Misses are remembered per id, so each bad text needs an id of its own; reusing one would
    // only test the cached miss.
    for (const auto& [id, text] : bad_files) {
        SCOPED_TRACE(id);
        write(id + ".json", text);
        EXPECT_EQ(cards.load_card(id), nullptr);
    }
    for (const char* id : {"../escaped", "", "a/b", "PinFixe.json", "..", "x y"})
        EXPECT_EQ(cards.load_card(id), nullptr) << id;
}

TEST_F(ScratchStore, DeckCardsAreFreshCopiesWithoutUnknownIds) {
    write("PinFixe.json", kPin);
    // "Nada" has no file and is dropped without leaving a null in its place, so three names give
    // two cards.
    const auto deck = cards.build_deck_cards({"PinFixe", "Nada", "PinFixe"});
    ASSERT_EQ(deck.size(), 2u);
    EXPECT_NE(deck[0], deck[1]);
    // A dealt card must not be the cached definition itself, or a change made to it in play would
    // show up in every later copy.
    EXPECT_NE(deck[0], cards.load_card("PinFixe"));
    EXPECT_EQ(ids_of(deck), (std::vector<std::string>{"PinFixe", "PinFixe"}));
    // Checks that the copy kept its derived type; it is fatal because the next line dereferences
    // the same cast.
    ASSERT_NE(std::dynamic_pointer_cast<ItemCard>(deck[1]), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ItemCard>(deck[1])->value, 2);
}

// ---------------------------------------------------------------- random deck

TEST(RandomDeck, EighteenIdsFiveToEightTacticiansNoneMoreThanTwice) {
    const auto& tacticians = CardManager::CHARACTER_CARD_NAMES;
    auto is_tactician = [&](const std::string& id) {
        return std::find(tacticians.begin(), tacticians.end(), id) != tacticians.end();
    };
    // Collects the counts seen over all seeds. The bounds alone would also pass if every deck had
    // exactly five tacticians.
    std::set<std::size_t> tactician_counts;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        const auto deck = CardManager::random_deck(&rng);
        ASSERT_EQ(deck.size(), 18u);
        const auto n = static_cast<std::size_t>(std::count_if(deck.begin(), deck.end(), is_tactician));
        EXPECT_GE(n, 5u);
        EXPECT_LE(n, 8u);
        tactician_counts.insert(n);
        // Tacticians first, then the others.
        EXPECT_TRUE(std::all_of(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(n), is_tactician));
        for (const auto& id : deck) {
            EXPECT_LE(std::count(deck.begin(), deck.end(), id), 2) << id;
            EXPECT_TRUE(CardManager::is_catalogue_id(id)) << id;
        }
    }
    // With fixed seeds this is repeatable, and it shows that both ends of the range, 5 and 8, can
    // come up.
    EXPECT_EQ(tactician_counts, (std::set<std::size_t>{5, 6, 7, 8}));
}

TEST(RandomDeck, FollowsTheGeneratorStepByStep) {
    Rng a(7), b(7), c(8);
    EXPECT_EQ(CardManager::random_deck(&a), CardManager::random_deck(&b));
    // A new generator is needed because a and b have already moved on from their seed.
    Rng d(7);
    EXPECT_NE(CardManager::random_deck(&d), CardManager::random_deck(&c));
    // The first step is the tactician count, a uniform integer in [5, 8]; then one draw
    // modulo 6 per tactician pick.
    Rng e(7), mirror(7);
    const auto deck = CardManager::random_deck(&e);
    const auto n = mirror.randi_range(5, 8);
    std::vector<std::string> picks;
    // A third copy is rejected but still costs a draw. If the draws gave 2, 2, 2, 0, the picks
    // would be Arqueiro, Arqueiro, Assassino after four draws. Skipping the rejected draw would
    // put every later pick out of step.
    while (static_cast<std::int64_t>(picks.size()) < n) {
        const auto& id = CardManager::CHARACTER_CARD_NAMES[mirror.randi_mod(6)];
        if (std::count(picks.begin(), picks.end(), id) < 2) picks.push_back(id);
    }
    // Only the tactician part is mirrored; the order of the other cards is not pinned down here.
    EXPECT_EQ(std::vector<std::string>(deck.begin(), deck.begin() + n), picks);
    EXPECT_EQ(CardManager::random_deck().size(), 18u);  // without a generator of its own too
}

// ---------------------------------------------------------------- deck

TEST(DeckTest, ShuffleIsFisherYatesFromTheEndOnTheSharedGenerator) {
    // Held by shared pointer so that several decks can draw from one sequence, as the two players'
    // decks do in a deal.
    auto rng = std::make_shared<Rng>(1234);
    Deck deck(numbered(12), rng);
    Rng mirror(1234);
    std::vector<std::string> start;
    for (int i = 0; i < 12; ++i) start.push_back("c" + std::to_string(i));
    // The constructor has already shuffled the pile. The mirror is now 11 draws past its seed,
    // which is where the second deck has to begin.
    EXPECT_EQ(ids_of(deck.draw_pile), fisher_yates(start, mirror));
    // The generator is shared, not copied: a second deck continues the same sequence.
    Deck second(numbered(12), rng);
    EXPECT_EQ(ids_of(second.draw_pile), fisher_yates(start, mirror));

    Deck same(numbered(12), std::make_shared<Rng>(1234));
    EXPECT_EQ(ids_of(same.draw_pile), ids_of(deck.draw_pile));
    Deck other(numbered(12), std::make_shared<Rng>(1235));
    EXPECT_NE(ids_of(other.draw_pile), ids_of(deck.draw_pile));
    Deck unseeded(numbered(3));  // a generator of its own
    EXPECT_EQ(unseeded.draw_pile.size(), 3u);
}

TEST(DeckTest, DrawOneTakesTheTopAndNothingFromAnEmptyPile) {
    Deck deck(numbered(2), std::make_shared<Rng>(1));
    const CardPtr top = deck.draw_pile.front();
    // The top of the pile is its front. The same object moves to the hand; no copy is made.
    EXPECT_EQ(deck.draw_one(), top);
    EXPECT_EQ(deck.hand, std::vector<CardPtr>{top});
    deck.draw_one();
    // An empty pile gives null, and the hand size checked next shows that the null is not added to
    // the hand.
    EXPECT_EQ(deck.draw_one(), nullptr);
    EXPECT_EQ(deck.hand.size(), 2u);
    EXPECT_TRUE(deck.draw_pile.empty());
}

TEST(DeckTest, OpeningHandSwapsInTheFirstTactician) {
    struct Case {
        const char* name;
        std::vector<bool> tacticians;  // pile from the top, after the shuffle
        // Names carry the position before drawing, counted from 0 at the top: "t9" is the tenth
        // card, a tactician, and "p0" the first, an item.
        std::vector<std::string> hand;
        std::vector<std::string> pile;
    };
    // The swap happens only when the first five hold no tactician and the pile has one. With none
    // anywhere the hand stays as drawn, with one already in hand a second on top of the pile is
    // left alone, and a pile of three simply gives a hand of three.
    const Case cases[] = {
        // The only Tactician 10th from the top: it ends the hand, the old first card goes under.
        {"tenth",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         {"p1", "p2", "p3", "p4", "t9"},
         {"p5", "p6", "p7", "p8", "p10", "p0"}},
        {"none", {0, 0, 0, 0, 0, 0, 0}, {"p0", "p1", "p2", "p3", "p4"}, {"p5", "p6"}},
        {"already", {0, 1, 0, 0, 0, 1}, {"p0", "t1", "p2", "p3", "p4"}, {"t5"}},
        {"short", {0, 0, 1}, {"p0", "p1", "t2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deck starts empty, so the shuffle in its constructor has nothing to move, and the
        // cards pushed below keep exactly the order of the case.
        Deck deck({}, std::make_shared<Rng>(1));
        for (std::size_t i = 0; i < c.tacticians.size(); ++i)
            deck.draw_pile.push_back(c.tacticians[i] ? tactician("t" + std::to_string(i))
                                                     : item("p" + std::to_string(i)));
        deck.draw_initial_hand(5);
        EXPECT_EQ(ids_of(deck.hand), c.hand);
        EXPECT_EQ(ids_of(deck.draw_pile), c.pile);
    }
}

TEST(DeckTest, CopiesOfOneIdAreSeparateCards) {
    Deck deck({}, std::make_shared<Rng>(1));
    const CardPtr a = item("Mina"), b = item("Mina");
    deck.hand = {a, b};
    deck.discard(a);
    EXPECT_EQ(deck.hand, std::vector<CardPtr>{b});
    EXPECT_EQ(deck.discard_pile, std::vector<CardPtr>{a});
    // The other Mina is still in the hand, so this is false only if cards are matched by object
    // and not by id.
    EXPECT_FALSE(deck.has_in_hand(a));
    EXPECT_TRUE(deck.has_in_hand(b));
    EXPECT_FALSE(deck.has_in_hand(nullptr));

    deck.draw_pile = {item("x")};
    deck.return_to_draw_pile(b);
    EXPECT_TRUE(deck.hand.empty());
    // Returned cards go to the back, the bottom of the pile, so they are drawn last.
    EXPECT_EQ(deck.draw_pile.back(), b);
    deck.return_to_draw_pile(a);  // not in the hand: nothing moves
    EXPECT_EQ(deck.draw_pile.size(), 2u);
}

// ---------------------------------------------------------------- dealing and turn flags

TEST_F(CardManagerTest, DealsBothDecksAndHandsFromOneSeededGenerator) {
    // Before the first deal there is no deck, yet asking for a hand still works and gives an empty
    // list.
    EXPECT_EQ(cards.get_deck(1), nullptr);
    EXPECT_TRUE(cards.get_hand(1).empty());
    const std::vector<std::string> p2 = {"Mago", "Mina", "Mina", "Espelho", "Previsao", "Grilhoes", "PinFixe"};
    // An empty list of names stands for the default deck, so player 1 gets its 18 cards.
    cards.reset({}, p2, 99);

    // The same dealing written out: player 1's deck, then player 2's, then the opening hands.
    auto rng = std::make_shared<Rng>(99);
    // The order of these two lines matters. Shuffling 18 cards takes 17 draws, so player 2's
    // shuffle starts at the eighteenth; building the decks the other way round would change both
    // piles.
    Deck d1(cards.build_deck_cards(CardManager::DEFAULT_DECK_NAMES), rng);
    Deck d2(cards.build_deck_cards(p2), rng);
    d1.draw_initial_hand(5);
    d2.draw_initial_hand(5);
    ASSERT_NE(cards.get_deck(1), nullptr);
    EXPECT_EQ(ids_of(cards.get_hand(1)), ids_of(d1.hand));
    EXPECT_EQ(ids_of(cards.get_deck(1)->draw_pile), ids_of(d1.draw_pile));
    EXPECT_EQ(ids_of(cards.get_hand(2)), ids_of(d2.hand));
    EXPECT_EQ(ids_of(cards.get_deck(2)->draw_pile), ids_of(d2.draw_pile));
    // All 18 default names must have a definition, or the sum would fall short: 5 cards in the
    // hand leave 13 in the pile.
    EXPECT_EQ(cards.get_deck(1)->draw_pile.size() + cards.get_hand(1).size(), 18u);

    // Another device with the same seed deals the same; the next draw comes from the top.
    Services other_device{ServicesOptions{test_dir("card_manager_profile_b")}};
    other_device.card_manager.reset({}, p2, 99);
    EXPECT_EQ(ids_of(other_device.card_manager.get_hand(2)), ids_of(cards.get_hand(2)));
    const CardPtr top = cards.get_deck(1)->draw_pile.front();
    EXPECT_EQ(cards.draw_for_player(1), top);
    // There is no player 3, and drawing for one gives null.
    EXPECT_EQ(cards.draw_for_player(3), nullptr);
}

TEST_F(CardManagerTest, DealRecordNamesTheDealtIdsAndDealingAgainMatchesAFreshDeal) {
    // An id without a definition is left out; an id of the tests' own is dealt like any other.
    cards.set_card_definition("Extra", item("Extra"));
    const std::array<std::vector<std::string>, 2> decks = {
        std::vector<std::string>{"Mina", "Nada", "Extra", "Cavalo", "Mina", "Mago", "PinFixe"},
        std::vector<std::string>{}};
    const std::array<std::optional<std::vector<std::string>>, 2> no_hands;
    Services fresh{ServicesOptions{test_dir("card_manager_profile_fresh")}};
    fresh.card_manager.set_card_definition("Extra", item("Extra"));
    // The second round deals over what the first one left behind, so anything carried over wrongly
    // from seed 7 would show up with seed 8.
    for (long long seed : {7, 8}) {
        SCOPED_TRACE(seed);
        cards.deal(decks, no_hands, seed, true);
        fresh.card_manager.deal(decks, no_hands, seed, true);
        for (int pid : {1, 2}) {
            EXPECT_EQ(ids_of(cards.get_hand(pid)), ids_of(fresh.card_manager.get_hand(pid)));
            EXPECT_EQ(ids_of(cards.get_deck(pid)->draw_pile), ids_of(fresh.card_manager.get_deck(pid)->draw_pile));
        }
        // The other one looks every id up again each time.
        fresh.card_manager.set_card_definition("Extra", item("Extra"));
    }
    const auto& deal = cards.last_deal();
    // The record keeps the order asked for, not the shuffled one, and lists only what was dealt:
    // seven names without "Nada" make six.
    EXPECT_EQ(deal.decks[0], (std::vector<std::string>{"Mina", "Extra", "Cavalo", "Mina", "Mago", "PinFixe"}));
    EXPECT_EQ(deal.decks[1], CardManager::DEFAULT_DECK_NAMES);
    EXPECT_EQ(deal.seed, 8);
    // Changing a definition afterwards does not change what the last deal was.
    cards.set_card_definition("Extra", nullptr);
    EXPECT_EQ(cards.last_deal().decks[0],
              (std::vector<std::string>{"Mina", "Extra", "Cavalo", "Mina", "Mago", "PinFixe"}));
    // Asks for the same names as before, now that "Extra" has no definition. Getting five ids
    // shows that a repeated request still takes the changed definition into account.
    cards.deal(decks, no_hands, 8, true);
    EXPECT_EQ(cards.last_deal().decks[0], (std::vector<std::string>{"Mina", "Cavalo", "Mina", "Mago", "PinFixe"}));
}

TEST_F(CardManagerTest, ADeckOfCataloguePlacesDealsAsItsIds) {
    // The random deck by places draws what the deck by ids draws, and deals the same piles,
    // again and again over the pools the earlier deals left.
    const std::array<std::optional<std::vector<std::string>>, 2> no_hands;
    Services by_ids{ServicesOptions{test_dir("card_manager_profile_ids")}};
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        SCOPED_TRACE(seed);
        Rng a(seed), b(seed);
        const auto places = CardCatalogue::random_index_deck(a);
        const auto ids = CardCatalogue::random_deck(&b);
        std::vector<std::string> named;
        for (const auto place : places) named.push_back(CardCatalogue::ALL_CARD_NAMES[place]);
        ASSERT_EQ(named, ids);
        // Equal next values mean both versions used up the generator alike, so either can replace
        // the other without disturbing what is drawn afterwards.
        EXPECT_EQ(a.next_u32(), b.next_u32());
        const long long deal_seed = static_cast<long long>(seed) + 5;
        // Player 2 gets both an id list and a list of places, and the places win: "Mago" alone is
        // not what is dealt. The empty place list for player 1 leaves the ids in charge, which
        // here means the default deck.
        cards.deal({std::vector<std::string>{}, std::vector<std::string>{"Mago"}}, no_hands, deal_seed, true,
                   {CardCatalogue::IndexDeck{}, places});
        by_ids.card_manager.deal({std::vector<std::string>{}, ids}, no_hands, deal_seed, true);
        for (int pid : {1, 2}) {
            EXPECT_EQ(ids_of(cards.get_hand(pid)), ids_of(by_ids.card_manager.get_hand(pid)));
            EXPECT_EQ(ids_of(cards.get_deck(pid)->draw_pile), ids_of(by_ids.card_manager.get_deck(pid)->draw_pile));
        }
        EXPECT_EQ(cards.last_deal().decks[1], ids);
    }
    // A place past the catalogue is left out, like an id without a definition.
    cards.deal({}, no_hands, 3, false, {CardCatalogue::IndexDeck{}, CardCatalogue::IndexDeck{0, 200, 3}});
    EXPECT_EQ(cards.last_deal().decks[1], (std::vector<std::string>{"Assassino", "Mago"}));
}

TEST_F(CardManagerTest, TurnFlagsStartFreshAndFreezeWaitsOneReset) {
    cards.reset({}, {}, 1);
    for (int pid : {1, 2}) {
        EXPECT_EQ(cards.supporters_remaining(pid), 1);
        EXPECT_EQ(cards.extra_attackers(pid), 0);
        EXPECT_FALSE(cards.is_frozen(pid));
        EXPECT_TRUE(cards.get_played_cards(pid).empty());
    }
    // Numbers that are not players get 0 and false, not the fresh player's allowance of 1.
    EXPECT_EQ(cards.supporters_remaining(0), 0);
    EXPECT_FALSE(cards.is_frozen(7));
}

TEST_F(CardManagerTest, DealingAgainGivesCardsNobodyElseHolds) {
    const std::vector<std::string> p1 = {"Mina", "Mina", "Cavalo", "PinFixe", "Espelho", "Mago"};
    cards.reset(p1, {}, 5);
    // A shared pointer, so this card stays in use across the next deal and must not be handed out
    // again.
    const CardPtr kept = cards.get_hand(1).front();  // someone still holds this one
    // A raw pointer on purpose: it remembers the object without holding it, so the card stays free
    // to be dealt again.
    const CardBase* last = cards.get_hand(1).back().get();
    // Raw pointers for the same reason. Shared ones would make every card count as held, and none
    // could be reused. The list copies in the loop below are gone once it ends.
    std::vector<const CardBase*> before;
    for (int pid : {1, 2})
        for (const auto& list : {cards.get_deck(pid)->hand, cards.get_deck(pid)->draw_pile.to_vector()})
            for (const auto& c : list) before.push_back(c.get());

    cards.reset(p1, {}, 5);
    Services fresh{ServicesOptions{test_dir("card_manager_profile_fresh")}};
    fresh.card_manager.reset(p1, {}, 5);
    EXPECT_EQ(ids_of(cards.get_hand(1)), ids_of(fresh.card_manager.get_hand(1)));
    EXPECT_EQ(ids_of(cards.get_deck(1)->draw_pile), ids_of(fresh.card_manager.get_deck(1)->draw_pile));
    EXPECT_EQ(ids_of(cards.get_hand(2)), ids_of(fresh.card_manager.get_hand(2)));

    std::vector<CardPtr> now;
    for (int pid : {1, 2})
        for (const auto& list : {cards.get_deck(pid)->hand, cards.get_deck(pid)->draw_pile.to_vector()})
            now.insert(now.end(), list.begin(), list.end());
    for (const auto& c : now) {
        EXPECT_NE(c, kept);
        const CardPtr def = cards.load_card(c->id);
        EXPECT_NE(c, def);
        // A reused object must read like its definition again, whatever card it was in the earlier
        // deal.
        EXPECT_EQ(c->desc_en, def->desc_en);
        EXPECT_EQ(c->get_category(), def->get_category());
    }
    // The objects were dealt again (the held one excepted), not made anew.
    std::size_t reused = 0;
    // Each object was recorded once in the first deal, so a card adds 1 if it was there and 0 if
    // it is new.
    for (const auto& c : now) reused += static_cast<std::size_t>(std::count(before.begin(), before.end(), c.get()));
    EXPECT_EQ(now.size(), p1.size() + 18);
    // 6 + 18 make 24 cards, of which 23 are old objects; the one new object makes up for the card
    // still held.
    EXPECT_EQ(reused, now.size() - 1);
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const CardPtr& c) { return c.get() == last; }));

    // A deck of other cards reuses spares of the same kind, rewritten as the new definitions.
    const std::vector<std::string> other = {"Grilhoes", "Previsao", "Mealheiro", "XequeMate", "BombaRelogio"};
    // Five cards without a tactician all end up in the opening hand, so the loop over the hand
    // covers the whole deck.
    cards.reset(other, {}, 6);
    for (const auto& c : cards.get_hand(1)) {
        const CardPtr def = cards.load_card(c->id);
        EXPECT_NE(c, def);
        EXPECT_EQ(c->get_category(), def->get_category());
        EXPECT_EQ(c->desc_pt, def->desc_pt);
        // Compares the whole definition as JSON, which also catches fields that the category and
        // the description do not show.
        EXPECT_EQ(card_definition_json(*c), card_definition_json(*def));
    }
}
