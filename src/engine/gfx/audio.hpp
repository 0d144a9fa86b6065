#pragma once
// Sound output through OpenAL Soft: one device and context, sound buffers loaded from WAV
// files, and sources with gain in decibels, pitch and looping. When no device opens (no
// sound card, CI), everything still works and is silent; sources then remember what they
// were told so that callers behave the same.
#include <filesystem>
#include <memory>
#include <string>

namespace zatra::gfx {

class SoundBuffer {
public:
    SoundBuffer(unsigned id, double seconds) : id_(id), seconds_(seconds) {}
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;
    unsigned id() const { return id_; }
    double seconds() const { return seconds_; }

private:
    unsigned id_;
    double seconds_;
};

using SoundRef = std::shared_ptr<SoundBuffer>;

class AudioSource {
public:
    explicit AudioSource(bool device);
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Starts `sound` from its beginning, cutting off whatever played.
    void play(SoundRef sound);
    void stop();
    bool playing() const;
    void set_volume_db(double db);
    double volume_db() const { return db_; }
    void set_pitch(double p);
    double pitch() const { return pitch_; }
    void set_looping(bool on);
    bool looping() const { return loop_; }
    const SoundRef& sound() const { return sound_; }

private:
    unsigned id_ = 0;
    SoundRef sound_;
    double db_ = 0, pitch_ = 1;
    bool loop_ = false, playing_ = false;
};

class AudioDevice {
public:
    // Voices the device mixes at once.
    static constexpr int MONO_VOICES = 24, STEREO_VOICES = 8;
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool available() const { return context_ != nullptr; }
    // nullptr when the file is missing or not a readable WAV.
    SoundRef load_wav(const std::filesystem::path& path);
    std::unique_ptr<AudioSource> make_source() { return std::make_unique<AudioSource>(available()); }

private:
    void* device_ = nullptr;
    void* context_ = nullptr;
};

double db_to_gain(double db);

}  // namespace zatra::gfx
