// Action records applied to the real match rules the way both devices apply them.
#include "online/rules_port.hpp"
#include "progression/profile_setup.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace zatra;

namespace {

// Gives each device a directory of its own, so two devices in one test share no stored files.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp writes the final name over the six X characters, so it needs this writable
        // string and not a temporary path's constant text.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-port-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // The overload with an error code reports failure without throwing a filesystem error,
        // which must not escape from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Deck and skins are left empty, so the cards that the tests find in a hand do not come from here.
Json info(const std::string& name) {
    return {{"v", 1}, {"name", name}, {"deck", Json::array()}, {"skins", Json::object()}, {"arena", 0}};
}

// One device with the rules of a match begun from a configuration, as Net begins it.
struct Device {
    // The order of these members matters: the directory exists before the services get its path,
    // and the port is built on the finished services. Destruction runs backwards, so the directory
    // is removed last.
    TempDir dir;
    Services s{ServicesOptions{dir.path}};
    RulesMatchPort port{s};
    explicit Device(const Json& config, int local) {
        // The configuration has to be in place before start_game deals from it. With anim_speed at
        // 0 and a zero advance, the match is ready for actions when the constructor returns.
        port.begin_match(config, local);
        s.game_manager.anim_speed = 0;
        s.game_manager.start_game();
        s.scheduler.advance(0);
    }
    // An empty text means the action was applied; otherwise the result is the refusal.
    std::string apply(const Json& a) { return port.apply(a); }
    // A tactician in player 1's hand with its index, or -1.
    int tactician_in_hand(int pid, std::string* id = nullptr) {
        // A play action names a card twice, by its index in the hand and by its id, and is refused
        // if the two disagree. That is why both are handed back; id is left untouched when no
        // tactician is found.
        const auto& hand = s.card_manager.get_hand(pid);
        for (std::size_t i = 0; i < hand.size(); ++i)
            if (hand[i]->get_category() == CardBase::Category::TACTICIAN) {
                if (id) *id = hand[i]->id;
                return static_cast<int>(i);
            }
        return -1;
    }
};

// The inputs are fixed, so devices built from separate calls begin in the same state, which the
// checksum comparisons rely on.
Json config() { return build_match_config(info("Ana"), info("Bruno"), 12345, rules_catalogue()); }

}  // namespace

