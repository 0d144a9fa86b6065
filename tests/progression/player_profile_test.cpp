// The profile as a whole: the new player, the save file and its format, loading with
// conversion and repair, bad files kept aside, saves that fail, the cloud form, where the
// session token lives, and the settings the profile keeps for Loc and the sound.
#include "player_profile_test_util.hpp"
#include "progression/profile_setup.hpp"

#include "data/battle_pass.hpp"
#include "data/skins.hpp"
#include "rules/card_manager.hpp"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zatra;
using namespace zatra::test;
using ::testing::ElementsAre;

namespace {

// The order is part of the check: keys are compared as a list, not as a set. The four account keys
// must stay last, because the cloud test gets its expected list by dropping the final four
// entries. A new key therefore goes in at the place where to_dict writes it, ahead of
// account_token.
const std::vector<std::string> SAVE_KEYS = {"gold",
                                            "gems",
                                            "trophies",
                                            "collection",
                                            "decks",
                                            "active_deck",
                                            "language",
                                            "player_name",
                                            "sfx_on",
                                            "music_on",
                                            "owned_skins",
                                            "equipped_skins",
                                            "bp_season",
                                            "bp_xp",
                                            "bp_premium",
                                            "bp_claimed_free",
                                            "bp_claimed_premium",
                                            "last_gift_day",
                                            "daily_day",
                                            "daily_bought",
                                            "last_first_win_day",
                                            "arenas_claimed",
                                            "rank_points",
                                            "server_address",
                                            "ranks_claimed",
                                            "ai_level",
                                            "account_token",
                                            "account_id",
                                            "account_name",
                                            "account_providers"};

// Needs the ordered type: OrderedJson iterates in the order in which the keys were inserted or
// parsed, so the result shows the order of the save itself.
std::vector<std::string> keys_of(const OrderedJson& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// Text that is not valid JSON throws here, which fails the calling test, so this also serves as a
// check that a save can be read at all.
Json parse(const std::string& s) { return Json::parse(s); }

// A valid deck other than the default one: the default list with its last card swapped.
std::vector<std::string> other_deck() {
    auto d = CardManager::DEFAULT_DECK_NAMES;
    // The swapped-in card must not be in the default list already. A new player owns one copy of
    // each card, so a duplicate would make the deck invalid and loading would put the default list
    // in its place.
    d.back() = "Grilhoes";
    return d;
}

}  // namespace

// Nothing in this test calls save_profile, so the save file checked at the end has to come from
// the first start itself.
TEST_F(ProfileTest, FirstStartGivesTheNewPlayerProfileAndWritesIt) {
    PlayerProfile& pr = p();
    EXPECT_EQ(pr.gold(), 300);
    EXPECT_EQ(pr.gems(), 100);
    EXPECT_EQ(pr.trophies(), 0);
    ASSERT_EQ(pr.collection().size(), 34u);
    for (const auto& id : CardManager::ALL_CARD_NAMES) EXPECT_EQ(pr.owned_count(id), 1) << id;
    ASSERT_EQ(pr.decks().size(), 1u);
    EXPECT_EQ(pr.decks()[0].name, "Baralho 1");
    EXPECT_EQ(pr.deck(), CardManager::DEFAULT_DECK_NAMES);
    EXPECT_EQ(pr.deck().size(), 18u);
    // Each skin type starts with exactly one owned skin, its default, and that same skin is
    // equipped, so the rule that an equipped skin is an owned one holds from the start.
    for (const char* type : Skins::TYPES) {
        EXPECT_THAT(pr.owned_skins().at(type), ElementsAre(Skins::default_for(type)));
        EXPECT_EQ(pr.equipped(type), Skins::default_for(type));
    }
    EXPECT_EQ(pr.equipped_background(), "default");
    // The first digit runs from 1 to 9, so the generated number always has four digits, 1000 to
    // 9999.
    EXPECT_TRUE(std::regex_match(pr.player_name(), std::regex("Jogador[1-9][0-9]{3}"))) << pr.player_name();
    EXPECT_EQ(pr.bp_season(), BattlePass::SEASON);
    // Arena 0 and rank 0 count as claimed from the start, so these lists are not empty for a new
    // player.
    EXPECT_THAT(pr.arenas_claimed(), ElementsAre(0));
    EXPECT_THAT(pr.ranks_claimed(), ElementsAre(0));
    EXPECT_TRUE(pr.sfx_on());
    EXPECT_TRUE(pr.music_on());
    EXPECT_EQ(h.services().loc.lang(), "pt");

    // Written at once, as one object with every key in save order.
    ASSERT_TRUE(std::filesystem::exists(h.save_file()));
    const Json saved = parse(h.read_save());
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["gold"], 300);
    // The order is read from to_dict and not from the parsed copy above, which is a Json and not
    // an OrderedJson. The order in the file itself is checked in the next test.
    EXPECT_EQ(keys_of(pr.to_dict(true)), SAVE_KEYS);
}

