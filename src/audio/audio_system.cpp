/*
 * Wraps an OpenAL device and context. init opens the default device and asks for 24 mono and 8
 * stereo sources, falling back to default attributes, and with no device at all the game runs
 * silent. Each effect loads a WAV file through ALUT into one buffer and one source, and is tracked
 * so shutdown can delete it. Stream cleanups registered by other code run during shutdown, before
 * the context is destroyed. Most calls check for a context or device first, so without one they
 * only store values.
 */
#include "audio/audio_system.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <AL/efx.h>

#include <algorithm>

#include "common/log.h"

namespace audio {

AudioSystem::~AudioSystem() { shutdown(); }

// Returns true even without a device, because silence is not an error. Once a context exists, a
// second call does nothing.
bool AudioSystem::init(common::Log& log) {
  if (context_) return true;
  ALCdevice* device = alcOpenDevice(nullptr);
  // The game plays one source per sound effect and one for the music, with no effects
  // slots: the mixer's voices need no auxiliary sends.
  const ALCint attributes[] = {ALC_MONO_SOURCES, 24, ALC_STEREO_SOURCES, 8, ALC_MAX_AUXILIARY_SENDS, 0, 0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  // If the device rejects the requested attributes, creation is retried with the defaults.
  if (device && !context) context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    log.logWarning("No audio device, the game runs without sound");
    return true;
  }
  device_ = device;
  context_ = context;
  // The WAV loader of ALUT needs its own initialisation, without a context of its own.
  alutReady_ = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
  // Clears any stale error so later alGetError checks see only their own calls.
  alGetError();
  setListenerPosition(0, 0, 0);
  setListenerVelocity(0, 0, 0);
  // The listener faces -z with +y as up.
  setListenerOrientation(0, 0, -1, 0, 1, 0);
  return true;
}

void AudioSystem::setListenerPosition(float x, float y, float z) {
  listenerPosition = {x, y, z};
  if (context_) alListenerfv(AL_POSITION, listenerPosition.data());
}

void AudioSystem::setListenerVelocity(float x, float y, float z) {
  listenerVelocity = {x, y, z};
  if (context_) alListenerfv(AL_VELOCITY, listenerVelocity.data());
}

void AudioSystem::setListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
  listenerOrientation = {ax, ay, az, ux, uy, uz};
  if (context_) alListenerfv(AL_ORIENTATION, listenerOrientation.data());
}

// An effect that is already loaded returns true without reloading. Its address is kept in
// effects_, so the SoundEffect must stay in place until shutdown.
bool AudioSystem::loadEffect(SoundEffect& effect, const std::string& path) {
  if (!context_) return false;
  if (effect.loaded) return true;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return false;
  ALenum format = 0;
  ALsizei size = 0;
  ALfloat frequency = 0;
  void* data = alutReady_ ? alutLoadMemoryFromFile(path.c_str(), &format, &size, &frequency) : nullptr;
  if (!data) {
    // A missing or unreadable file leaves the effect silent.
    alDeleteBuffers(1, &buffer);
    alGetError();
    return false;
  }
  alBufferData(buffer, format, data, size, static_cast<ALsizei>(frequency));
  // ALUT returns memory the caller frees with free. alBufferData copies the samples, so freeing
  // them here is fine.
  free(data);
  ALuint source = 0;
  alGenSources(1, &source);
  // OpenAL keeps the first error raised, so a failed alBufferData is also caught here.
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return false;
  }
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcef(source, AL_PITCH, 1.0f);
  // loadGameSounds sets click, siren, won and lost back to a gain of 1.0, but gunfire keeps this
  // 35.
  alSourcef(source, AL_GAIN, 35.0f);
  alSourcefv(source, AL_POSITION, effect.position.data());
  alSourcefv(source, AL_VELOCITY, effect.velocity.data());
  alSourcei(source, AL_LOOPING, AL_FALSE);
  effect.buffer = buffer;
  effect.source = source;
  effect.loaded = true;
  effects_.push_back(&effect);
  // A setup error raised after this point returns false, yet the effect stays loaded and tracked.
  return alGetError() == AL_NO_ERROR;
}

void AudioSystem::setEffectPosition(SoundEffect& effect, float x, float y, float z) {
  effect.position = {x, y, z};
  if (context_ && effect.loaded) alSourcefv(effect.source, AL_POSITION, effect.position.data());
}

void AudioSystem::setEffectGain(SoundEffect& effect, float gain) {
  if (context_ && effect.loaded) alSourcef(effect.source, AL_GAIN, gain);
}

void registerStreamCleanup(AudioSystem& audio, void (*fn)(void*), void* arg) {
  audio.streamCleanups_.emplace_back(fn, arg);
}

// Removes every registration made with arg, so a stream registered twice is dropped in one call.
void unregisterStreamCleanup(AudioSystem& audio, void* arg) {
  auto& v = audio.streamCleanups_;
  v.erase(std::remove_if(v.begin(), v.end(), [arg](const auto& e) { return e.second == arg; }), v.end());
}

// Release order: effect sources and buffers, then stream cleanups, then ALUT, then the context and
// finally the device. Setting loaded to false lets a later init load the effects again.
void AudioSystem::shutdown() {
  if (!context_) return;
  for (SoundEffect* e : effects_) {
    alSourceStop(e->source);
    alDeleteSources(1, &e->source);
    alDeleteBuffers(1, &e->buffer);
    e->loaded = false;
  }
  effects_.clear();
  for (auto& [fn, arg] : streamCleanups_) fn(arg);
  streamCleanups_.clear();
  if (alutReady_) alutExit();
  alutReady_ = false;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
  context_ = nullptr;
  device_ = nullptr;
}

void playEffect(AudioSystem& audio, SoundEffect& effect, uint8_t soundOption) {
  // Only a soundOption of 1 plays; any other value is silent. Playing a source that is already
  // playing restarts it from the beginning.
  if (soundOption == 1 && audio.hasDevice() && effect.loaded) alSourcePlay(effect.source);
}

void stopEffect(AudioSystem& audio, SoundEffect& effect) {
  if (audio.hasDevice() && effect.loaded) alSourceStop(effect.source);
}

// Load failures are ignored, and a missing file just leaves that effect silent. Every effect sits
// at the origin, where the listener is placed.
void loadGameSounds(AudioSystem& audio, GameSounds& s, const std::string& root) {
  audio.loadEffect(s.gunfire, root + "/sound/gunfire.wav");
  audio.setEffectPosition(s.gunfire, 0, 0, 0);
  audio.loadEffect(s.click, root + "/sound/checkbox.wav");
  audio.setEffectPosition(s.click, 0, 0, 0);
  audio.setEffectGain(s.click, 1.0f);
  audio.loadEffect(s.siren, root + "/sound/siren.wav");
  audio.setEffectPosition(s.siren, 0, 0, 0);
  audio.setEffectGain(s.siren, 1.0f);
  for (SoundEffect* tune : {&s.won, &s.lost}) {
    audio.loadEffect(*tune, root + (tune == &s.won ? "/sound/won.wav" : "/sound/lost.wav"));
    audio.setEffectPosition(*tune, 0, 0, 0);
    audio.setEffectGain(*tune, 1.0f);
  }
}

}  // namespace audio