TEST(RulesPort, RefusalsChangeNothing) {
    Device d(config(), 1);
    // The checksum stands for the match state: a refused action must leave it exactly as it was,
    // not merely return an error text.
    const std::string before = d.port.checksum();
    const std::string first = d.s.card_manager.get_hand(1).at(0)->id;
    // A card that is surely not the one at index 0. If the hand begins with "Mago" this is
    // "Arqueiro", otherwise it is "Mago", so the first play case has a valid index with the wrong
    // id.
    const std::string other = first == "Mago" ? "Arqueiro" : "Mago";
    struct Case {
        Json action;
        const char* refusal;
    };
    // Player 1 is on turn. A pid that is missing or is the text "1" counts as somebody else's, so
    // it gets the turn refusal, while an unknown kind of action or a record that is no object gets
    // "?".
    const Case cases[] = {
        {{{"t", "move"}, {"pid", 2}, {"from", {0, 8}}, {"to", {0, 7}}}, "Não é a tua vez."},
        {{{"t", "end"}, {"pid", "1"}}, "Não é a tua vez."},
        {{{"t", "end"}}, "Não é a tua vez."},
        {{{"t", "play"}, {"pid", 1}, {"hand", 0}, {"card", other}}, "Carta inválida."},
        {{{"t", "play"}, {"pid", 1}, {"hand", 99}, {"card", first}}, "Carta inválida."},
        {{{"t", "play"}, {"pid", 1}, {"hand", -1}, {"card", first}}, "Carta inválida."},
        {{{"t", "play"}, {"pid", 1}, {"hand", "0"}, {"card", first}}, "Carta inválida."},
        {{{"t", "move"}, {"pid", 1}, {"from", {0, 0}}, {"to", {0, 1}}}, "Peça inválida."},
        {{{"t", "move"}, {"pid", 1}, {"from", "A1"}, {"to", {0, 1}}}, "Peça inválida."},
        {{{"t", "attack"}, {"pid", 1}, {"from", {0, 0}}, {"to", {3, 5}}}, "Ataque inválido."},
        {{{"t", "attack"}, {"pid", 1}, {"from", {99, 99}}}, "Ataque inválido."},
        {{{"t", "fly"}, {"pid", 1}}, "?"},
        {Json::array({1, 2}), "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.apply(c.action), c.refusal) << c.action.dump();
        EXPECT_EQ(d.port.checksum(), before) << c.action.dump();
    }
}

TEST(RulesPort, TilesArriveInThreeForms) {
    struct Case {
        Json target;
        Tile expect;
    };
    // Fractions are cut off, not rounded: 3.9 and 0.4 give tile (3, 0), where rounding would give
    // (4, 0), and 1.99 gives 1.
    const Case cases[] = {
        {{{"x", 2}, {"y", 0}}, {2, 0}},
        {{{"x", 3.9}, {"y", 0.4}}, {3, 0}},
        {Json::array({4, 1}), {4, 1}},
        {Json::array({1.2, 1.99}), {1, 1}},
    };
    for (const auto& c : cases) {
        // Each case needs a new match, because a successful play uses up the card and changes the
        // board.
        Device d(config(), 1);
        std::string id;
        const int idx = d.tactician_in_hand(1, &id);
        // Each device here is dealt from the same configuration, so the lack of a tactician would
        // hold for all the cases and the whole test is skipped.
        if (idx < 0) GTEST_SKIP() << "the dealt hand holds no tactician";
        const Json play = {{"t", "play"}, {"pid", 1}, {"hand", idx}, {"card", id}, {"target", c.target}};
        ASSERT_EQ(d.apply(play), "") << play.dump();
        const UnitPtr u = d.s.game_manager.board().get_unit(c.expect);
        ASSERT_TRUE(u) << play.dump();
        EXPECT_EQ(u->owner_id, 1);
    }
}

TEST(RulesPort, TwoDevicesApplyingTheSameActionsAgree) {
    // The two differ only in who plays locally. The checksum must not take that into account, or
    // the devices would disagree before the first action.
    Device host(config(), 1);
    Device client(config(), 2);
    EXPECT_EQ(host.port.checksum(), client.port.checksum());
    EXPECT_FALSE(host.port.is_busy());
    EXPECT_EQ(client.s.game_manager.net_local_player, 2);
    EXPECT_TRUE(client.s.game_manager.online);
    EXPECT_FALSE(client.s.game_manager.vs_ai);

    std::string id;
    // The index is looked up on the host alone. The client can accept it only if its own hand
    // holds the same card at the same place.
    const int idx = host.tactician_in_hand(1, &id);
    std::vector<Json> actions;
    if (idx >= 0) actions.push_back({{"t", "play"}, {"pid", 1}, {"hand", idx}, {"card", id}, {"target", {2, 1}}});
    actions.push_back({{"t", "end"}, {"pid", 1}});
    for (const auto& a : actions) {
        ASSERT_EQ(host.apply(a), "") << a.dump();
        ASSERT_EQ(client.apply(a), "") << a.dump();
        // Both clocks move by the same amount, so work that an action scheduled gets the same time
        // to finish on each side before the checksums are compared.
        host.s.scheduler.advance(5);
        client.s.scheduler.advance(5);
        EXPECT_EQ(host.port.checksum(), client.port.checksum()) << a.dump();
    }
    // Player 2's turn now; player 1 may no longer act.
    EXPECT_EQ(host.apply({{"t", "end"}, {"pid", 1}}), "Não é a tua vez.");
    EXPECT_TRUE(host.s.game_manager.is_turn_of(2));
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(host.port.checksum().rfind("r1|", 0), 0u);
}

TEST(RulesPort, PlayerInfoComesFromTheProfile) {
    Device d(config(), 1);
    // The name is changed after the match began with "Ana" as player 1, so "Carla" shows that
    // player_info reads the profile and not the match configuration.
    ProfileSetup(d.s.player_profile).data().player_name = "Carla";
    const Json i = d.port.player_info();
    EXPECT_EQ(i["v"], Net::PROTOCOL);
    EXPECT_EQ(i["name"], "Carla");
    EXPECT_EQ(i["deck"].size(), 18u);
    EXPECT_TRUE(i["skins"].contains("background") && i["skins"].contains("piece") && i["skins"].contains("card"));
    EXPECT_TRUE(i["league"].is_number_integer());
    EXPECT_TRUE(i["arena"].is_number_integer());
    // The token belongs to a ranked queue entry and must not slip into the general player
    // information.
    EXPECT_FALSE(i.contains("token"));
    d.port.set_rank_points(777);
    EXPECT_EQ(d.s.player_profile.rank_points(), 777);
}

TEST(RulesPort, AHostileHostsConfigurationAndActionsCannotBreakTheClient) {
    // A configuration with every part of the wrong kind still begins a playable match.
    const Json junk = {{"seed", "many"},
                       {"decks", {{"1", 5}, {"2", {"Nada", 3}}}},
                       {"skins", "x"},
                       {"names", {{"1", 7}}},
                       {"arena", 99}};
    // Reaching a player's turn shows that values of the wrong kind, such as a text as the seed or
    // a number as a deck, neither threw nor stopped the start.
    Device d(junk, 2);
    EXPECT_EQ(d.s.game_manager.state(), GameManager::State::PLAYER_TURN);
    const std::string before = d.port.checksum();
    // The numbers aim at careless conversion. 0.5 would be cut to the valid index 0,
    // 9223372036854775807 does not fit an int and usually becomes -1, 1e300 has no defined
    // conversion to an integer, and the coordinates near the int limits overflow when a distance
    // is computed.
    const Json actions[] = {
        {{"t", "play"}, {"pid", 1}, {"hand", 0.5}, {"card", 3}},
        {{"t", "play"}, {"pid", 1}, {"hand", 9223372036854775807LL}, {"card", "Mago"}},
        {{"t", "move"}, {"pid", 1}, {"from", {{"x", 1e300}, {"y", -1e300}}}, {"to", nullptr}},
        {{"t", "attack"}, {"pid", 1}, {"from", {2147483647, -2147483647}}, {"to", "B2"}},
        {{"t", 5}, {"pid", 1}},
        {{"t", "undo"}, {"pid", 99}},
    };
    for (const auto& a : actions) {
        // Only the fact of a refusal is demanded here, not its wording, together with an unchanged
        // checksum.
        EXPECT_FALSE(d.apply(a).empty()) << a.dump();
        EXPECT_EQ(d.port.checksum(), before) << a.dump();
    }
}
