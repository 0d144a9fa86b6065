/*
 * Checks the helpers that turn what two players send into one match configuration, along with
 * those for version text, tiles and seeds. They are called directly, with no scheduler or network.
 * Input of the wrong type or shape is expected to give a default or an absent value instead of an
 * error. The deck and configuration tests share a small catalogue whose default deck differs from
 * every accepted deck, so a fallback can be told from a kept one.
 */
#include "online/match_setup.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace zatra;

namespace {
Catalogue test_catalogue() {
    Catalogue c;
    // Static, so the lambda can use the set without capturing it after this function has returned.
    static const std::set<std::string> cards = {"Mago", "Guerreiro", "Arqueiro", "Pocao", "Bomba"};
    c.is_card = [](const std::string& id) { return cards.count(id) != 0; };
    c.default_deck = std::vector<std::string>(18, "Guerreiro");
    c.deck_size = 18;
    c.skin_exists = [](const std::string& type, const std::string& id) {
        return (type == "piece" && (id == "classic" || id == "frost")) || (type == "background" && id == "tavern") ||
               (type == "card" && id == "classic");
    };
    c.default_skin = [](const std::string& type) { return type == "background" ? "tavern" : "classic"; };
    return c;
}
// Expands counts into a flat list: Mago 17 and X 1 become an array of 18 names.
Json deck_of(std::initializer_list<std::pair<const char*, int>> parts) {
    Json d = Json::array();
    for (auto& [id, n] : parts)
        for (int i = 0; i < n; ++i) d.push_back(id);
    return d;
}
}  // namespace

TEST(MatchSetup, DeckValidation) {
    const auto cat = test_catalogue();
    const auto fallback = cat.default_deck;
    // This list has 19 entries, but the number is dropped before the cards are counted, leaving
    // 18, so the deck is kept. An unknown name among 18 leaves only 17 and brings the fallback.
    Json with_numbers = deck_of({{"Mago", 18}});
    with_numbers.push_back(5);
    struct Case {
        const char* what;
        Json deck;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"18 copies of one card", deck_of({{"Mago", 18}}), true},
        {"mixed 18", deck_of({{"Mago", 6}, {"Arqueiro", 6}, {"Pocao", 6}}), true},
        {"17 valid and one unknown", deck_of({{"Mago", 17}, {"Dragao", 1}}), false},
        {"17 valid", deck_of({{"Mago", 17}}), false},
        {"19 valid", deck_of({{"Mago", 19}}), false},
        {"18 valid and a number", with_numbers, true},
        {"not a list", Json("Mago"), false},
        {"nothing", Json(), false},
    };
    for (const auto& c : cases) {
        auto got = validated_deck(c.deck, cat);
        if (c.kept) {
            EXPECT_EQ(got.size(), 18u) << c.what;
            // The fallback also has 18 cards, so the size alone would not show that the player's
            // deck was kept.
            EXPECT_NE(got, fallback) << c.what;
        } else {
            EXPECT_EQ(got, fallback) << c.what;
        }
    }
}

TEST(MatchSetup, ConfigurationValidatesTheOtherSide) {
    const auto cat = test_catalogue();
    Json p1 = {{"name", "Ana"},
               {"deck", deck_of({{"Mago", 18}})},
               {"arena", 9},
               {"skins", {{"piece", "frost"}, {"background", "nope"}}}};
    Json p2 = {{"name", "Um nome muito comprido demais"},
               {"deck", deck_of({{"Mago", 17}, {"X", 1}})},
               {"skins", "bad"},
               {"arena", 2}};
    Json c = build_match_config(p1, p2, 1234, cat);
    EXPECT_EQ(c["seed"], 1234);
    EXPECT_EQ(c["arena"], 5);  // player 1's arena, clamped
    EXPECT_EQ(c["names"]["1"], "Ana");
    // Cut to 16 characters, spaces included.
    EXPECT_EQ(c["names"]["2"], "Um nome muito co");
    EXPECT_EQ(c["decks"]["1"].size(), 18u);
    EXPECT_EQ(c["decks"]["2"], Json(cat.default_deck));
    // The unknown background becomes the default, the valid piece stays, and the card skin nobody
    // sent is filled in. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(c["skins"]["1"], (Json{{"background", "tavern"}, {"piece", "frost"}, {"card", "classic"}}));
    EXPECT_EQ(c["skins"]["2"], (Json{{"background", "tavern"}, {"piece", "classic"}, {"card", "classic"}}));
    EXPECT_FALSE(c.contains("ranked"));

    Json nameless = build_match_config(Json::object(), Json{{"name", 42}, {"arena", -3}}, 0, cat);
    // A missing name and a name that is not text both become "?".
    EXPECT_EQ(nameless["names"]["1"], "?");
    EXPECT_EQ(nameless["names"]["2"], "?");
    EXPECT_EQ(nameless["arena"], 0);
}

