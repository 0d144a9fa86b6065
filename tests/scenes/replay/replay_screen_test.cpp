// The replay screen headless: a kept computer match played to its end on the board agrees
// with the command line's playback; the bar's buttons pause, step, change the speed and the
// viewer (whose hand alone is shown face up); a bad file gets its message and plays nothing.
#include "scenes/replay/replay_screen.hpp"

#include "../scene_fixture.hpp"
#include "app/headless/sim_match.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/storage.hpp"
#include "scenes/match/game_over_panel.hpp"
#include "scenes/match/match_hud.hpp"
#include "ui/card_view.hpp"

#include <fstream>

namespace zatra::test {
namespace {

using gfx::ScreenNavigator;

// Fixture for the tests that need a board: record() makes a real replay file, open() puts a screen
// on it, and run_until() and tap_text() then drive that screen frame by frame as a player would.
class ReplayScreenTest : public SceneTest {
protected:
    // The tests find buttons and messages by their English text, so the language is fixed before a
    // screen is built.
    ReplayScreenTest() { gs->loc.load_language("en"); }
    ~ReplayScreenTest() override {
        // Dropped here and not left to member destruction, so that one more ui update runs after
        // the navigator is gone and before the base fixture is torn down.
        nav.reset();
        ui->update();
    }

    // A seeded computer-against-computer match, kept by the recorder as the game keeps every match.
    std::filesystem::path record(std::uint64_t seed) {
        // The recorder is on for this one match only, so last_file() below names the match just
        // played.
        gs->match_recorder.set_enabled(true);
        app::SimMatchOptions o;
        o.seed = seed;
        const app::SimMatchResult r = app::play_sim_match(*gs, o);
        // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns the path.
        EXPECT_TRUE(r.finished);
        gs->match_recorder.set_enabled(false);
        // Whatever pace the simulation left behind, the screen starts from the normal one.
        gs->game_manager.anim_speed = 1.0;
        return gs->match_recorder.last_file();
    }

    ReplayScreen* open(const std::filesystem::path& file, bool paused = false) {
        // Each call replaces the navigator, so a screen pointer from an earlier open() must not be
        // used after the next one.
        nav = std::make_unique<ScreenNavigator>(*ui);
        ReplayScreenOptions o;
        o.file = file;
        o.paused = paused;
        // The navigator takes over the screen; the caller gets a plain pointer to look through and
        // must not delete it.
        auto* screen = static_cast<ReplayScreen*>(nav->show(std::make_unique<ReplayScreen>(*gs, o)));
        ui->update();
        return screen;
    }
    // Frames until `done` or the time runs out; true when it came.
    bool run_until(const std::function<bool()>& done, double seconds) {
        // Time is counted in frames of 1/60 second, not by the clock: a limit of 20 means about
        // 1200 frames. A condition that already holds costs no frame.
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            if (done()) return true;
            frame();
        }
        // Asked once more, since the last frame may have brought the condition about.
        return done();
    }
    // A missing text ends only this helper, as a fatal assertion returns from the function it
    // stands in; the calling test goes on.
    void tap_text(const std::string& text) {
        gfx::Widget* w = find(text);
        ASSERT_NE(w, nullptr) << text;
        tap(w);
    }
    // The cards in the order of their views. Empty views are skipped, so the result can be shorter
    // than hand_views().
    std::vector<CardPtr> shown_hand(const MatchHud& hud) const {
        std::vector<CardPtr> out;
        for (int i = 0; i < hud.hand_views(); ++i)
            if (const CardView* v = hud.hand_view(i)) out.push_back(v->card);
        return out;
    }

