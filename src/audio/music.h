#pragma once
// Background music: every Ogg Vorbis song of the music folder, decoded piecewise
// into two queued buffers per song. The current song is read whole into memory; the
// others keep only their OpenAL source and buffers until their turn comes (a song
// always starts from its beginning), so that one file and one decoder are held at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace common { class Log; }

namespace audio {

class AudioSystem;

// The data source handed to the Ogg decoder: the whole file in memory.
struct MemoryOggSource {
  std::vector<uint8_t> data;
  uint32_t size = 0;
  uint32_t position = 0;
};

// The decoder's callbacks over a MemoryOggSource (exposed for tests).
size_t memoryRead(void* destination, size_t size, size_t count, void* source);
int memorySeek(void* source, int64_t offset, int whence);
int memoryClose(void* source);
long memoryTell(void* source);

inline constexpr int kMusicBlockBytes = 16384;

class MusicStream;

struct Playlist {
  Playlist();
  ~Playlist();
  Playlist(Playlist&&) noexcept;
  Playlist& operator=(Playlist&&) noexcept;
  std::vector<std::unique_ptr<MusicStream>> streams;
  uint16_t current = 0;
  uint16_t count() const { return static_cast<uint16_t>(streams.size()); }
};

// Opens every named song ("music/<name>" below `root`) in the given order.
// Songs that cannot be opened or are not Ogg Vorbis are left out.
Playlist buildPlaylist(AudioSystem& audio, common::Log& log, const std::vector<std::string>& names,
                       const std::string& root = ".");

// One step of the music, on every idle pass of the main loop outside the logo screen.
void updateMusic(AudioSystem& audio, Playlist& playlist, uint8_t musicOption);

// Music switched back on: the current song starts again from its beginning.
void restartCurrentSong(AudioSystem& audio, Playlist& playlist);

// For tests and diagnostics.
uint32_t songPosition(const Playlist& playlist, uint16_t index);      // bytes of the file read
int64_t songSamplePosition(const Playlist& playlist, uint16_t index);  // samples decoded
bool songPlaying(const Playlist& playlist, uint16_t index);
bool songHeld(const Playlist& playlist, uint16_t index);  // file and decoder in memory

}  // namespace audio