TEST(MatchSetup, CleanTextCutsByCharactersAndDropsBadBytes) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // The limit counts characters, not bytes: the first result is 16 characters but 18 bytes, and
    // a limit of 1 keeps all three bytes of the euro sign. One literal is split so that its b is
    // not read as another hex digit.
    const std::vector<Case> cases = {
        {"João Gonçalves da Silva", 16, "João Gonçalves d"},
        {"abc", 16, "abc"},
        {"a\xff\xfe"
         "b",
         16, "ab"},
        {"tab\there\n", 16, "tabhere"},
        {"\xc3", 16, ""},  // cut in the middle of a character
        {"\xe2\x82\xac\xe2\x82\xac", 1, "\xe2\x82\xac"},
        {"\xc0\xaf", 16, ""},  // overlong encoding of '/'
    };
    for (const auto& c : cases) EXPECT_EQ(clean_text(c.in, c.max), c.out) << c.in;
}

TEST(MatchSetup, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Parts compare as numbers, so 1.9.5 is below 1.10.0, and missing parts count as 0. The
    // 20-digit part does not fit in 64 bits and must still rank above 1.
    const Case cases[] = {
        {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"1.9.5", "1.10.0", true},
        {"1.10.0", "1.9.5", false}, {"0.0.0", "0.0.1", true},  {"2", "10", true},
        {"", "0.0.0", false},       {"1.0.0", "1.0.0", false}, {"99999999999999999999.0", "1.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(MatchSetup, TilesAcceptThreeForms) {
    struct Case {
        Json v;
        bool present;
        int x, y;
    };
    // Fractions are cut toward zero, so 2.9 gives 2. Numeric text is not converted, and 1e300 is
    // refused because no int can hold it.
    const std::vector<Case> cases = {
        {Json{{"x", 2}, {"y", 8}}, true, 2, 8},
        {Json{{"x", 2.9}, {"y", 3.2}}, true, 2, 3},
        {Json::array({4, 1}), true, 4, 1},
        {Json::array({1.5, 0.0}), true, 1, 0},
        {Json::array({1}), false, 0, 0},
        {Json::array({1, 2, 3}), false, 0, 0},
        {Json::array({"1", 2}), false, 0, 0},
        {Json{{"x", 1}}, false, 0, 0},
        {Json("A3"), false, 0, 0},
        {Json(), false, 0, 0},
        {Json::array({1e300, 2}), false, 0, 0},
    };
    for (const auto& c : cases) {
        auto t = decode_tile(c.v);
        EXPECT_EQ(t.present, c.present) << c.v.dump();
        if (c.present) {
            EXPECT_EQ(t.x, c.x) << c.v.dump();
            EXPECT_EQ(t.y, c.y) << c.v.dump();
        }
    }
    auto back = decode_tile(encode_tile(5, 9));
    EXPECT_TRUE(back.present);
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 9);
}

TEST(MatchSetup, SeedsStayInRange) {
    // The upper bound is the largest signed 32-bit value. The seeds vary, so 200 draws sample the
    // range without proving it.
    for (int i = 0; i < 200; ++i) {
        const auto s = new_match_seed();
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 2147483647);
    }
}