TEST_F(ProfileTest, TheFileIsOneTabIndentedObjectOwnerReadableOnly) {
    ProfileSetup(p()).data().gold = 1234;
    ASSERT_TRUE(p().save_profile());
    const std::string body = h.read_save();
    // rfind with position 0 matches only at the very start of the text, so this is a prefix test.
    // The changed gold shows that the file holds the current values and not those of the first
    // write.
    EXPECT_EQ(body.rfind("{\n\t\"gold\": 1234,\n\t\"gems\": 100,", 0), 0u) << body.substr(0, 60);
    // Two tabs before the card show that nested objects go one level deeper with the same indent.
    EXPECT_NE(body.find("\n\t\t\"Assassino\": 1"), std::string::npos);
    EXPECT_EQ(body.find("    "), std::string::npos);  // tabs, never spaces
    OrderedJson as_written = OrderedJson::parse(body);
    EXPECT_EQ(keys_of(as_written), SAVE_KEYS);
    EXPECT_EQ(as_written, p().to_dict(true));
    struct stat st {};
    ASSERT_EQ(::stat(h.save_file().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, EverySaveRaisesProfileChangedOnce) {
    EXPECT_TRUE(p().save_profile());
    EXPECT_EQ(changes, 1);
    // set_active_deck saves on its own, so the count goes up a second time without an explicit
    // save_profile.
    p().set_active_deck(0);
    EXPECT_EQ(changes, 2);
}

// Moves most fields off their starting values, so that one lost on the way out or on the way in
// shows as a difference in to_dict. Language and the computer level have tests of their own
// further down.
TEST_F(ProfileTest, ReloadingGivesBackTheSameProfile) {
    PlayerProfile& pr = p();
    ProfileSetup(pr).data().gold = 777;
    ProfileSetup(pr).data().gems = 5;
    ProfileSetup(pr).data().trophies = 640;
    ProfileSetup(pr).data().collection["Mago"] = 4;
    pr.add_deck("Ataque");
    // Index 1 is the deck just added, after the starting one at 0. Its cards must be valid for the
    // owned counts, or the reload would swap them for the default list and the comparison would
    // fail.
    pr.save_deck(other_deck(), 1);
    pr.set_active_deck(1);
    ProfileSetup(pr).data().player_name = "Rita";
    ProfileSetup(pr).data().sfx_on = false;
    ProfileSetup(pr).data().music_on = false;
    // The skin has to be owned as well as equipped. Equipping it alone would not survive the
    // reload, which falls back to the default for a skin that is not owned.
    ProfileSetup(pr).data().owned_skins["piece"].push_back("jade");
    ProfileSetup(pr).data().equipped_skins["piece"] = "jade";
    ProfileSetup(pr).data().bp_xp = 450;
    ProfileSetup(pr).data().bp_premium = true;
    ProfileSetup(pr).data().bp_claimed_free = {1, 3};
    ProfileSetup(pr).data().bp_claimed_premium = {2};
    ProfileSetup(pr).data().last_gift_day = "2026-03-13";
    ProfileSetup(pr).data().daily_day = "2026-03-14";
    ProfileSetup(pr).data().daily_bought = {2};
    ProfileSetup(pr).data().last_first_win_day = "2026-03-12";
    ProfileSetup(pr).data().arenas_claimed = {0, 1, 2};
    ProfileSetup(pr).data().rank_points = 910;
    ProfileSetup(pr).data().ranks_claimed = {0, 1, 2, 3};
    ProfileSetup(pr).data().server_address = "relay.example.org";
    ProfileSetup(pr).data().account_token = "tok-123";
    ProfileSetup(pr).data().account_id = 42;
    ProfileSetup(pr).data().account_name = "rita";
    ProfileSetup(pr).data().account_providers = {"zatra", "google"};
    ASSERT_TRUE(pr.save_profile());
    // Copied out before loading, so the comparison does not depend on the old profile object.
    // Equality also shows that the repair steps leave valid data alone.
    const OrderedJson before = pr.to_dict(true);

    PlayerProfile& again = load();
    EXPECT_EQ(again.to_dict(true), before);
    EXPECT_EQ(again.deck(), other_deck());
}

// ---------------------------------------------------------------- conversion and repair

struct RepairCase {
    // Ends up in the test's name through the generator at the end of the list, so it must be
    // unique within the suite and made of letters, digits or underscores only, as GoogleTest
    // requires.
    const char* name;
    const char* patch;  // merged over a new player's saved object (null removes a key)
    // Holds what is special to the case. It runs before the checks that are shared by all cases,
    // and those need no repeating here.
    std::function<void(PlayerProfile&)> check;
};

// Cases print by name.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

// A class of its own, so that the plain ProfileTest tests are not run again for each case while
// the same fixture helpers stay at hand.
class ProfileRepair : public ProfileTest, public ::testing::WithParamInterface<RepairCase> {};

// Starts from a complete valid save, damages it with the case's patch, loads the result, runs the
// case's own check and then the rules that must hold for any input. A new case needs only the
// patch and the check.
TEST_P(ProfileRepair, LoadsIntoAValidProfile) {
    Json d = p().to_dict(true);
    // merge_patch goes into objects key by key but replaces arrays whole. A patch of
    // {"collection": {"Mago": 0}} changes that one count and leaves the other cards as they were,
    // while a "decks" array takes the place of all the saved decks.
    d.merge_patch(Json::parse(GetParam().patch));
    h.write_save(d.dump());
    PlayerProfile& pr = load();
    GetParam().check(pr);

    // The invariants hold whatever the file said, and the repaired file is what loads next.
    ASSERT_EQ(pr.collection().size(), CardManager::ALL_CARD_NAMES.size());
    for (const auto& [id, n] : pr.collection()) EXPECT_GE(n, 1) << id;
    ASSERT_GE(pr.decks().size(), 1u);
    // ASSERT rather than EXPECT on the sizes, because later lines, and many of the case checks,
    // index into the decks.
    ASSERT_LE(pr.decks().size(), 5u);
    for (const auto& dk : pr.decks()) {
        // validate_deck gives an empty result for a deck without problems. The default list is
        // accepted outright, since it is what takes the place of cards that fail.
        EXPECT_TRUE(pr.validate_deck(dk.cards).empty() || dk.cards == CardManager::DEFAULT_DECK_NAMES);
        EXPECT_FALSE(dk.name.empty());
    }
    EXPECT_GE(pr.active_deck(), 0);
    // The index must point at an existing deck: with five decks 0 to 4 are allowed, with one only
    // 0. The cast avoids comparing a signed with an unsigned number.
    EXPECT_LT(pr.active_deck(), static_cast<int>(pr.decks().size()));
    for (const char* type : Skins::TYPES) {
        // Must stop the test when it fails, because front() on an empty vector in the next line is
        // undefined behaviour.
        ASSERT_FALSE(pr.owned_skins().at(type).empty());
        EXPECT_EQ(pr.owned_skins().at(type).front(), Skins::default_for(type));
        for (const auto& id : pr.owned_skins().at(type)) EXPECT_TRUE(Skins::exists(type, id)) << id;
        EXPECT_TRUE(pr.owns_skin(type, pr.equipped(type)));
    }
    EXPECT_EQ(pr.bp_season(), BattlePass::SEASON);
    EXPECT_GE(pr.gold(), 0);
    EXPECT_GE(pr.gems(), 0);
    EXPECT_FALSE(pr.player_name().empty());
    const OrderedJson repaired = pr.to_dict(true);
    // Repair has to settle in one pass and be saved. A blank player name shows why: the random
    // replacement must be the one read back here, where a name that was only held in memory would
    // most likely be drawn anew with other digits.
    EXPECT_EQ(load().to_dict(true), repaired);
}

// Reads the list when a check runs, so no copy is made during static initialisation, whose order
// across source files is not fixed.
const auto default_cards = [] { return CardManager::DEFAULT_DECK_NAMES; };

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRepair,
    ::testing::Values(
        RepairCase{"CountsBelowOneBecomeOne", R"({"collection": {"Mago": 0, "Mina": -3, "Espelho": 5}})",
                   [](PlayerProfile& pr) {
                       // A known card is owned at least once, so 0 and -3 both rise to 1, while
                       // the valid 5 is left alone.
                       EXPECT_EQ(pr.owned_count("Mago"), 1);
                       EXPECT_EQ(pr.owned_count("Mina"), 1);
                       EXPECT_EQ(pr.owned_count("Espelho"), 5);
                       EXPECT_EQ(pr.owned_count("Assassino"), 1);  // absent: one copy
                   }},
        RepairCase{"UnknownCardIdsAreDropped", R"({"collection": {"Dragao": 4, "Mago": 2}})",
                   [](PlayerProfile& pr) {
                       // An id outside the card list counts as zero copies. The shared size check
                       // then makes sure it was really removed from the collection and not just
                       // hidden.
                       EXPECT_EQ(pr.owned_count("Dragao"), 0);
                       EXPECT_EQ(pr.owned_count("Mago"), 2);
                   }},
        RepairCase{"CountsWrittenOddlyAreConverted",
                   R"({"collection": {"Mago": 2.9, "Mina": "3", "Espelho": true, "Grilhoes": 1e300}})",
                   [](PlayerProfile& pr) {
                       // Fractions are cut, not rounded, so 2.9 gives 2. Text holding a number is
                       // read as that number, and true counts as 1. 1e300 fits no integer type, so
                       // it must be bounded before it is converted and ends at MAX_AMOUNT.
                       EXPECT_EQ(pr.owned_count("Mago"), 2);
                       EXPECT_EQ(pr.owned_count("Mina"), 3);
                       EXPECT_EQ(pr.owned_count("Espelho"), 1);
                       EXPECT_EQ(pr.owned_count("Grilhoes"), PlayerProfile::MAX_AMOUNT);
                   }},
        RepairCase{"ACollectionThatIsNoObjectKeepsTheDefaults", R"({"collection": [1, 2]})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.owned_count("Mago"), 1); }},
        RepairCase{"OlderDeckKeyBecomesBaralho1",
                   R"({"decks": null, "deck": ["Assassino","Cavaleiro","Arqueiro","Mago","Curandeira","Cavalo",
                       "GraxaDeSapato","PinFixe","LaminaLeve","MacaDourada","CapaDeCouro","ElmoDeCouro",
                       "BotasSagradas","BotasDePena","Mina","MuroBaixo","BombaRelogio","Grilhoes"]})",
                   [](PlayerProfile& pr) {
                       // The patch removes "decks", so the single list under the older "deck" key
                       // is what is left to read. It holds 18 owned cards and passes validation,
                       // so its cards are kept under the standard first name.
                       ASSERT_EQ(pr.decks().size(), 1u);
                       EXPECT_EQ(pr.decks()[0].name, "Baralho 1");
                       EXPECT_EQ(pr.decks()[0].cards, other_deck());
                   }},
        RepairCase{"AnInvalidOlderDeckGivesTheDefaultCards", R"({"decks": [], "deck": ["Mago", "Mago"]})",
                   [](PlayerProfile& pr) {
                       // Two copies of one card make no valid deck, so only the standard name and
                       // the default cards remain. An empty "decks" array is no reason to end up
                       // without a deck.
                       ASSERT_EQ(pr.decks().size(), 1u);
                       EXPECT_EQ(pr.decks()[0].name, "Baralho 1");
                       EXPECT_EQ(pr.decks()[0].cards, default_cards());
                   }},
        RepairCase{"SevenDecksKeepTheFirstFive",
                   R"({"decks": [{"name":"a","cards":[]},{"name":"b","cards":[]},{"name":"c","cards":[]},
                       {"name":"d","cards":[]},{"name":"e","cards":[]},{"name":"f","cards":[]},
                       {"name":"g","cards":[]}], "active_deck": 6})",
                   [](PlayerProfile& pr) {
                       // Decks f and g go, and the active index is then clamped to what is left: 6
                       // becomes 4, the last of five. Clamping before the cut would leave it
                       // pointing past the end.
                       ASSERT_EQ(pr.decks().size(), 5u);
                       EXPECT_EQ(pr.decks()[4].name, "e");
                       EXPECT_EQ(pr.active_deck(), 4);
                   }},
        RepairCase{"ADeckWithMoreCopiesThanOwnedBecomesTheDefaultList",
                   R"({"decks": [{"name": "Duplo", "cards": ["Mago","Mago","Assassino","Cavaleiro","Arqueiro",
                       "Curandeira","Cavalo","GraxaDeSapato","PinFixe","LaminaLeve","MacaDourada","CapaDeCouro",
                       "ElmoDeCouro","BotasSagradas","BotasDePena","Mina","MuroBaixo","BombaRelogio"]}]})",
                   [](PlayerProfile& pr) {
                       // The deck has the right size of 18, and its one flaw is the second Mago
                       // where a single copy is owned. Only the cards are replaced; the player's
                       // name for the deck stays.
                       EXPECT_EQ(pr.decks()[0].name, "Duplo");
                       EXPECT_EQ(pr.decks()[0].cards, default_cards());
                   }},
        RepairCase{"UnknownIdsLeaveADeckThatMayStillBeValid",
                   R"({"decks": [{"name": "X", "cards": ["Nada","Assassino","Cavaleiro","Arqueiro","Mago","Curandeira",
                       "Cavalo","GraxaDeSapato","PinFixe","LaminaLeve","MacaDourada","CapaDeCouro","ElmoDeCouro",
                       "BotasSagradas","BotasDePena","Mina","MuroBaixo","BombaRelogio",7,"Grilhoes"]}]})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.decks()[0].cards, other_deck()); }},
        RepairCase{"DeckNamesAreTrimmedCutOrReplaced",
                   R"({"decks": [{"name": "   ", "cards": []}, {"name": "  Um nome muito comprido demais  "},
                       {"cards": []}, {"name": 12}, "not a deck"]})",
                   [](PlayerProfile& pr) {
                       // Five entries go in and four come out: the plain text "not a deck" is no
                       // object and is dropped, while objects with missing or odd fields are kept
                       // and completed.
                       ASSERT_EQ(pr.decks().size(), 4u);
                       EXPECT_EQ(pr.decks()[0].name, "Baralho");
                       // Trimmed first, then cut to 18 characters: "Um nome muito " makes 14 and
                       // "comp" fills the rest. Cutting first would waste two places on the
                       // leading blanks.
                       EXPECT_EQ(pr.decks()[1].name, "Um nome muito comp");
                       // A missing name gives "?", which differs from a blank one, which gives
                       // "Baralho". The number 12 in the next entry is turned into text.
                       EXPECT_EQ(pr.decks()[2].name, "?");
                       EXPECT_EQ(pr.decks()[3].name, "12");
                       for (const auto& dk : pr.decks()) EXPECT_EQ(dk.cards, default_cards());
                   }},
        RepairCase{"DecksOfTheWrongKindGiveTheDefaultDeck", R"({"decks": ["x", 3]})",
                   [](PlayerProfile& pr) {
                       // Neither entry is an object, so nothing is left and the starting deck
                       // steps in, as there must be at least one.
                       ASSERT_EQ(pr.decks().size(), 1u);
                       EXPECT_EQ(pr.decks()[0].name, "Baralho 1");
                   }},
        RepairCase{"ANegativeActiveDeckIsClamped", R"({"active_deck": -2})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.active_deck(), 0); }},
        RepairCase{"AnUnknownLanguageBecomesPortuguese", R"({"language": "fr"})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.language(), "pt"); }},
        RepairCase{"SkinsOutsideTheCatalogueAreDroppedAndTheDefaultComesFirst",
                   R"({"owned_skins": {"background": ["night", "nope", "night"], "piece": ["ruby", "jade"],
                       "card": "x"}, "equipped_skins": {"background": "nope", "piece": "jade"}})",
                   [](PlayerProfile& pr) {
                       // The default is put in front although the file lacks it, "nope" is unknown
                       // and goes, and the second "night" is a duplicate.
                       EXPECT_THAT(pr.owned_skins().at("background"), ElementsAre("default", "night"));
                       // Ids are checked per type: "ruby" is a card skin, used as one in the cloud
                       // test, but not a piece skin, so it is dropped here while "jade" stays.
                       EXPECT_THAT(pr.owned_skins().at("piece"), ElementsAre("classic", "jade"));
                       // The file has text where a list belongs, which leaves just the default.
                       EXPECT_THAT(pr.owned_skins().at("card"), ElementsAre("classic"));
                       EXPECT_EQ(pr.equipped("background"), "default");
                       EXPECT_EQ(pr.equipped("piece"), "jade");
                       EXPECT_EQ(pr.equipped("card"), "classic");
                   }},
        RepairCase{"AnEquippedSkinNotOwnedFallsBack", R"({"equipped_skins": {"card": "ruby"}})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.equipped("card"), "classic"); }},
        RepairCase{"OlderBackgroundKeysAreRead",
                   R"({"owned_skins": null, "equipped_skins": null, "owned_backgrounds": ["forest", "dragon"],
                       "equipped_background": "dragon"})",
                   [](PlayerProfile& pr) {
                       // With both newer keys removed, the owned and the equipped background come
                       // from the older pair, and the default is still added at the front.
                       EXPECT_THAT(pr.owned_skins().at("background"), ElementsAre("default", "forest", "dragon"));
                       EXPECT_EQ(pr.equipped_background(), "dragon");
                   }},
        RepairCase{"AnOlderEquippedBackgroundYieldsToEquippedSkins",
                   R"({"owned_skins": {"background": ["forest", "night"]}, "equipped_skins": {"background": "night"},
                       "equipped_background": "forest"})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.equipped_background(), "night"); }},
        RepairCase{"SeasonZeroStartsTheBattlePassAfresh",
                   R"({"bp_season": 0, "bp_xp": 900, "bp_premium": true, "bp_claimed_free": [1, 2],
                       "bp_claimed_premium": [1]})",
                   [](PlayerProfile& pr) {
                       // Season 0 is not the current one, so experience, premium and both claim
                       // lists are all reset together. The literal 1 has to agree with
                       // BattlePass::SEASON, which the shared checks compare against.
                       EXPECT_EQ(pr.bp_season(), 1);
                       EXPECT_EQ(pr.bp_xp(), 0);
                       EXPECT_FALSE(pr.bp_premium());
                       EXPECT_TRUE(pr.bp_claimed_free().empty());
                       EXPECT_TRUE(pr.bp_claimed_premium().empty());
                   }},
        RepairCase{"TheCurrentSeasonKeepsItsProgress",
                   R"({"bp_xp": 900, "bp_premium": true, "bp_claimed_free": [1, 2, 2, 99, "x"]})",
                   [](PlayerProfile& pr) {
                       // The patch leaves bp_season alone, so it is still the current season and
                       // progress is kept. Of the claimed levels, the repeated 2, the out-of-range
                       // 99 and the text are dropped, leaving 1 and 2.
                       EXPECT_EQ(pr.bp_xp(), 900);
                       EXPECT_TRUE(pr.bp_premium());
                       EXPECT_THAT(pr.bp_claimed_free(), ElementsAre(1, 2));
                   }},
        RepairCase{"ALongNameIsCutToSixteen", R"({"player_name": "  Abcdefghijklmnopqrst "})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.player_name(), "Abcdefghijklmnop"); }},
        RepairCase{"ANameCutOnABlankLosesTheBlank", R"({"player_name": "Abcdefghijklmno pqr"})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.player_name(), "Abcdefghijklmno"); }},
        RepairCase{"ANameIsCountedInCharacters", R"({"player_name": "ÇãoÇãoÇãoÇãoÇãoÇão"})",
                   [](PlayerProfile& pr) { EXPECT_EQ(pr.player_name(), "ÇãoÇãoÇãoÇãoÇãoÇ"); }},
        RepairCase{
            "ABlankNameGetsARandomOne", R"({"player_name": "    "})",
            [](PlayerProfile& pr) { EXPECT_TRUE(std::regex_match(pr.player_name(), std::regex("Jogador[0-9]{4}"))); }},
        RepairCase{"NegativeCurrenciesAndCountsBecomeZero",
                   R"({"gold": -50, "gems": -1, "trophies": -9, "rank_points": -30, "bp_xp": -5})",
                   [](PlayerProfile& pr) {
                       // These amounts stop at zero, unlike card counts, which stop at one.
                       EXPECT_EQ(pr.gold(), 0);
                       EXPECT_EQ(pr.gems(), 0);
                       EXPECT_EQ(pr.trophies(), 0);
                       EXPECT_EQ(pr.rank_points(), 0);
                       EXPECT_EQ(pr.bp_xp(), 0);
                   }},
        RepairCase{"NumbersAreTruncatedAndHugeOnesBounded",
                   R"({"gold": 12.99, "gems": "40", "trophies": 1e308, "rank_points": 18446744073709551615})",
                   [](PlayerProfile& pr) {
                       // 12.99 is cut to 12 and the text "40" is read as a number. The rank value
                       // is the largest unsigned 64-bit number; a plain cast to a signed type
                       // would typically turn it into -1, so it has to be bounded while still
                       // unsigned.
                       EXPECT_EQ(pr.gold(), 12);
                       EXPECT_EQ(pr.gems(), 40);
                       EXPECT_EQ(pr.trophies(), PlayerProfile::MAX_AMOUNT);
                       EXPECT_EQ(pr.rank_points(), PlayerProfile::MAX_AMOUNT);
                   }},
        RepairCase{"MissingKeysGiveTheirDefaults",
                   R"({"gold": null, "gems": null, "sfx_on": null, "arenas_claimed": null, "ranks_claimed": null,
                       "language": null})",
                   [](PlayerProfile& pr) {
                       // A missing key gives what a new player has, not zero or an empty list: 300
                       // gold, sound on, arena 0 claimed.
                       EXPECT_EQ(pr.gold(), 300);
                       EXPECT_EQ(pr.gems(), 100);
                       EXPECT_TRUE(pr.sfx_on());
                       EXPECT_THAT(pr.arenas_claimed(), ElementsAre(0));
                       EXPECT_THAT(pr.ranks_claimed(), ElementsAre(0));
                       EXPECT_EQ(pr.language(), "pt");
                   }},
        RepairCase{"ValuesOfTheWrongKindAreConvertedOrEmpty",
                   R"({"bp_claimed_premium": {"a": 1}, "daily_bought": "1", "arenas_claimed": 3,
                       "last_gift_day": 5, "server_address": [1], "sfx_on": 0, "music_on": "no",
                       "account_providers": "google"})",
                   [](PlayerProfile& pr) {
                       EXPECT_TRUE(pr.bp_claimed_premium().empty());
                       EXPECT_TRUE(pr.daily_bought().empty());
                       // A value of the wrong kind is not treated like a missing key: the number 3
                       // gives an empty list here, whereas leaving arenas_claimed out gives the
                       // list with 0 in it.
                       EXPECT_TRUE(pr.arenas_claimed().empty());
                       // A single number is turned into text, but an array, as for the server
                       // address, has no text form here and gives an empty string.
                       EXPECT_EQ(pr.last_gift_day(), "5");
                       EXPECT_EQ(pr.server_address(), "");
                       EXPECT_FALSE(pr.sfx_on());
                       // The text "no" is not read as a word for off: the flag stays on. The
                       // number 0 does switch sound effects off.
                       EXPECT_TRUE(pr.music_on());
                       EXPECT_TRUE(pr.account_providers().empty());
                   }}),
    [](const ::testing::TestParamInfo<RepairCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- files that cannot be read

struct BadFileCase {
    const char* name;
    // A std::string, because one body starts with a zero byte, where a C string would already end.
    std::string body;
};

// Cases print by name.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class ProfileBadFile : public ProfileTest, public ::testing::WithParamInterface<BadFileCase> {};

// Two bad files in a row: the first is moved to ".bad" and replaced by a new profile, then the
// second must find that name taken and go to ".bad.1".
TEST_P(ProfileBadFile, IsKeptAsideAndANewProfileWritten) {
    h.write_save(GetParam().body);
    PlayerProfile& pr = load();
    EXPECT_EQ(pr.gold(), 300);
    EXPECT_EQ(pr.decks().size(), 1u);
    std::filesystem::path bad = h.save_file();
    bad += ".bad";
    ASSERT_TRUE(std::filesystem::exists(bad));
    EXPECT_EQ(read_file(bad).value_or("?"), GetParam().body);
    EXPECT_TRUE(parse(h.read_save()).is_object());

    // A second bad file does not overwrite the first one kept.
    h.write_save(GetParam().body + " ");
    load();
    std::filesystem::path second = h.save_file();
    second += ".bad.1";
    EXPECT_EQ(read_file(bad).value_or("?"), GetParam().body);
    EXPECT_EQ(read_file(second).value_or("?"), GetParam().body + " ");
}

// Array, Text and Null are well-formed JSON but hold no object, so they are handled like files
// that cannot be parsed. Binary gives its length of 4 explicitly, as the constructor would
// otherwise stop at the leading zero byte.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileBadFile,
                         ::testing::Values(BadFileCase{"Empty", ""}, BadFileCase{"Truncated", "{\"gold\": 5"},
                                           BadFileCase{"NotJson", "gold=5"}, BadFileCase{"Array", "[1, 2]"},
                                           BadFileCase{"Text", "\"profile\""}, BadFileCase{"Null", "null"},
                                           BadFileCase{"DeepArray", std::string(5000, '[') + std::string(5000, ']')},
                                           BadFileCase{"Binary", std::string("\x00\xff\xfe{", 4)}),
                         [](const ::testing::TestParamInfo<BadFileCase>& i) { return std::string(i.param.name); });