    std::unique_ptr<ScreenNavigator> nav;
};

TEST_F(ReplayScreenTest, PlayedToTheEndItAgreesWithTheCommandLine) {
    const auto file = record(11);
    ASSERT_FALSE(file.empty());
    const auto replay = load_replay_file(file);
    ASSERT_TRUE(replay);
    // What `zatra replay FILE` reports, on rules of its own.
    const auto dir = fresh_dir("cli");
    ReplayOutcome cli;
    {
        // The second set of services lives in its own block: it leaves the state in gs alone and
        // is destroyed before its directory is removed.
        Services other(ServicesOptions{dir});
        cli = play_replay(other, *replay);
    }
    std::filesystem::remove_all(dir);
    // Without this agreement the command line's result would be no measure for the screen.
    ASSERT_TRUE(cli.agreed);

    ReplayScreen* screen = open(file);
    ASSERT_FALSE(screen->refused()) << screen->refusal();
    // The button shows the current speed and a tap moves to the next: x1 becomes x2, then x2
    // becomes x4.
    tap_text("x1");
    tap_text("x2");
    EXPECT_EQ(screen->speed(), 4);
    // The limit is 1800 counted seconds, about 108000 frames; the run stops as soon as the screen
    // has ended.
    ASSERT_TRUE(run_until([&] { return screen->ended(); }, 60.0 * 30)) << screen->status_text();
    EXPECT_TRUE(screen->agreed());
    EXPECT_EQ(screen->winner(), cli.winner);
    EXPECT_EQ(screen->winner(), replay->winner);
    EXPECT_EQ(screen->final_checksum(), replay->final_checksum);
    EXPECT_EQ(screen->position(), cli.actions);
    EXPECT_EQ(gs->game_manager.round_number(), cli.rounds);
    const std::string total = std::to_string(replay->actions.size());
    EXPECT_NE(find("Action " + total + " / " + total), nullptr);
    EXPECT_NE(find("End: winner"), nullptr);
    EXPECT_NE(find("AGAIN"), nullptr);
    EXPECT_EQ(screen->self_check(), "");
    // Nothing of the playback was kept as a new match.
    EXPECT_EQ(ReplayStore(ReplayStore::folder_in(dir_)).list("replay").size(), 1u);
}

TEST_F(ReplayScreenTest, PauseHoldsStepPlaysOneActionAndSpeedScalesThePauses) {
    const auto file = record(12);
    ReplayScreen* screen = open(file);
    // Waits until two actions are played, so that the pause falls into a running playback.
    ASSERT_TRUE(run_until([&] { return screen->position() >= 2; }, 20));
    tap_text("PAUSE");
    EXPECT_FALSE(screen->playing());
    ASSERT_NE(find("PLAY"), nullptr);
    // What was under way settles; then nothing more is played.
    run_until([] { return false; }, 3);
    // Read only after the settling time, because an action begun before the tap may still count.
    const std::size_t held = screen->position();
    run_until([] { return false; }, 5);
    EXPECT_EQ(screen->position(), held);
    for (int i = 1; i <= 3; ++i) {
        tap_text("STEP");
        ASSERT_TRUE(run_until([&] { return screen->position() == held + i; }, 10)) << i;
        // Two more seconds would reveal a second action following the step.
        run_until([] { return false; }, 2);
        EXPECT_EQ(screen->position(), held + i);
        EXPECT_FALSE(screen->playing());
    }
    // The order of rows matters: each button is the label the row before left behind, and x4 wraps
    // round to x1. The animation factor is one divided by the speed, so speed 4 gives 0.25.
    const struct {
        const char* button;
        int speed;
        double anim_speed;
    } speeds[] = {{"x1", 2, 0.5}, {"x2", 4, 0.25}, {"x4", 1, 1.0}};
    for (const auto& s : speeds) {
        tap_text(s.button);
        EXPECT_EQ(screen->speed(), s.speed);
        EXPECT_DOUBLE_EQ(gs->game_manager.anim_speed, s.anim_speed);
    }
    tap_text("PLAY");
    EXPECT_TRUE(screen->playing());
    EXPECT_TRUE(run_until([&] { return screen->position() > held + 3; }, 10));
}

TEST_F(ReplayScreenTest, TheViewerSeesOnlyTheirOwnHand) {
    const auto file = record(13);
    // Opened paused, so the hands stay as dealt while they are compared.
    ReplayScreen* screen = open(file, true);
    ASSERT_TRUE(run_until([&] { return screen->started(); }, 5));
    // The opening hands fly in first.
    run_until([] { return false; }, 3);
    MatchHud* hud = screen->hud();
    ASSERT_NE(hud, nullptr);
    // Goes to the second player and back, so both directions of the switch are tried. No tap is
    // made if the wanted viewer is already set.
    for (int viewer : {1, 2, 1}) {
        if (screen->viewer() != viewer) tap_text("VIEW AS P" + std::to_string(viewer));
        frame();
        ASSERT_EQ(screen->viewer(), viewer);
        EXPECT_EQ(hud->viewer, viewer);
        EXPECT_EQ(screen->board()->viewer, viewer);
        // The button names the other player: for viewer 1 it reads P2, as 3 - 1 = 2.
        EXPECT_NE(find("VIEW AS P" + std::to_string(3 - viewer)), nullptr);
        const auto& own = gs->card_manager.get_hand(viewer);
        const auto& other = gs->card_manager.get_hand(3 - viewer);
        ASSERT_FALSE(own.empty());
        const std::vector<CardPtr> shown = shown_hand(*hud);
        // Compares the order as well as the cards.
        EXPECT_EQ(shown, std::vector<CardPtr>(own.begin(), own.end()));
        for (const CardPtr& c : other) EXPECT_EQ(std::count(shown.begin(), shown.end(), c), 0);
        // The other hand is there only as backs.
        EXPECT_EQ(hud->opp_hand_views(), static_cast<int>(other.size()));
    }
}

TEST_F(ReplayScreenTest, ABadFileGetsItsMessageAndNothingIsPlayed) {
    const auto file = record(14);
    const std::string good = *read_file(file, REPLAY_MAX_BYTES);
    // Parses the good text anew on each call, so one case's change never carries over into the
    // next.
    auto edited = [&](const std::function<void(Json&)>& change) {
        Json j = Json::parse(good);
        change(j);
        return j.dump();
    };
    // Messages count actions from 1 while the JSON array counts from 0, so the edit to actions[1]
    // is reported as action 2.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "The replay file is damaged."},
        {"not_json", "zatra", "The replay file is damaged."},
        {"other_version", edited([](Json& j) { j["game_version"] = "0.0.1-other"; }),
         "This replay comes from another version of the game."},
        {"wrong_player", edited([](Json& j) {
             // The player number stands in two places; both are changed so that they do not
             // contradict each other.
             j["actions"][0]["pid"] = 2;
             j["actions"][0]["action"]["pid"] = 2;
         }),
         "The replay file is damaged."},
        {"changed_action", edited([](Json& j) { j["actions"][1]["checksum"] = "0:changed"; }),
         "This replay does not agree with this version's rules (action 2)."},
        {"changed_result", edited([](Json& j) { j["result"]["winner"] = 3 - j["result"]["winner"].get<int>(); }),
         "This replay does not end as this version's rules play it."},
    };
    // Taken after record(), whose own match is thus already part of the baseline.
    const int match = gs->game_manager.match_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bad = dir_ / (std::string(c.name) + ".json");
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the screen reads it.
        std::ofstream(bad) << c.text;
        ReplayScreen* screen = open(bad);
        run_until([] { return false; }, 3);
        EXPECT_TRUE(screen->refused());
        EXPECT_EQ(screen->refusal(), c.message);
        EXPECT_NE(find(c.message), nullptr);
        EXPECT_NE(find("REPLAY REFUSED"), nullptr);
        EXPECT_NE(find("BACK TO MENU"), nullptr);
        // The title REPLAY REFUSED contains PLAY, so this check relies on whole texts being
        // compared.
        for (const char* control : {"PLAY", "PAUSE", "STEP"})
            EXPECT_EQ(gfx::InputScript::find_text(ui->root(), control, true), nullptr) << control;
        EXPECT_FALSE(screen->started());
        // No match was started for it.
        EXPECT_EQ(gs->game_manager.match_id(), match);
    }
    // A file that is not there gets a message of its own, apart from the one for damaged content.
    open(dir_ / "no_such_file.json");
    EXPECT_NE(find("The replay file cannot be read."), nullptr);
}

