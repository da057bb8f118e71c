#pragma once
// Sound effects and the audio device. Without a device every call is silent.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace common { class Log; }

namespace audio {

struct SoundEffect {
  unsigned buffer = 0;
  unsigned source = 0;
  bool loaded = false;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> velocity{0, 0, 0};
};

class AudioSystem {
 public:
  AudioSystem() = default;
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Opens the default device. A machine without sound logs one warning and
  // plays silently from then on. Returns true (the game never stops for audio).
  bool init(common::Log& log);
  bool hasDevice() const { return context_ != nullptr; }

  void setListenerPosition(float x, float y, float z);
  void setListenerVelocity(float x, float y, float z);
  void setListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz);

  // Loads a WAV file into a buffer and a source (gain 35, as a freshly loaded effect has).
  bool loadEffect(SoundEffect& effect, const std::string& path);
  void setEffectPosition(SoundEffect& effect, float x, float y, float z);
  void setEffectGain(SoundEffect& effect, float gain);

  // Deletes effect buffers and sources and closes the device; idempotent.
  void shutdown();

  std::array<float, 3> listenerPosition{0, 0, 0};
  std::array<float, 3> listenerVelocity{0, 0, 0};
  std::array<float, 6> listenerOrientation{0, 0, -1, 0, 1, 0};
  uint8_t songFinished = 0;

 private:
  friend void registerStreamCleanup(AudioSystem&, void (*)(void*), void*);
  friend void unregisterStreamCleanup(AudioSystem&, void*);
  void* device_ = nullptr;
  void* context_ = nullptr;
  bool alutReady_ = false;
  std::vector<SoundEffect*> effects_;
  std::vector<std::pair<void (*)(void*), void*>> streamCleanups_;
};

// Plays the effect when the sound option is 1; restarts it when it is still playing.
void playEffect(AudioSystem& audio, SoundEffect& effect, uint8_t soundOption);
// Stops the effect whatever the sound option.
void stopEffect(AudioSystem& audio, SoundEffect& effect);

// The three effects of the game.
struct GameSounds {
  SoundEffect gunfire;
  SoundEffect click;
  SoundEffect siren;
  SoundEffect won;
  SoundEffect lost;
};
// Loads sound/gunfire.wav, sound/checkbox.wav, sound/siren.wav, sound/won.wav and
// sound/lost.wav from `root`.
void loadGameSounds(AudioSystem& audio, GameSounds& sounds, const std::string& root = ".");

}  // namespace audio
