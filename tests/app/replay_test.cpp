// Replays: every match kept as a file, played back headless through the rule operations with
// every checksum agreeing, and `zatra replay` refusing what is not a sound replay.
#include "app/headless/commands.hpp"
#include "app/headless/sim_match.hpp"
#include "engine/storage.hpp"
#include "rules/action_record.hpp"
#include "rules/match_recorder.hpp"
#include "rules/replay.hpp"
#include "rules/services.hpp"
#include "test_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zatra {
namespace {

struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs the command in this process and collects its status and both streams. The tests expect 0
// for agreement, 1 for a difference and 2 for a file or command line it cannot use.
Outcome replay_command(const app::Args& args) {
    Outcome r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = app::run_replay(args);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// Keeps two separate sets of services, each with its own directory: matches are recorded in one
// and played back in the other, so agreement cannot come from state left by the recording. The
// directories are declared before the services that are built on them, and so are also destroyed
// after them.
class ReplayTest : public ::testing::Test {
protected:
    ReplayTest() { services.match_recorder.set_enabled(true); }

    // One seeded computer-against-computer match, written as a replay; its file.
    std::filesystem::path record_match(std::uint64_t seed) {
        app::SimMatchOptions o;
        o.seed = seed;
        app::play_sim_match(services, o);
        // Flushed first, so that the file named on the next line has been written out before a
        // test reads it.
        services.match_recorder.flush();
        return services.match_recorder.last_file();
    }
    // Dereferences both results unchecked, so it is meant for files the recorder has just written.
    Json read(const std::filesystem::path& p) { return *parse_json(*read_file(p)); }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto p = dir.path() / name;
        EXPECT_TRUE(write_file_atomic(p, text));
        return p;
    }

    test::TempDir dir;
    Services services{ServicesOptions{dir.path() / "device"}};
    test::TempDir other_dir;
    Services other{ServicesOptions{other_dir.path()}};
};

// The count here keeps the suite quick; `zatra simulate --matches 1000 --replays` runs the
// full thousand the same way.
TEST_F(ReplayTest, SeededComputerMatchesReplayWithEveryChecksumAgreeing) {
    // The same playback services serve all 12 matches, so state leaking from one match into the
    // next would show up as a checksum difference.
    for (std::uint64_t i = 0; i < 12; ++i) {
        SCOPED_TRACE("match " + std::to_string(i));
        const auto file = record_match(app::match_seed(7, i));
        ASSERT_FALSE(file.empty());
        ReplayError error;
        const auto replay = load_replay_file(file, &error);
        ASSERT_TRUE(replay) << error.message;
        ASSERT_FALSE(replay->actions.empty());
        EXPECT_EQ(replay->mode, "local");
        // Agreement says little about an action that carries no checksum, so their presence is
        // checked first.
        for (const auto& a : replay->actions) ASSERT_TRUE(a.checksum) << a.action.dump();
        const ReplayOutcome out = play_replay(other, *replay);
        EXPECT_TRUE(out.agreed) << "at " << out.first_difference.value_or(0) << ": " << out.expected << " vs "
                                << out.actual;
        EXPECT_EQ(out.actions, replay->actions.size());
        // An unfinished match has no winner to compare.
        if (replay->finished) {
            EXPECT_EQ(out.winner, replay->winner);
        }
    }
}

TEST_F(ReplayTest, OnlyTheNewestFiftyReplaysAreKept) {
    ReplayStore store(ReplayStore::folder_in(dir.path() / "many"));
    std::vector<std::filesystem::path> written;
    // Three more than the limit: of 53 files, indexes 0 to 2 are dropped and written[3] becomes
    // the oldest one left. The list runs from oldest to newest.
    for (int i = 0; i < 53; ++i) written.push_back(store.write("replay", Json{{"i", i}}));
    const auto kept = store.list("replay");
    ASSERT_EQ(kept.size(), REPLAYS_KEPT);
    EXPECT_EQ(kept.front(), written[3]);
    EXPECT_EQ(kept.back(), written.back());
    EXPECT_FALSE(std::filesystem::exists(written[0]));
}

TEST_F(ReplayTest, UndoAndALeftMatchAreKeptAndReplayed) {
    GameManager& gm = services.game_manager;
    // With no computer player and no network, the test itself plays both sides and knows exactly
    // which actions are recorded.
    gm.vs_ai = false;
    gm.online = false;
    // No animation time, so that a scheduler update of 0.0 is enough to carry a turn change
    // through.
    gm.anim_speed = 0.0;
    gm.start_game();
    services.scheduler.update(0.0);
    // Plays a tactician from the player's hand onto the first tile the rules offer. An empty
    // string from try_play_card means success. The assertions leave only this lambda, not the
    // test.
    auto deploy = [&](int pid) {
        CardPtr tactician;
        for (const auto& c : services.card_manager.get_hand(pid))
            if (c->get_category() == CardBase::Category::TACTICIAN) tactician = c;
        ASSERT_TRUE(tactician);
        const auto tiles = services.card_manager.get_valid_targets(pid, tactician).tiles;
        ASSERT_FALSE(tiles.empty());
        ASSERT_EQ(services.card_manager.try_play_card(pid, tactician, tiles.front()), "");
    };
    auto end_turn = [&] {
        Task<> t = gm.end_turn();
        services.scheduler.update(0.0);
    };
    deploy(1);
    end_turn();
    deploy(2);
    end_turn();
    // Round 2: player 1 moves and takes the move back, then ends the turn.
    const UnitPtr unit = gm.get_units(1).front();
    ReachMap reach;
    MovementSystem::get_reachable_tiles(*unit, gm.board(), reach);
    bool moved = false;
    // A tile in reach may still be refused, so tiles are tried until one is accepted. The loop
    // stops there, because the list of kinds below expects exactly one move.
    for (const auto& e : reach) {
        if (services.movement_system.try_move(unit, e.tile).empty()) {
            moved = true;
            break;
        }
    }
    ASSERT_TRUE(moved);
    ASSERT_EQ(gm.undo(1), "");
    end_turn();
    // Leaves the match without a result. The replay is therefore unfinished, and leaving adds no
    // action of its own to the list.
    gm.abandon();
    services.match_recorder.flush();

    const auto replay = load_replay_file(services.match_recorder.last_file());
    ASSERT_TRUE(replay);
    EXPECT_FALSE(replay->finished);
    std::vector<std::string> kinds;
    for (const auto& a : replay->actions) kinds.push_back(json_string(a.action, "t"));
    // The move stays in the record although it was taken back, followed by its undo, so playback
    // has to perform both.
    EXPECT_EQ(kinds, (std::vector<std::string>{"play", "end", "play", "end", "move", "undo", "end"}));
    const ReplayOutcome out = play_replay(other, *replay);
    EXPECT_TRUE(out.agreed) << out.expected << " vs " << out.actual;
}

TEST_F(ReplayTest, TheCommandPrintsTheSummaryAndExitsZero) {
    const auto file = record_match(app::match_seed(3, 0));
    const auto replay = load_replay_file(file);
    ASSERT_TRUE(replay);
    const Outcome r = replay_command({file.string(), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_EQ(j["agreed"], true);
    // The key is present but null when nothing differs; otherwise it holds an action index.
    EXPECT_TRUE(j["first_difference"].is_null());
    EXPECT_EQ(j["actions"], replay->actions.size());
    EXPECT_EQ(j["winner"], replay->winner);
    EXPECT_EQ(j["rounds"], replay->rounds);
    // The same file again without --json, to check the wording of the plain summary.
    EXPECT_NE(replay_command({file.string()}).out.find("checksums: all agree"), std::string::npos);
}

TEST_F(ReplayTest, OneChangedActionIsFoundAtItsIndex) {
    Json j = read(record_match(app::match_seed(5, 1)));
    // A move onto its own tile is no move at all: the rules refuse it.
    std::size_t changed = 0;
    // Starts halfway so that a good stretch of the match must replay correctly before the changed
    // action. With 40 actions, the search begins at index 20.
    for (std::size_t i = j["actions"].size() / 2; i < j["actions"].size(); ++i) {
        Json& a = j["actions"][i]["action"];
        if (a["t"] == "move") {
            a["to"] = a["from"];
            changed = i;
            break;
        }
    }
    // Zero doubles as "no move found", since the search starts past it in a match of two or more
    // actions.
    ASSERT_GT(changed, 0u);
    const Outcome r = replay_command({write("changed.json", j.dump()).string(), "--json"});
    EXPECT_EQ(r.code, 1) << r.err;
    const Json out = Json::parse(r.out);
    EXPECT_EQ(out["agreed"], false);
    EXPECT_EQ(out["first_difference"], changed);
    // The reported file checksum is the one stored beside the changed action, which the edit left
    // alone.
    EXPECT_EQ(out["file_checksum"], j["actions"][changed]["checksum"]);

    // A changed checksum is a difference too, and the text names both.
    Json k = read(services.match_recorder.last_file());
    // Here the action stays legal and just its checksum is altered, so the difference has to come
    // from the comparison and not from a refused move.
    k["actions"][4]["checksum"] = "r1|forged";
    const Outcome t = replay_command({write("forged.json", k.dump()).string()});
    EXPECT_EQ(t.code, 1);
    EXPECT_NE(t.out.find("difference at action 4"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("r1|forged"), std::string::npos);
}

TEST_F(ReplayTest, BadFilesExitTwoWithAClearMessage) {
    const Json good = read(record_match(app::match_seed(9, 2)));
    const std::string text = good.dump();
    // Edits a copy, so each case differs from the good record by its own change and the message
    // can be traced to it.
    auto edited = [&](const std::function<void(Json&)>& edit) {
        Json j = good;
        edit(j);
        return j.dump();
    };
    struct Case {
        const char* name;
        std::string body;
        const char* says;
    };
    // The bad inputs range from text that does not parse, through limits on size and nesting, to
    // well-formed records that contradict themselves or the rules. In the case of another player's
    // record, 3 minus the player number swaps 1 and 2, so the entry and its action disagree.
    const std::vector<Case> cases = {
        {"truncated", text.substr(0, text.size() / 2), "not JSON"},
        {"empty", "", "not JSON"},
        {"huge", std::string(REPLAY_MAX_BYTES + 10, ' '), "more than"},
        {"deep", std::string(100000, '['), "nested too deeply"},
        {"not a record", "[1, 2]", "not a record"},
        {"future format", edited([](Json& j) { j["format"] = REPLAY_FORMAT + 1; }), "newer than this game reads"},
        {"other version", edited([](Json& j) { j["game_version"] = "0.0.1-old"; }),
         "game version 0.0.1-old; this is game version"},
        {"out of order", edited([](Json& j) { std::swap(j["actions"][2], j["actions"][3]); }), "out of order"},
        {"record of another player",
         edited([](Json& j) { j["actions"][1]["action"]["pid"] = 3 - j["actions"][1]["pid"].get<int>(); }),
         "but its record is for player"},
        {"wrong player", edited([](Json& j) {
             // Both player numbers change together. They still agree with each other, so the
             // complaint must be about the turn and not about a mismatch.
             Json& e = j["actions"][0];
             e["pid"] = 2;
             e["action"]["pid"] = 2;
         }),
         "not that player's turn"},
        {"no seed", edited([](Json& j) { j["config"].erase("seed"); }), "no valid seed"},
        {"unknown action", edited([](Json& j) { j["actions"][0]["action"]["t"] = "teleport"; }),
         "not an action record"},
        {"bad result", edited([](Json& j) {
             // A winner of 7 is no player in a match between 1 and 2.
             j["result"] = {{"winner", 7}};
         }),
         "no winner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = replay_command({write(std::string(c.name) + ".json", c.body).string(), "--json"});
        EXPECT_EQ(r.code, 2);
        // Nothing may reach the standard output even with --json, so a script never reads half a
        // result.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    const Outcome missing = replay_command({(dir.path() / "nowhere.json").string()});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    // Index 6 is the "other version" case, so a case inserted before it means changing this
    // number. The message must name the running version as well as the one in the file.
    const Outcome other_version = replay_command({write("v.json", cases[6].body).string()});
    EXPECT_NE(other_version.err.find(game_version()), std::string::npos);
    // No file at all and an unknown option are both usage errors, with the same status as a bad
    // file.
    EXPECT_EQ(replay_command({}).code, 2);
    EXPECT_EQ(replay_command({"a.json", "--fast"}).code, 2);
}

}  // namespace
}  // namespace zatra
