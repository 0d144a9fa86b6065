// The save-file loader over the fuzz seeds and a set of hostile files: damaged, mistyped,
// huge and deeply nested profiles all load into a valid profile and lose nothing kept.
#include "profile_load_check.hpp"
#include "progression/profile_setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace zatra;

namespace {

// Passes byte strings to fuzz::check_profile_load, where an empty answer means that no rule was
// broken. Two tests feed it whole files, from the corpus and from a built list. The last test
// turns this round: it damages a loaded profile by hand and expects each fault to be named. The
// secrets backend is set through a static call, so it is put in place before each test and cleared
// afterwards. Each test works in a folder named after itself, which keeps its files apart from the
// other tests' files.
class ProfileLoadReplay : public ::testing::Test {
protected:
    void SetUp() override { SecretStore::set_backend(std::make_shared<fuzz::NoSecrets>()); }
    void TearDown() override { SecretStore::set_backend(nullptr); }
    std::filesystem::path dir() const {
        return std::filesystem::path(ZATRA_TEST_BINARY_DIR) /
               ("replay_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
};

// The base that later inputs cut and flip, so it has to load without a fault itself. Mina stands
// twice in the deck and the collection holds 2 of it.
std::string valid_profile() {
    return R"({"gold": 812, "gems": 37, "trophies": 640, "collection": {"Mago": 3, "Mina": 2},
        "decks": [{"name": "Ataque", "cards": ["Assassino","Cavaleiro","Arqueiro","Mago","Curandeira","Cavalo",
        "GraxaDeSapato","PinFixe","LaminaLeve","MacaDourada","CapaDeCouro","ElmoDeCouro","BotasSagradas",
        "BotasDePena","Mina","MuroBaixo","BombaRelogio","Mina"]}], "active_deck": 0, "language": "en",
        "player_name": "Rita", "owned_skins": {"background": ["night"]}, "equipped_skins": {"background": "night"},
        "bp_season": 1, "bp_xp": 450, "rank_points": 910})";
}

}  // namespace

TEST_F(ProfileLoadReplay, EverySeedLoads) {
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(ZATRA_FUZZ_CORPUS)) {
        const auto body = read_file(e.path());
        // The check must stop the test here, because the next line dereferences body.
        ASSERT_TRUE(body) << e.path();
        EXPECT_EQ(fuzz::check_profile_load(*body, dir()), "") << e.path();
        ++seen;
    }
    // An empty corpus folder would otherwise pass without a single check.
    EXPECT_GT(seen, 0);
}

TEST_F(ProfileLoadReplay, HostileFilesLoad) {
    const std::string good = valid_profile();
    std::vector<std::string> inputs = {
        "",
        "{}",
        "{\"gold\": \"lots\", \"gems\": [], \"trophies\": {}, \"decks\": {}, \"collection\": 5}",
        "{\"gold\": -1e999, \"gems\": 1e999, \"bp_xp\": -0.5, \"active_deck\": 1e30, \"account_id\": -7}",
        "{\"decks\": [" + std::string(20000, '[') + std::string(20000, ']') + "]}",
        std::string(300000, '{'),
        "{\"player_name\": \"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\", \"gold\": 9}",
        "{\"player_name\": \"\\ud800\", \"gold\": 9}",
        "{\"player_name\": \"\\u0000\\u0000\", \"collection\": {\"\\u0000\": 1}}",
        "\xEF\xBB\xBF{\"gold\": 41}",
        "{\"gold\": 41}\n\n{\"gold\": 42}",
        "{\"gold\": 41} trailing",
        "{\"gold\": 1, \"gold\": 2}",
        good.substr(0, good.size() / 2),
        good,
    };
    // A real profile cut at many lengths, and with single bytes flipped.
    for (std::size_t n = 0; n < good.size(); n += 37) inputs.push_back(good.substr(0, n));
    // Flipping the top bit turns an ASCII byte into one that is not valid UTF-8 on its own: at i =
    // 0 the brace 0x7B becomes 0xFB.
    for (std::size_t i = 0; i < good.size(); i += 53) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x80);
        inputs.push_back(flipped);
    }
    // A file of many megabytes, well past any profile.
    inputs.push_back("{\"gold\": 5, \"pad\": \"" + std::string(PlayerProfile::MAX_FILE_BYTES + 10, 'x') + "\"}");
    for (const auto& in : inputs) {
        // Only the first 120 bytes go into the failure message, since some inputs are megabytes
        // long.
        EXPECT_EQ(fuzz::check_profile_load(in, dir()), "") << in.substr(0, 120);
    }
}

TEST_F(ProfileLoadReplay, TheChecksCatchWhatTheyGuard) {
    // A readable object is read, never kept aside.
    ASSERT_EQ(fuzz::check_profile_load(valid_profile(), dir()), "");
    EXPECT_FALSE(std::filesystem::exists(dir() / "playerprofile.save.bad"));
    EXPECT_TRUE(fuzz::reads_as_object(valid_profile()));
    EXPECT_FALSE(fuzz::reads_as_object("[1]"));
    EXPECT_FALSE(fuzz::reads_as_object(std::string(40, '[')));

    // A profile broken after loading is noticed.
    Services s(ServicesOptions{dir()});
    // A reference, so each edit below is seen by the next profile_problem call.
    PlayerProfile& p = s.player_profile;
    EXPECT_EQ(fuzz::profile_problem(p), "");
    ProfileSetup(p).data().gold = -1;
    EXPECT_EQ(fuzz::profile_problem(p), "negative amount");
    // Each fault is undone before the next one is planted, so the text returned can only come from
    // the new one.
    ProfileSetup(p).data().gold = 0;
    ProfileSetup(p).data().player_name = " Ana";
    EXPECT_EQ(fuzz::profile_problem(p), "player name");
    ProfileSetup(p).data().player_name = "Ana";
    ProfileSetup(p).data().owned_skins["card"].push_back("ruby");
    ProfileSetup(p).data().owned_skins["card"].push_back("ruby");
    EXPECT_EQ(fuzz::profile_problem(p), "skin owned twice: ruby");
    ProfileSetup(p).data().owned_skins["card"] = {"classic"};
    ProfileSetup(p).data().decks.clear();
    EXPECT_EQ(fuzz::profile_problem(p), "deck count");
}