TEST_F(ReplayScreenTest, TheEndScreenOffersTheReplayOfAKeptMatch) {
    // The pass without a kept match must come first, since record() leaves a last file behind in
    // the recorder.
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        if (kept) record(15);
        auto* panel = ui->root().add_child(std::make_unique<GameOverPanel>(*gs));
        panel->set_anchors(0, 0, 1, 1);
        int pressed = 0;
        panel->watch_replay_pressed.connect([&] { ++pressed; });
        panel->show_result(1, OrderedJson::object());
        run_until([] { return false; }, 1);
        gfx::Widget* button = find("WATCH REPLAY");
        EXPECT_EQ(button != nullptr, kept);
        if (button) tap(button);
        EXPECT_EQ(pressed, kept ? 1 : 0);
        // The frame after queue_free() lets the removal happen within this pass, so the next
        // search cannot meet the old panel, and its handler does not outlive the counter it refers
        // to.
        panel->queue_free();
        frame();
    }
}

TEST(ReplayScreenOptions, OptionsAreReadOrRefusedWithTheReason) {
    // The viewer, speed and paused values count only in accepted rows. The viewer 12 begins with a
    // valid digit, so reading just the first character would wrongly accept it.
    const struct {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
        int viewer, speed;
        bool paused;
    } cases[] = {
        {{"--replay", "a.json"}, "", 0, 1, false},
        {{"--replay", "a.json", "--viewer", "2", "--speed", "4", "--paused"}, "", 2, 4, true},
        {{}, "the replay screen needs --replay FILE", 0, 1, false},
        {{"--replay"}, "--replay needs a value", 0, 1, false},
        {{"--replay", ""}, "--replay needs a value", 0, 1, false},
        {{"--replay", "a.json", "--speed", "3"}, "--speed takes 1, 2 or 4", 0, 1, false},
        {{"--replay", "a.json", "--viewer", "12"}, "--viewer takes 1 or 2", 0, 1, false},
        {{"--replay", "a.json", "--watch"}, "unknown option '--watch' for this screen", 0, 1, false},
    };
    for (const auto& c : cases) {
        // Fresh options for each case, so the first row really checks the defaults: viewer 0,
        // speed 1, not paused.
        ReplayScreenOptions o;
        std::string error;
        const bool ok = parse_replay_options(c.args, o, error);
        EXPECT_EQ(error, c.error);
        // Success and an empty error text must go together.
        EXPECT_EQ(ok, std::string(c.error).empty());
        if (!ok) continue;
        EXPECT_EQ(o.file, "a.json");
        EXPECT_EQ(o.viewer, c.viewer);
        EXPECT_EQ(o.speed, c.speed);
        EXPECT_EQ(o.paused, c.paused);
    }
}

}  // namespace
}  // namespace zatra::test