TEST_F(ProfileTest, AFileTooLargeToBeAProfileIsKeptAside) {
    // Just past the limit, and a 100 MB file (sparse, so the test stays light): neither is
    // read, both are kept whole.
    for (const std::uintmax_t size : {std::uintmax_t{PlayerProfile::MAX_FILE_BYTES} + 1, std::uintmax_t{100} << 20}) {
        // Begins like a real profile with 5 gold, so a loader that took anything from this file
        // would show 5 below and not the new player's 300.
        h.write_save("{\"gold\": 5, \"pad\": \"");
        std::filesystem::resize_file(h.save_file(), size);
        PlayerProfile& pr = load();
        EXPECT_EQ(pr.gold(), 300);
        std::filesystem::path bad = h.save_file();
        // The second round runs in the same folder, where ".bad" is already taken by the first, so
        // the larger file lands in ".bad.1".
        bad += size > PlayerProfile::MAX_FILE_BYTES + 1 ? ".bad.1" : ".bad";
        // Compares sizes only, which avoids reading 100 MB back into memory.
        EXPECT_EQ(std::filesystem::file_size(bad), size);
        EXPECT_TRUE(parse(h.read_save()).is_object());
    }
}

TEST_F(ProfileTest, DeepValuesInsideAProfileAreSkippedAndTheRestKept) {
    // The top level is a proper object, unlike in the DeepArray case above. One deep value sits
    // under an unknown key, the other inside a deck's name where a value is really expected, so
    // both paths must cope with the depth.
    h.write_save("{\"gold\": 555, \"junk\": " + std::string(100000, '[') + std::string(100000, ']') +
                 ", \"decks\": [{\"name\": {\"a\": {\"b\": {\"c\": [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]}}}}]}");
    PlayerProfile& pr = load();
    EXPECT_EQ(pr.gold(), 555);
    // One deck is left either way: the odd entry kept with a repaired name or the starting deck in
    // its place.
    EXPECT_EQ(pr.decks().size(), 1u);
    std::filesystem::path bad = h.save_file();
    bad += ".bad";
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(ProfileTest, InvalidUtf8CostsOnlyTheBadBytes) {
    // The two bytes 0xFF and 0xFE can never occur in UTF-8. The trophies come after them, so
    // reading that value shows that the rest of the file was not given up.
    const std::string body = "{\"gold\": 901, \"player_name\": \"Ana\xff\xfeZ\", \"trophies\": 310}";
    h.write_save(body);
    PlayerProfile& pr = load();
    EXPECT_EQ(pr.gold(), 901);
    EXPECT_EQ(pr.trophies(), 310);
    // EF BF BD is U+FFFD, the replacement character. Each bad byte becomes one of them, and the
    // letters on both sides stay.
    EXPECT_EQ(pr.player_name(), "Ana\xEF\xBF\xBD\xEF\xBF\xBDZ");
    std::filesystem::path bad = h.save_file();
    bad += ".bad";
    EXPECT_EQ(read_file(bad).value_or("?"), body);  // the original bytes stay too
    EXPECT_EQ(parse(h.read_save())["gold"], 901);
}

TEST_F(ProfileTest, NamesFromOperationsStayValidText) {
    // 0xC3 opens a two-byte character that never follows. The deck name in the next line ends two
    // bytes into a three-byte one. Names cut by byte count would end in the same way.
    ProfileSetup(p()).data().player_name = "Bad\xc3";
    p().add_deck("Deck\xe2\x82");
    ASSERT_TRUE(p().save_profile());
    EXPECT_TRUE(parse(h.read_save()).is_object());
    // One replacement character for each stray byte, so the unfinished pair gives two.
    EXPECT_EQ(p().decks().back().name, "Deck\xEF\xBF\xBD\xEF\xBF\xBD");
    // The record itself always serialises, for the cloud copy as for the file.
    ProfileSetup(p()).data().account_name = "acc\xff";
    ProfileSetup(p()).data().server_address = "\xc3(";
    // dump throws by default on a string that is not valid UTF-8, so the text has to be cleaned by
    // the time to_dict hands it out.
    EXPECT_NO_THROW((void)p().to_dict(true).dump());
    // Only the opening byte is replaced. The "(" after it is no continuation byte but a character
    // of its own and must not be swallowed.
    EXPECT_EQ(p().to_dict(false)["server_address"], "\xEF\xBF\xBD(");
}

// ---------------------------------------------------------------- saving safely

struct ChildResult {
    int failed = -1;  // the child's exit code: how many of its checks failed; -1 if it died
    std::string err;  // what it wrote to stderr
};

// Runs `body` in a child process whose files may not grow past 64 bytes, as on a full disk.
ChildResult on_full_disk(const std::function<int()>& body) {
    // Works in a fork because a file size limit cannot be raised again once the hard limit is
    // lowered; the test process must keep its own. The child's stderr runs into the pipe, and its
    // exit code carries the number of failed checks.
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Empties the stdio buffers before the fork. Text still waiting in them would be copied into
    // the child and written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with an error instead, and that is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 bytes, far less than a profile. The limit applies to
        // files and not to pipes, so warnings still reach the parent.
        rlimit lim{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const int failed = body();
        std::fflush(nullptr);
        // Leaves without destructors or exit handlers, so the child does not go through the test
        // program's own ending. _Exit need not flush stdio, which is why that is done just before.
        std::_Exit(failed);
    }
    ::close(fds[1]);
    ChildResult r;
    char buf[4096];
    // Reads to the end before waiting: a child that filled the pipe would block, and the parent
    // would wait for it forever. The end comes only once all write ends are closed, so the parent
    // must have closed its own copy first.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // The code counts only after a normal exit. If the fork failed or a signal ended the child,
    // failed stays -1, which no passing check equals.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.failed = WEXITSTATUS(status);
    return r;
}

// A successful save comes first, so there is an old file to lose. The failing one runs in the
// child but on the same path, so the parent can then look at what it left on disk.
TEST_F(ProfileTest, AFailedSaveKeepsTheOldFileWarnsAndRaisesNothing) {
    ProfileSetup(p()).data().gold = 640;
    ProfileSetup(p()).data().account_token = "secret-token-value";
    ASSERT_TRUE(p().save_profile());
    const std::string before = h.read_save();

    const ChildResult r = on_full_disk([&] {
        int failed = 0;
        ProfileSetup(p()).data().gold = 9999;
        const int before_changes = changes;
        if (p().save_profile()) ++failed;
        // A save that failed must not announce a change, since listeners would take it as written.
        if (changes != before_changes) ++failed;
        if (p().gold() != 9999) ++failed;  // memory is left as it was
        return failed;
    });
    EXPECT_EQ(r.failed, 0);
    EXPECT_NE(r.err.find("Não foi possível gravar o perfil em " + h.save_file().string()), std::string::npos) << r.err;
    // The warning may name the file but must not carry the token that was part of the data being
    // saved.
    EXPECT_EQ(r.err.find("secret-token-value"), std::string::npos);

    // The parent's own memory never saw the 9999, which was set in the child's copy, so this and
    // the reload speak for the file alone.
    EXPECT_EQ(h.read_save(), before);
    EXPECT_EQ(load().gold(), 640);
    // Nothing but the profile (and its lock) is left in the folder.
    for (const auto& e : std::filesystem::directory_iterator(h.dir())) {
        EXPECT_THAT(e.path().filename().string(), ::testing::AnyOf(PlayerProfile::SAVE_FILE, PlayerProfile::LOCK_FILE));
    }
}

TEST_F(ProfileTest, ASaveCutOffBeforeItsRenameLeavesTheOldProfileReadable) {
    ProfileSetup(p()).data().gold = 640;
    ASSERT_TRUE(p().save_profile());
    // What a crash between writing the temporary file and renaming it leaves behind.
    ProfileSetup(p()).data().gold = 1;
    // The same tab-indented form as a real save. Half of it is broken JSON, and its gold of 1
    // would show in the next load if the temporary file were picked up.
    const std::string newer = p().to_dict(true).dump(1, '\t');
    ASSERT_TRUE(write_file_atomic(h.dir() / ".playerprofile.save.Ab12Cd", newer.substr(0, newer.size() / 2)));
    EXPECT_EQ(load().gold(), 640);
    // and loading removes it.
    EXPECT_FALSE(std::filesystem::exists(h.dir() / ".playerprofile.save.Ab12Cd"));
}

TEST_F(ProfileTest, SavesKilledMidwayLeaveNoTemporaryFilesAfterTheNextLoad) {
    h.wipe();
    auto leftovers = [&] {
        // Counts names that start with the prefix of the temporary files, whatever random ending
        // they carry.
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(h.dir()))
            n += e.path().filename().string().rfind(".playerprofile.save.", 0) == 0 ? 1 : 0;
        return n;
    };
    // A program killed at a random moment while it saves over and over, as a crash would.
    for (int round = 0; round < 12; ++round) {
        // The pipe lets the parent hold its timer until the child has loaded. The kill then comes
        // 500 to 8200 microseconds later, 700 more each round, so that the rounds hit different
        // points of a save.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            PlayerProfile& mine = h.load();
            if (::write(ready[1], "y", 1) != 1) ::_exit(1);
            // Never ends by itself; only the parent's SIGKILL stops it. Gold runs from 100 to 1099
            // and starts over, so each save differs from the one before it.
            for (int i = 0;; ++i) {
                ProfileSetup(mine).data().gold = 100 + i % 1000;
                mine.save_profile();
            }
        }
        ::close(ready[1]);
        char got = 0;
        // Blocks until the child is ready. If the child dies first, the closed pipe gives 0 bytes
        // and the test stops here.
        ASSERT_EQ(::read(ready[0], &got, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(500 + round * 700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // A kill between creating the temporary file and renaming it, for certain.
    std::string tmpl = (h.dir() / ".playerprofile.save.XXXXXX").string();
    // mkstemp writes the random ending into the string it is given, hence data() on a non-const
    // string. Only the empty file is wanted, so the descriptor is closed at once.
    const int fd = ::mkstemp(tmpl.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Makes sure there is something to clean up; otherwise the zero at the end would prove
    // nothing.
    ASSERT_GT(leftovers(), 0);
    const int gold = load().gold();
    EXPECT_GE(gold, 100);  // the last whole save, whichever it was
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ProfileTest, ASecondProgramOnTheSameFolderReadsItButNeverSavesOverIt) {
    ProfileSetup(p()).data().gold = 640;
    ASSERT_TRUE(p().save_profile());
    EXPECT_TRUE(p().owns_save_file());
    const std::string saved = h.read_save();
    // A second program on the folder while the first still runs (flock tells open files
    // apart, so a second profile in this process stands for it).
    {
        // Opens the folder through its own open file, so its attempt at the lock fails although it
        // runs in the same process.
        Services second(ServicesOptions{h.dir()});
        PlayerProfile& other = second.player_profile;
        EXPECT_FALSE(other.owns_save_file());
        EXPECT_EQ(other.gold(), 640);  // read as it stood
        // Changes only the second profile's memory. The value 1 would give it away if it ever
        // reached the file.
        ProfileSetup(other).data().gold = 1;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(other.save_profile());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Não foi possível gravar o perfil em " + h.save_file().string()), std::string::npos) << err;
        // The message names the folder and the process that holds it, which here is this very
        // process, hence getpid.
        const std::string says = other.in_use_message();
        EXPECT_NE(says.find(h.dir().string()), std::string::npos) << says;
        EXPECT_NE(says.find("já está aberto noutro programa (processo " + std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << says;
        // The first program's later saves are the ones that count.
        ProfileSetup(p()).data().gold = 650;
        // Saved while the second profile still exists, so being turned away must not have
        // disturbed the first one's hold on the folder.
        ASSERT_TRUE(p().save_profile());
    }
    // The second profile has been destroyed by now, so 650 also shows that its end wrote nothing
    // over the file.
    EXPECT_EQ(load().gold(), 650);
    EXPECT_TRUE(p().owns_save_file());
    // Another process is turned away the same way while this one holds the folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // Builds its own Services after the fork, so it has to ask for the lock anew instead of
        // using the profile it inherited. The exit code is 0 only if it neither owns the file nor
        // managed to save.
        Services other(ServicesOptions{h.dir()});
        ProfileSetup(other.player_profile).data().gold = 2;
        const bool saved_over = other.player_profile.save_profile();
        ::_exit(!other.player_profile.owns_save_file() && !saved_over ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(load().gold(), 650);
    // Guards the checks above: the file really changed when the first program saved again.
    EXPECT_NE(h.read_save(), saved);
}

// ---------------------------------------------------------------- cloud form

TEST_F(ProfileTest, TheCloudFormLacksOnlyTheAccountKeys) {
    const OrderedJson cloud = p().to_dict(false);
    // Drops account_token, account_id, account_name and account_providers. The remaining keys must
    // also keep their order.
    std::vector<std::string> want(SAVE_KEYS.begin(), SAVE_KEYS.end() - 4);
    EXPECT_EQ(keys_of(cloud), want);
}

TEST_F(ProfileTest, ApplyingACloudCopyReplacesAllButTheSession) {
    PlayerProfile& pr = p();
    ProfileSetup(pr).data().account_token = "tok";
    ProfileSetup(pr).data().account_id = 77;
    ProfileSetup(pr).data().account_name = "ana";
    ProfileSetup(pr).data().account_providers = {"zatra"};
    ProfileSetup(pr).data().gold = 5;
    // Set to something other than the default, like the sound flag below, so it can be seen that
    // the copy replaces local settings too, even with an empty address.
    ProfileSetup(pr).data().server_address = "mine.example";
    ProfileSetup(pr).data().sfx_on = false;

    // The copy comes from another device's profile.
    ProfileHarness other(test_dir(".other"));
    other.wipe();
    PlayerProfile& o = other.load();
    ProfileSetup(o).data().gold = 1500;
    ProfileSetup(o).data().trophies = 320;
    ProfileSetup(o).data().language = "en";
    ProfileSetup(o).data().player_name = "Ana";
    ProfileSetup(o).data().collection["Mago"] = 3;
    o.add_deck("Segundo");
    ProfileSetup(o).data().owned_skins["card"].push_back("ruby");
    ProfileSetup(o).data().equipped_skins["card"] = "ruby";
    ProfileSetup(o).data().account_token = "other-token";
    Json cloud = o.to_dict(false);
    // to_dict(false) leaves the key out, so it is added by hand to show that the applying side
    // ignores it as well and does not rely on a well-behaved sender.
    cloud["account_token"] = "injected";  // never taken from a cloud copy

    const int before = changes;
    pr.apply_cloud(cloud);
    EXPECT_EQ(changes, before);  // applying does not save
    EXPECT_EQ(pr.account_token(), "tok");
    EXPECT_EQ(pr.account_id(), 77);
    EXPECT_EQ(pr.account_name(), "ana");
    EXPECT_THAT(pr.account_providers(), ElementsAre("zatra"));
    EXPECT_EQ(pr.gold(), 1500);
    EXPECT_EQ(pr.trophies(), 320);
    EXPECT_EQ(pr.player_name(), "Ana");
    EXPECT_EQ(pr.decks().size(), 2u);
    EXPECT_EQ(pr.equipped("card"), "ruby");
    EXPECT_TRUE(pr.sfx_on());            // from the copy, whose flag is on
    EXPECT_EQ(pr.server_address(), "");  // from the copy
    // Applying also hands the language on to Loc; no reload or save is needed for that.
    EXPECT_EQ(h.services().loc.lang(), "en");
    // Compares the form without the account keys, since those are meant to differ between the two
    // profiles.
    EXPECT_EQ(pr.to_dict(false), o.to_dict(false));  // the round trip loses nothing
}

TEST_F(ProfileTest, ACloudCopyOfTheWrongKindGivesANewProfileWithTheSession) {
    ProfileSetup(p()).data().gold = 5;
    ProfileSetup(p()).data().account_token = "tok";
    // An array has no profile in it, so everything but the session starts anew: the 5 gold becomes
    // the new player's 300.
    p().apply_cloud(Json::array({1, 2}));
    EXPECT_EQ(p().gold(), 300);
    EXPECT_EQ(p().account_token(), "tok");
    // Here the copy is an object, so it goes through the same kind of repair as a file: -4 becomes
    // 0, the empty deck name "Baralho" and the unknown language "pt".
    p().apply_cloud(Json::parse(R"({"gold": -4, "decks": [{"name": "", "cards": ["x"]}], "language": "xx"})"));
    EXPECT_EQ(p().gold(), 0);
    EXPECT_EQ(p().decks()[0].name, "Baralho");
    EXPECT_EQ(p().language(), "pt");
}

// ---------------------------------------------------------------- the session token

TEST_F(ProfileTest, WithoutACredentialStoreTheTokenIsInTheOwnerOnlyFile) {
    EXPECT_FALSE(p().token_in_secret_store());
    ProfileSetup(p()).data().account_token = "tok-file";
    ASSERT_TRUE(p().save_profile());
    EXPECT_EQ(parse(h.read_save())["account_token"], "tok-file");
    struct stat st {};
    ASSERT_EQ(::stat(h.save_file().c_str(), &st), 0);
    // The mask picks out the bits for group and others, all of which must be off, as the token is
    // in this file as plain text.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(load().account_token(), "tok-file");
}

TEST_F(ProfileTest, WithACredentialStoreTheTokenNeverReachesTheFile) {
    // Switched on before load, so that the new profile finds a store that answers. Left alone, the
    // fake does not answer, and the token goes into the file as in the test above.
    secrets.fake->answers = true;
    PlayerProfile& pr = load();
    EXPECT_TRUE(pr.token_in_secret_store());
    ProfileSetup(pr).data().account_token = "tok-secret";
    ASSERT_TRUE(pr.save_profile());
    // Searches the whole text for the value, while the next line checks that the key itself is
    // gone and not merely empty.
    EXPECT_EQ(h.read_save().find("tok-secret"), std::string::npos);
    EXPECT_FALSE(parse(h.read_save()).contains("account_token"));
    ASSERT_EQ(secrets.fake->entries.size(), 1u);
    EXPECT_EQ(secrets.fake->entries.begin()->second, "tok-secret");
    // The file has no token, so the value read back can only come from the store.
    EXPECT_EQ(load().account_token(), "tok-secret");

    // Logging out clears the stored entry.
    ProfileSetup(p()).data().account_token.clear();
    // Clearing the field changes memory only; it is the save that removes the entry from the
    // store.
    ASSERT_TRUE(p().save_profile());
    EXPECT_TRUE(secrets.fake->entries.empty());
    EXPECT_EQ(load().account_token(), "");
}

TEST_F(ProfileTest, ATokenInAnOlderFileMovesToTheCredentialStore) {
    ProfileSetup(p()).data().account_token = "tok-old";
    ASSERT_TRUE(p().save_profile());
    ASSERT_EQ(parse(h.read_save())["account_token"], "tok-old");

    secrets.fake->answers = true;
    PlayerProfile& pr = load();  // loading saves at once
    EXPECT_EQ(pr.account_token(), "tok-old");
    // No save_profile was called since the store began to answer, so loading itself has moved the
    // token: into the store, and out of the file.
    EXPECT_FALSE(parse(h.read_save()).contains("account_token"));
    ASSERT_EQ(secrets.fake->entries.size(), 1u);
    EXPECT_EQ(secrets.fake->entries.begin()->second, "tok-old");
}

TEST_F(ProfileTest, TwoProfileFoldersNeverShareAToken) {
    secrets.fake->answers = true;
    ProfileSetup(load()).data().account_token = "first";
    ASSERT_TRUE(p().save_profile());
    ProfileHarness other(test_dir(".other"));
    other.wipe();
    // Both folders use the same fake store, so entries must be told apart by folder. An empty
    // token here means that the first folder's entry was not handed out.
    EXPECT_EQ(other.load().account_token(), "");
    // Loading a profile without a token adds no empty entry of its own.
    EXPECT_EQ(secrets.fake->entries.size(), 1u);
}

// ---------------------------------------------------------------- settings kept for others

TEST_F(ProfileTest, TheLanguageIsPersistedThroughLoc) {
    Loc& loc = h.services().loc;
    int announced = 0;
    // Ends the connection when the test leaves its scope. The handler refers to a local counter
    // and must not be called after that.
    ScopedConnection c = loc.language_changed.connect([&] { ++announced; });
    // One call has to reach both sides: the profile, which takes the value over and saves once,
    // and the listeners, which are told once.
    loc.set_language("en");
    EXPECT_EQ(p().language(), "en");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(parse(h.read_save())["language"], "en");
    loc.set_language("en");  // the current language: no save
    EXPECT_EQ(changes, 1);

    load();
    // Loading hands the saved language on to Loc, without a call to set_language.
    EXPECT_EQ(h.services().loc.lang(), "en");
    EXPECT_EQ(h.services().loc.t("Olá", "Hello"), "Hello");
}

TEST_F(ProfileTest, SoundFlagsAreKeptAcrossRunsAndByTheDefaultsStep) {
    ProfileSetup(p()).data().sfx_on = false;
    ProfileSetup(p()).data().music_on = false;
    ASSERT_TRUE(p().save_profile());
    PlayerProfile& pr = load();
    EXPECT_FALSE(pr.sfx_on());
    EXPECT_FALSE(pr.music_on());
    // A file that lacks them gives the default (on) ...
    Json d = pr.to_dict(true);
    // Removes one flag and leaves the other saved as off, so the defaults must be filled in key by
    // key and not for the group.
    d.erase("sfx_on");
    h.write_save(d.dump());
    EXPECT_TRUE(load().sfx_on());
    EXPECT_FALSE(p().music_on());
}

TEST_F(ProfileTest, TheComputerLevelIsKeptAcrossRunsAndInTheCloudCopy) {
    EXPECT_EQ(p().ai_level(), "normal") << "a new profile";
    struct Case {
        const char* saved;  // the value in the file, as JSON
        const char* read;
    };
    // Only the exact spelling counts, so "HARD" falls back to "normal" just like an unknown word,
    // a number or null. Null is assigned directly here and really stands in the file, whereas
    // merge_patch in the repair cases removes the key.
    for (const Case& c : {Case{R"("hard")", "hard"}, Case{R"("normal")", "normal"}, Case{R"("HARD")", "normal"},
                          Case{R"("expert")", "normal"}, Case{"3", "normal"}, Case{"null", "normal"}}) {
        Json d = p().to_dict(true);
        d["ai_level"] = Json::parse(c.saved);
        h.write_save(d.dump());
        EXPECT_EQ(load().ai_level(), c.read) << c.saved;
    }
    p().set_ai_level("hard");
    ASSERT_TRUE(p().save_profile());
    EXPECT_EQ(load().ai_level(), "hard");
    EXPECT_EQ(p().to_dict(false).value("ai_level", ""), "hard") << "travels in the cloud copy";
    // An unknown level is replaced by "normal" and not ignored: the level was "hard" until this
    // call.
    p().set_ai_level("impossible");
    EXPECT_EQ(p().ai_level(), "normal");

    Json cloud = p().to_dict(false);
    cloud["ai_level"] = "hard";
    p().apply_cloud(cloud);
    EXPECT_EQ(p().ai_level(), "hard");
}

TEST(SecretStorePlatform, WithoutASessionBusItNeitherAsksNorStores) {
    // No bus address and a runtime folder without a bus socket: the platform store must not
    // try to reach (or launch) anything, and the profile falls back to its file.
    const std::filesystem::path runtime = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "no_bus_runtime";
    std::filesystem::create_directories(runtime);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto backend = SecretStore::platform_backend();
    // No value at all means that no store answers. That differs from an empty string, which means
    // that the store answers but has nothing under this key.
    EXPECT_EQ(backend->lookup("/some/profile"), std::nullopt);
    EXPECT_FALSE(backend->store("/some/profile", "tok"));
}

// Against a real Secret Service where the environment has one (a desktop session, or a
// private bus with a keyring started for the test); skipped where none answers.
TEST(SecretStorePlatform, KeepsTheTokenInARealSecretService) {
    auto backend = SecretStore::platform_backend();
    const std::string key = (std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "real_secret_service").string();
    // Tests whether there is an answer and not whether it holds text, so a working service without
    // an entry goes on to the checks below.
    if (!backend->lookup(key)) GTEST_SKIP() << "no Secret Service answers here";
    ASSERT_TRUE(backend->store(key, "tok-real-1"));
    EXPECT_EQ(backend->lookup(key), "tok-real-1");
    EXPECT_EQ(backend->lookup(key + "-other"), "");

    // A profile over that store keeps the token out of its file and finds it again.
    SecretStore::set_backend(nullptr);
    const std::filesystem::path dir = test_dir();
    std::filesystem::remove_all(dir);
    {
        ProfileHarness h(dir);
        PlayerProfile& p = h.load();
        EXPECT_TRUE(p.token_in_secret_store());
        ProfileSetup(p).data().account_token = "tok-real-2";
        ASSERT_TRUE(p.save_profile());
        EXPECT_EQ(h.read_save().find("tok-real-2"), std::string::npos);
        EXPECT_EQ(h.load().account_token(), "tok-real-2");
        // Goes through the profile to clear its entry, since this store is real and outlives the
        // test's folder.
        ProfileSetup(h.profile()).data().account_token.clear();
        ASSERT_TRUE(h.profile().save_profile());
    }
    // Storing empty text is how an entry is cleared; the lookup then answers with an empty string,
    // as it does for a key never stored.
    ASSERT_TRUE(backend->store(key, ""));
    EXPECT_EQ(backend->lookup(key), "");
}
