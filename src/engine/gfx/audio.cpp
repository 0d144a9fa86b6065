/*
 * Plays WAV sounds through OpenAL, with SDL reading and converting the files. AudioDevice opens
 * the device and context, load_wav() turns a file into a shared SoundBuffer, and an AudioSource
 * plays it. An id of 0 marks a source or buffer without an OpenAL object, and the calls on it then
 * only update the stored settings. OpenAL calls act on the current context, so sources and buffers
 * have to be destroyed before the AudioDevice.
 */
#include "engine/gfx/audio.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace zatra::gfx {

// -20 dB gives 0.1 and -6 dB about 0.5; from -80 dB down the gain is exactly 0.
double db_to_gain(double db) { return db <= -80 ? 0.0 : std::pow(10.0, db / 20.0); }

SoundBuffer::~SoundBuffer() {
    if (id_) alDeleteBuffers(1, &id_);
}

AudioSource::AudioSource(bool device) {
    if (!device) return;
    // Clears an older error, so the check below judges only this call.
    alGetError();
    alGenSources(1, &id_);
    if (alGetError() != AL_NO_ERROR) id_ = 0;
}

AudioSource::~AudioSource() {
    if (id_) {
        alSourceStop(id_);
        alSourcei(id_, AL_BUFFER, 0);
        alDeleteSources(1, &id_);
    }
}

void AudioSource::play(SoundRef sound) {
    // Detaches the old buffer before sound_ lets go of it, since OpenAL refuses to delete a buffer
    // still attached to a source.
    stop();
    sound_ = std::move(sound);
    playing_ = sound_ != nullptr;
    if (!id_ || !sound_ || !sound_->id()) return;
    alSourcei(id_, AL_BUFFER, static_cast<ALint>(sound_->id()));
    alSourcef(id_, AL_GAIN, static_cast<ALfloat>(db_to_gain(db_)));
    alSourcef(id_, AL_PITCH, static_cast<ALfloat>(pitch_));
    alSourcei(id_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    alSourcePlay(id_);
}

void AudioSource::stop() {
    playing_ = false;
    if (id_) {
        alSourceStop(id_);
        alSourcei(id_, AL_BUFFER, 0);
    }
}

bool AudioSource::playing() const {
    // Without a voice nothing reports the end of a sound, so the flag stays true from play() until
    // stop().
    if (!id_ || !sound_ || !sound_->id()) return playing_;
    ALint state = 0;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void AudioSource::set_volume_db(double db) {
    db_ = db;
    if (id_) alSourcef(id_, AL_GAIN, static_cast<ALfloat>(db_to_gain(db)));
}

void AudioSource::set_pitch(double p) {
    // OpenAL needs a pitch above zero, so 0 becomes 0.01.
    pitch_ = std::max(0.01, p);
    if (id_) alSourcef(id_, AL_PITCH, static_cast<ALfloat>(pitch_));
}

void AudioSource::set_looping(bool on) {
    loop_ = on;
    if (id_) alSourcei(id_, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
}

AudioDevice::AudioDevice() {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        std::fputs("zatra: no sound device; playing silently\n", stderr);
        return;
    }
    // The game plays a dozen sounds at most (the effects pool and two music players).
    // No effect sends: the game uses no reverb or other effects.
    const ALCint attributes[] = {
        ALC_MONO_SOURCES, MONO_VOICES, ALC_STEREO_SOURCES, STEREO_VOICES, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        std::fputs("zatra: the sound device does not start; playing silently\n", stderr);
        return;
    }
    // Stored only once both steps have worked; until then available() stays false.
    device_ = dev;
    context_ = ctx;
}

AudioDevice::~AudioDevice() {
    if (context_) {
        // A context must not be current when destroyed, and the device closes only after its
        // context is gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

SoundRef AudioDevice::load_wav(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    SDL_AudioSpec format{};
    Uint8* data = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(path.string().c_str(), &format, &data, &len)) return nullptr;
    if (format.freq <= 0 || format.channels == 0) {
        SDL_FreeWAV(data);
        return nullptr;
    }
    // Sounds with more than two channels are mixed down to stereo; the sample rate stays as it is.
    const int channels = format.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS, static_cast<Uint8>(channels),
                          format.freq) < 0) {
        SDL_FreeWAV(data);
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest intermediate size, len times
    // len_mult.
    std::vector<Uint8> buf(static_cast<std::size_t>(len) * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
    std::copy(data, data + len, buf.begin());
    SDL_FreeWAV(data);
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return nullptr;
    const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(len);
    // Two bytes per sample: 176400 bytes of stereo at 44100 Hz last 1 second.
    const double seconds = static_cast<double>(bytes) / (2.0 * channels * format.freq);
    // A silent buffer still carries its real length.
    if (!available()) return std::make_shared<SoundBuffer>(0, seconds);
    ALuint id = 0;
    alGetError();
    alGenBuffers(1, &id);
    alBufferData(id, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, buf.data(), bytes, format.freq);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        return nullptr;
    }
    return std::make_shared<SoundBuffer>(id, seconds);
}

}  // namespace zatra::gfx
