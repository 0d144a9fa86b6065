#pragma once
// Sound effects and music. Effects play on a fixed pool of sources in strict rotation, so
// the eleventh overlapping sound cuts off the oldest; music uses two sources that
// cross-fade. Sounds load on first use from art/audio/<name>.wav and stay for the run; a
// missing file is looked up only once. With no sound device everything runs silently.
// The on/off flags are the player profile's `sfx_on` and `music_on`.
#include "engine/gfx/audio.hpp"
#include "engine/gfx/tween.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace zatra {

class PlayerProfile;
class Services;

class Sfx {
public:
    static constexpr int POOL_SIZE = 10;
    static constexpr double MUSIC_DB = -14.0;
    static constexpr double SILENT_DB = -60.0;
    static constexpr double FADE_OUT = 0.8;
    static constexpr double FADE_IN = 1.2;
    // art/audio/<name>.wav under the resource root.
    static constexpr const char* SFX_DIR = "art/audio/%s.wav";

    // The scheduler, the profile and the resource root of `services`.
    explicit Sfx(Services& services, bool open_device = true);
    // `profile` may be null: the flags are then kept here (true at start) and never saved.
    // `open_device` false never touches the sound system (no sound loads, nothing plays).
    Sfx(Scheduler& sched, PlayerProfile* profile, std::filesystem::path resource_root, bool open_device = true);
    ~Sfx();
    Sfx(const Sfx&) = delete;
    Sfx& operator=(const Sfx&) = delete;

    void play(const std::string& name, double volume_db = 0.0, double pitch = 1.0, double pitch_variation = 0.06);
    // The empty name fades the music out.
    void play_music(const std::string& name);
    // Both store the flag in the profile and save it.
    void set_music_enabled(bool on);
    void set_sfx_enabled(bool on);
    bool sfx_enabled() const;
    bool music_enabled() const;

    // ---- for tests and the settings screen
    bool device_available() const { return device_ && device_->available(); }
    const std::string& current_track() const { return track_; }
    int next_index() const { return next_; }
    const gfx::AudioSource& pool(int i) const { return *pool_[static_cast<std::size_t>(i)]; }
    const gfx::AudioSource& active_music() const { return *music_[static_cast<std::size_t>(active_)]; }
    const gfx::AudioSource& idle_music() const { return *music_[static_cast<std::size_t>(1 - active_)]; }
    // The sound for a name (loading it on first use); null when there is no such file.
    gfx::SoundRef sound(const std::string& name);
    // How often the file system was asked for a sound file.
    int file_lookups() const { return lookups_; }
    // Every effect that was asked for while effects were on and whose sound exists, by name.
    const std::map<std::string, int>& played_counts() const { return played_; }

private:
    void fade(int player, double to_db, double seconds, bool stop_after);
    gfx::AudioSource& music(int i) { return *music_[static_cast<std::size_t>(i)]; }

    Scheduler& sched_;
    PlayerProfile* profile_;
    std::filesystem::path root_;
    std::unique_ptr<gfx::AudioDevice> device_;
    std::array<std::unique_ptr<gfx::AudioSource>, POOL_SIZE> pool_;
    std::array<std::unique_ptr<gfx::AudioSource>, 2> music_;
    std::array<std::unique_ptr<gfx::Tween>, 2> fades_;
    std::map<std::string, gfx::SoundRef> cache_;
    std::map<std::string, int> played_;
    int next_ = 0, active_ = 0, lookups_ = 0;
    std::string track_;
    Rng rng_;
    bool sfx_on_ = true, music_on_ = true;
};

}  // namespace zatra
