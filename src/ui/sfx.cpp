#include "ui/sfx.hpp"

#include "engine/storage.hpp"
#include "progression/player_profile.hpp"
#include "rules/services.hpp"

namespace zatra {

Sfx::Sfx(Services& services, bool open_device)
    : Sfx(services.scheduler, &services.player_profile, resource_root(), open_device) {}

Sfx::Sfx(Scheduler& sched, PlayerProfile* profile, std::filesystem::path resource_root, bool open_device)
    : sched_(sched), profile_(profile), root_(std::move(resource_root)), rng_(Rng::from_entropy()) {
    if (open_device) device_ = std::make_unique<gfx::AudioDevice>();
    // Every source exists from the start, so none is ever made during play.
    const bool dev = device_available();
    for (auto& s : pool_) s = std::make_unique<gfx::AudioSource>(dev);
    for (auto& m : music_) m = std::make_unique<gfx::AudioSource>(dev);
}

Sfx::~Sfx() {
    // Sources and buffers go before the context that owns them.
    for (auto& f : fades_) f.reset();
    for (auto& s : pool_) s.reset();
    for (auto& m : music_) m.reset();
    cache_.clear();
    device_.reset();
}

bool Sfx::sfx_enabled() const { return profile_ ? profile_->sfx_on() : sfx_on_; }
bool Sfx::music_enabled() const { return profile_ ? profile_->music_on() : music_on_; }

gfx::SoundRef Sfx::sound(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    gfx::SoundRef s;
    // Names are ours, but one that carries a path must never leave the audio folder.
    const bool plain = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                       name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
    if (plain && device_) {
        ++lookups_;
        s = device_->load_wav(root_ / "art" / "audio" / (name + ".wav"));
    }
    cache_.emplace(name, s);
    return s;
}

void Sfx::play(const std::string& name, double volume_db, double pitch, double pitch_variation) {
    if (!sfx_enabled()) return;
    gfx::SoundRef s = sound(name);
    if (!s) return;
    ++played_[name];
    gfx::AudioSource& p = *pool_[static_cast<std::size_t>(next_)];
    next_ = (next_ + 1) % POOL_SIZE;
    const double r = pitch_variation != 0 ? rng_.randf_range(-pitch_variation, pitch_variation) : 0.0;
    p.set_volume_db(volume_db);
    p.set_pitch(pitch * (1 + r));
    p.set_looping(false);
    p.play(std::move(s));
}

void Sfx::fade(int player, double to_db, double seconds, bool stop_after) {
    auto& slot = fades_[static_cast<std::size_t>(player)];
    // A new fade replaces the player's old one (and its pending stop).
    slot = std::make_unique<gfx::Tween>(sched_);
    gfx::AudioSource* src = &music(player);
    slot->property<double>([src] { return src->volume_db(); }, [src](double db) { src->set_volume_db(db); }, to_db,
                           seconds);
    if (stop_after) slot->callback([src] { src->stop(); });
}

void Sfx::play_music(const std::string& name) {
    if (name == track_ && music(active_).playing()) return;
    track_ = name;
    const int old = active_;
    active_ = 1 - active_;
    if (music(old).playing()) fade(old, SILENT_DB, FADE_OUT, true);
    if (name.empty() || !music_enabled()) return;
    gfx::SoundRef s = sound(name);
    if (!s) return;
    gfx::AudioSource& m = music(active_);
    // Our music is uncompressed WAV: it loops over the whole file.
    m.set_looping(true);
    m.set_pitch(1.0);
    m.set_volume_db(SILENT_DB);
    m.play(std::move(s));
    fade(active_, MUSIC_DB, FADE_IN, false);
}

void Sfx::set_music_enabled(bool on) {
    if (profile_) {
        profile_->set_music_on(on);
        profile_->save_profile();
    } else {
        music_on_ = on;
    }
    if (!on) {
        // At once, without a fade.
        for (int i = 0; i < 2; ++i) {
            fades_[static_cast<std::size_t>(i)].reset();
            music(i).stop();
        }
        return;
    }
    // The same track again from its beginning, with the fade-in.
    const std::string t = track_;
    track_.clear();
    play_music(t);
}

void Sfx::set_sfx_enabled(bool on) {
    if (profile_) {
        profile_->set_sfx_on(on);
        profile_->save_profile();
    } else {
        sfx_on_ = on;
    }
}

}  // namespace zatra
