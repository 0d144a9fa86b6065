// Sound through OpenAL Soft on its null driver (no sound card needed), and the silent mode
// used when no device opens at all.
#include "engine/gfx/audio.hpp"
#include "engine/storage.hpp"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <fstream>

namespace zatra::gfx {
namespace {

// Checks the decibel conversion, the loading of WAV files, and sources both with and without a
// device. Sounds come from AudioDevice::load_wav as shared references, which are empty when a file
// is refused, and are then handed to a source's play. The last test needs no device, because it
// builds its source and buffer directly.
TEST(AudioTest, DecibelsBecomeGain) {
    struct Case {
        double db, gain;
    } cases[] = {{0, 1}, {-6, 0.50119}, {-12, 0.25119}, {6, 1.99526}, {-80, 0}, {-200, 0}};
    // Gain is 10 to the power of db / 20, so -6 gives 0.50119 and 6 gives 1.99526.
    for (auto c : cases) EXPECT_NEAR(db_to_gain(c.db), c.gain, 1e-4) << c.db;
}

TEST(AudioTest, LoadsGameSoundsAndRefusesMissingOrBadFiles) {
    AudioDevice dev;
    SoundRef click = dev.load_wav(resource_path("art/audio/ui_click.wav"));
    // Stops the test on a failed load, because click is dereferenced next.
    ASSERT_TRUE(click);
    EXPECT_GT(click->seconds(), 0.01);
    EXPECT_LT(click->seconds(), 5);
    SoundRef music = dev.load_wav(resource_path("art/audio/music_menu.wav"));
    ASSERT_TRUE(music);
    EXPECT_GT(music->seconds(), click->seconds());

    EXPECT_FALSE(dev.load_wav(resource_path("art/audio/no_such_sound.wav")));
    const auto junk = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "junk.wav";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before load_wav opens it.
    std::ofstream(junk) << "RIFF....WAVEfmt this is not audio";
    EXPECT_FALSE(dev.load_wav(junk));
    EXPECT_FALSE(dev.load_wav(ZATRA_TEST_BINARY_DIR)) << "a folder is no sound";
}

TEST(AudioTest, SourcesTakeGainInDecibelsPitchAndLooping) {
    AudioDevice dev;
    if (!dev.available()) GTEST_SKIP() << "OpenAL opens no device (set ALSOFT_DRIVERS=null)";
    SoundRef click = dev.load_wav(resource_path("art/audio/ui_click.wav"));
    ASSERT_TRUE(click);
    auto src = dev.make_source();
    src->set_volume_db(-6);
    src->set_pitch(1.5);
    src->set_looping(true);
    src->play(click);
    EXPECT_TRUE(src->playing());
    EXPECT_DOUBLE_EQ(src->volume_db(), -6);
    EXPECT_DOUBLE_EQ(src->pitch(), 1.5);
    src->stop();
    EXPECT_FALSE(src->playing());
    src->set_pitch(-3);
    EXPECT_GT(src->pitch(), 0) << "a pitch never reaches zero or below";
    // OpenAL keeps an error until it is asked for, so one query here covers the calls above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AudioTest, WithoutADeviceSourcesStaySilentButRememberWhatTheyWereTold) {
    AudioSource silent(false);
    auto sound = std::make_shared<SoundBuffer>(0, 0.5);
    silent.set_volume_db(-12);
    silent.play(sound);
    EXPECT_TRUE(silent.playing());
    EXPECT_EQ(silent.sound(), sound);
    EXPECT_DOUBLE_EQ(silent.volume_db(), -12);
    silent.stop();
    EXPECT_FALSE(silent.playing());
    // Playing an empty reference leaves the source stopped.
    silent.play(nullptr);
    EXPECT_FALSE(silent.playing());
}

}  // namespace
}  // namespace zatra::gfx
