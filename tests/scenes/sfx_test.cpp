// Runs with ALSOFT_DRIVERS=null: a real OpenAL device that plays into nothing.
#include "engine/json_util.hpp"
#include "engine/storage.hpp"
#include "scene_fixture.hpp"

namespace zatra::test {
namespace {

// Adds a view of the profile file on disk, so a test can tell a flag that was saved from one that
// is merely held in memory.
class SfxTest : public SceneTest {
protected:
    // Reads the file anew on each call. A missing or unparsable file gives an empty object, so
    // value() then returns the caller's default; the tests pass the opposite of what they expect,
    // and a flag that was not written fails the check.
    Json saved() {
        auto text = read_file(gs->player_profile.save_path());
        if (!text) return Json::object();
        auto j = parse_json(*text);
        return j ? *j : Json::object();
    }
};

// Ten plays take slots 0 to 9 and the index wraps to 0. The eleventh sound therefore replaces
// "attack" in slot 0 and moves the index to 1, while slot 1 still holds "buff".
TEST_F(SfxTest, PoolRotatesAndTheEleventhCutsOffTheFirst) {
    const char* names[] = {"attack", "buff", "coin", "deploy", "error", "heal", "hit", "kill", "move", "swipe"};
    for (const char* n : names) sfx().play(n);
    EXPECT_EQ(sfx().next_index(), 0);
    EXPECT_EQ(sfx().pool(0).sound(), sfx().sound("attack"));
    EXPECT_EQ(sfx().pool(9).sound(), sfx().sound("swipe"));
    sfx().play("ui_click", -4.0);
    EXPECT_EQ(sfx().next_index(), 1);
    EXPECT_EQ(sfx().pool(0).sound(), sfx().sound("ui_click"));
    EXPECT_EQ(sfx().pool(0).volume_db(), -4.0);
    EXPECT_EQ(sfx().pool(1).sound(), sfx().sound("buff"));
}

TEST_F(SfxTest, PitchVariesWithinItsRange) {
    for (int i = 0; i < 40; ++i) {
        sfx().play("tick", -2.0, 1.25, 0.08);
        // next_index() is the slot the coming play will take, so the sound just played sits one
        // before it. Adding POOL_SIZE - 1 before the modulo steps back without going negative:
        // index 0 gives the last slot.
        const auto& p = sfx().pool((sfx().next_index() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE);
        // A variation of 0.08 around 1.25 allows 1.15 to 1.35; the 1e-9 absorbs rounding.
        EXPECT_GE(p.pitch(), 1.25 * 0.92 - 1e-9);
        EXPECT_LE(p.pitch(), 1.25 * 1.08 + 1e-9);
        EXPECT_FALSE(p.looping());
    }
    sfx().play("tick", -2.0, 1.3, 0.0);
    EXPECT_DOUBLE_EQ(sfx().pool((sfx().next_index() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE).pitch(), 1.3);
}

TEST_F(SfxTest, MissingAndBadNamesAreLookedUpOnceAndSkipped) {
    const int lookups = sfx().file_lookups();
    sfx().play("no_such_sound");
    sfx().play("no_such_sound");
    sfx().play_music("no_such_sound");
    // Two effects and one music request for the same missing name cost one lookup together, so the
    // miss is remembered for both kinds. None of them takes a pool slot.
    EXPECT_EQ(sfx().file_lookups(), lookups + 1);
    EXPECT_EQ(sfx().next_index(), 0);
    EXPECT_FALSE(sfx().active_music().playing());
    // Empty names and names with separators or double dots are refused without a lookup: the
    // counter checked below stays where it was.
    for (const char* bad : {"../audio/hit", "a/b", "", "..", "x\\y"}) {
        sfx().play(bad);
        EXPECT_EQ(sfx().sound(bad), nullptr) << bad;
    }
    EXPECT_EQ(sfx().file_lookups(), lookups + 1);
    EXPECT_EQ(sfx().next_index(), 0);
    // A sound that exists is read once and then kept.
    sfx().play("hit");
    sfx().play("hit");
    EXPECT_EQ(sfx().file_lookups(), lookups + 2);
    EXPECT_EQ(sfx().played_counts().at("hit"), 2);
}

TEST_F(SfxTest, EffectsOffPlayNothingAndAreSaved) {
    sfx().set_sfx_enabled(false);
    EXPECT_FALSE(gs->player_profile.sfx_on());
    EXPECT_EQ(saved().value("sfx_on", true), false);
    sfx().play("hit");
    EXPECT_EQ(sfx().next_index(), 0);
    EXPECT_EQ(sfx().played_counts().count("hit"), 0u);
    sfx().set_sfx_enabled(true);
    EXPECT_EQ(saved().value("sfx_on", false), true);
    sfx().play("hit");
    EXPECT_EQ(sfx().next_index(), 1);
}

TEST_F(SfxTest, FlagsSurviveARestart) {
    sfx().set_sfx_enabled(false);
    sfx().set_music_enabled(false);
    make_services();
    EXPECT_FALSE(sfx().sfx_enabled());
    EXPECT_FALSE(sfx().music_enabled());
    sfx().set_music_enabled(true);
    make_services();
    EXPECT_TRUE(sfx().music_enabled());
    EXPECT_FALSE(sfx().sfx_enabled());
}

TEST_F(SfxTest, MusicFadesInAndCrossFades) {
    sfx().play_music("music_menu");
    // The two music sources swap roles when the track changes, so this pointer keeps following the
    // menu track after another one becomes active.
    const gfx::AudioSource* menu = &sfx().active_music();
    EXPECT_TRUE(menu->playing());
    EXPECT_TRUE(menu->looping());
    EXPECT_EQ(menu->volume_db(), Sfx::SILENT_DB);
    // Half way at 0.6 s puts the whole fade at about 1.2 s, even in decibels; 1.3 s in all is past
    // its end.
    gs->scheduler.advance(0.6);
    EXPECT_NEAR(menu->volume_db(), (Sfx::SILENT_DB + Sfx::MUSIC_DB) / 2, 0.5);
    gs->scheduler.advance(0.7);
    EXPECT_DOUBLE_EQ(menu->volume_db(), Sfx::MUSIC_DB);

    // The same track while it plays changes nothing.
    sfx().play_music("music_menu");
    EXPECT_EQ(&sfx().active_music(), menu);
    EXPECT_DOUBLE_EQ(menu->volume_db(), Sfx::MUSIC_DB);

    sfx().play_music("music_battle");
    const gfx::AudioSource* battle = &sfx().active_music();
    EXPECT_NE(battle, menu);
    EXPECT_EQ(sfx().current_track(), "music_battle");
    gs->scheduler.advance(0.4);
    EXPECT_TRUE(menu->playing());  // both sound while one fades out and the other in
    EXPECT_TRUE(battle->playing());
    EXPECT_LT(menu->volume_db(), Sfx::MUSIC_DB);
    gs->scheduler.advance(0.5);
    EXPECT_FALSE(menu->playing());
    EXPECT_TRUE(battle->playing());
    gs->scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(battle->volume_db(), Sfx::MUSIC_DB);
}

TEST_F(SfxTest, EmptyTrackFadesOut) {
    sfx().play_music("music_menu");
    gs->scheduler.advance(1.5);
    const gfx::AudioSource* menu = &sfx().active_music();
    sfx().play_music("");
    EXPECT_TRUE(menu->playing());
    gs->scheduler.advance(0.9);
    EXPECT_FALSE(menu->playing());
    EXPECT_FALSE(sfx().active_music().playing());
    EXPECT_EQ(sfx().current_track(), "");
}

TEST_F(SfxTest, MusicOffStopsAtOnceAndOnRestartsTheTrack) {
    sfx().play_music("music_menu");
    gs->scheduler.advance(1.5);
    sfx().set_music_enabled(false);
    // No time has passed since the call, so this is a cut and not a fade. The idle source is
    // checked too, since a track on its way out would sound there.
    EXPECT_FALSE(sfx().active_music().playing());
    EXPECT_FALSE(sfx().idle_music().playing());
    EXPECT_EQ(saved().value("music_on", true), false);

    // While off, a new track is remembered but not played.
    sfx().play_music("music_battle");
    EXPECT_EQ(sfx().current_track(), "music_battle");
    EXPECT_FALSE(sfx().active_music().playing());

    sfx().set_music_enabled(true);
    EXPECT_EQ(saved().value("music_on", false), true);
    EXPECT_TRUE(sfx().active_music().playing());
    EXPECT_EQ(sfx().active_music().sound(), sfx().sound("music_battle"));
    EXPECT_EQ(sfx().active_music().volume_db(), Sfx::SILENT_DB);  // from its beginning, with the fade-in
    gs->scheduler.advance(1.3);
    EXPECT_DOUBLE_EQ(sfx().active_music().volume_db(), Sfx::MUSIC_DB);
}

TEST(SfxNoDevice, RunsSilentlyWithoutASoundSystem) {
    Scheduler sched;
    // The null pointer is the missing profile and the last argument turns the device off, so the
    // plays below are accepted but take no slot.
    Sfx quiet(sched, nullptr, resource_root(), false);
    EXPECT_FALSE(quiet.device_available());
    quiet.play("hit");
    quiet.play_music("music_menu");
    sched.advance(2.0);
    EXPECT_EQ(quiet.next_index(), 0);
    EXPECT_FALSE(quiet.active_music().playing());
    quiet.set_music_enabled(false);  // kept here: there is no profile
    EXPECT_FALSE(quiet.music_enabled());
}

}  // namespace
}  // namespace zatra::test
