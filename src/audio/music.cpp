#include "audio/music.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audio_system.h"
#include "common/log.h"

namespace audio {

void registerStreamCleanup(AudioSystem&, void (*)(void*), void*);
void unregisterStreamCleanup(AudioSystem&, void*);

size_t memoryRead(void* destination, size_t size, size_t count, void* source) {
  auto* src = static_cast<MemoryOggSource*>(source);
  const size_t request = size * count;
  // After a seek to the end the position may stand past the data: nothing remains.
  const size_t remaining = src->position < src->size ? src->size - src->position : 0;
  const size_t n = std::min(request, remaining);
  if (n == 0) return 0;
  std::memcpy(destination, src->data.data() + src->position, n);
  if (request > n) std::memset(static_cast<uint8_t*>(destination) + n, 0, request - n);
  src->position += static_cast<uint32_t>(n);
  return n;
}

int memorySeek(void* source, int64_t offset, int whence) {
  auto* src = static_cast<MemoryOggSource*>(source);
  const int64_t size = src->size;
  const int64_t pos = src->position;
  switch (whence) {
    case SEEK_SET:
      src->position = static_cast<uint32_t>(std::clamp<int64_t>(offset, 0, size));
      break;
    case SEEK_CUR: {
      const int64_t step = std::min(offset, size - pos);
      src->position = static_cast<uint32_t>(std::max<int64_t>(0, pos + step));
      break;
    }
    case SEEK_END:
      src->position = static_cast<uint32_t>(size + 1);
      break;
    default:
      std::fputs("*** ERROR *** Unknown seek command in VorbisSeek\n", stdout);
      break;
  }
  return 0;
}

int memoryClose(void*) { return 1; }

long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryOggSource*>(source)->position); }

class MusicStream {
 public:
  MusicStream(AudioSystem& audio) : audio_(audio) {}
  ~MusicStream() {
    unregisterStreamCleanup(audio_, this);
    release();
  }

  bool open(const std::string& path) {
    playing = 0;
    path_ = path;
    if (!load()) return false;
    if (audio_.hasDevice()) {
      alGetError();
      alGenBuffers(2, buffers_);
      alGenSources(1, &source_);
      if (alGetError() != AL_NO_ERROR) return false;
      alSource3f(source_, AL_POSITION, 0, 0, 0);
      alSource3f(source_, AL_VELOCITY, 0, 0, 0);
      alSource3f(source_, AL_DIRECTION, 0, 0, 0);
      alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
      alObjects_ = true;
    }
    return true;
  }

  // A song that is not playing holds only its OpenAL source and buffers (whatever they
  // still play out): its file and decoder come back when it is the current song again,
  // which always starts it from its beginning.
  void rest() {
    if (decoderOpen_) ov_clear(&decoder_);
    decoderOpen_ = false;
    mem_ = MemoryOggSource{};
  }

  // Reads the file again for a resting song; false when it can no longer be decoded.
  bool wake() {
    if (decoderOpen_) return true;
    if (!load()) {
      rest();
      return false;
    }
    return true;
  }

  bool awake() const { return decoderOpen_; }

  // One step while music is on: start when not playing, then refill processed buffers.
  void step() {
    if (!alObjects_ || !decoderOpen_) return;
    if (!playing) {
      playing = start() ? 1 : 0;
    } else {
      // A source that ran dry during a slow frame stopped by itself; start it again.
      ALint state = 0, queued = 0;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
      if (state == AL_STOPPED && queued > 0) {
        refill();
        alSourcePlay(source_);
        return;
      }
    }
    refill();
  }

  void unqueueAll() {
    if (!alObjects_) return;
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
      ALuint b;
      alSourceUnqueueBuffers(source_, 1, &b);
    }
    alGetError();  // buffers still playing cannot be unqueued; that is fine
  }

  void stopAndUnqueue() {
    if (!alObjects_) return;
    alSourceStop(source_);
    unqueueAll();
  }

  // Back to the first sample. Resetting the decoder along with the read position keeps
  // it from taking the file's header pages for sound when a song is played again.
  void rewind() {
    mem_.position = 0;
    if (decoderOpen_) ov_pcm_seek(&decoder_, 0);
  }

  uint8_t playing = 0;
  uint32_t position() const { return mem_.position; }
  int64_t pcmPosition() { return decoderOpen_ ? ov_pcm_tell(&decoder_) : 0; }

  static void cleanup(void* self) { static_cast<MusicStream*>(self)->release(); }

 private:
  bool load() {
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
      bytes.insert(bytes.end(), chunk, chunk + got);
      if (bytes.size() > 0x7fffffffu) break;  // the decoder's offsets are 32-bit here
    }
    std::fclose(f);
    if (bytes.size() > 0x7fffffffu) return false;
    mem_.data = std::move(bytes);
    mem_.size = static_cast<uint32_t>(mem_.data.size());
    mem_.position = 0;
    ov_callbacks callbacks{};
    callbacks.read_func = &memoryRead;
    callbacks.seek_func = [](void* s, ogg_int64_t o, int w) { return memorySeek(s, o, w); };
    callbacks.close_func = &memoryClose;
    callbacks.tell_func = &memoryTell;
    if (ov_open_callbacks(&mem_, &decoder_, nullptr, 0, callbacks) != 0) {
      mem_ = MemoryOggSource{};
      return false;
    }
    decoderOpen_ = true;
    vorbis_info* info = ov_info(&decoder_, -1);
    if (!info) return false;
    channels_ = info->channels;
    rate_ = info->rate;
    format_ = channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return true;
  }

  bool fill(ALuint buffer) {
    int n = 0;
    int section = 0;
    bool ended = false;
    while (n < kMusicBlockBytes) {
      long r = ov_read(&decoder_, reinterpret_cast<char*>(block_) + n, kMusicBlockBytes - n, 0, 2, 1, &section);
      if (r == 0) { ended = true; break; }
      if (r < 0) return false;
      n += static_cast<int>(r);
    }
    // The song is finished when its last sample has been decoded, not when the decoder
    // has merely read the last bytes of the file: it reads ahead by up to 64 KB, and
    // switching songs then would cut off the last seconds of every song.
    if (ended) {
      rewind();
      audio_.songFinished = 1;
    }
    if (n == 0) return false;
    alBufferData(buffer, format_, block_, n, static_cast<ALsizei>(rate_));
    return true;
  }

  bool start() {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
    if (!fill(buffers_[0])) return false;
    if (!fill(buffers_[1])) return false;
    alSourceQueueBuffers(source_, 2, buffers_);
    alSourcePlay(source_);
    return true;
  }

  bool refill() {
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    bool result = true;
    for (ALint i = 0; i < processed; ++i) {
      ALuint b;
      alSourceUnqueueBuffers(source_, 1, &b);
      result = fill(b);
      alSourceQueueBuffers(source_, 1, &b);
    }
    return result;
  }

  void release() {
    if (alObjects_ && audio_.hasDevice()) {
      alSourceStop(source_);
      unqueueAll();
      alDeleteSources(1, &source_);
      alDeleteBuffers(2, buffers_);
    }
    alObjects_ = false;
    rest();
  }

  AudioSystem& audio_;
  std::string path_;
  MemoryOggSource mem_;
  OggVorbis_File decoder_{};
  bool decoderOpen_ = false;
  bool alObjects_ = false;
  ALuint buffers_[2] = {0, 0};
  ALuint source_ = 0;
  int channels_ = 0;
  long rate_ = 0;
  ALenum format_ = AL_FORMAT_STEREO16;
  uint8_t block_[kMusicBlockBytes];
};

Playlist::Playlist() = default;
Playlist::~Playlist() = default;
Playlist::Playlist(Playlist&&) noexcept = default;
Playlist& Playlist::operator=(Playlist&&) noexcept = default;

Playlist buildPlaylist(AudioSystem& audio, common::Log& log, const std::vector<std::string>& names,
                       const std::string& root) {
  Playlist list;
  if (names.empty()) {
    log.logLine("Num of sons 0");
    return list;
  }
  log.logLine("Num of songs %d", static_cast<int>(names.size()));
  for (const std::string& name : names) {
    auto stream = std::make_unique<MusicStream>(audio);
    // A song that cannot be opened or decoded never enters the playlist.
    if (!stream->open(root + "/music/" + name)) continue;
    registerStreamCleanup(audio, &MusicStream::cleanup, stream.get());
    list.streams.push_back(std::move(stream));
  }
  for (auto& s : list.streams) {
    s->rewind();
    s->playing = 0;
    // Only the current song (the first) keeps its file in memory.
    if (s != list.streams.front()) s->rest();
  }
  return list;
}

void updateMusic(AudioSystem& audio, Playlist& playlist, uint8_t musicOption) {
  if (playlist.streams.empty()) return;
  if (playlist.current >= playlist.count()) playlist.current = 0;
  if (audio.songFinished) {
    // The finished song lets go of its file; the next one that can still be read takes
    // over (a song whose file went away meanwhile is passed over).
    MusicStream& finished = *playlist.streams[playlist.current];
    for (uint16_t tries = 0; tries < playlist.count(); ++tries) {
      playlist.current = static_cast<uint16_t>((playlist.current + 1) % playlist.count());
      MusicStream& candidate = *playlist.streams[playlist.current];
      if (&candidate != &finished) finished.rest();
      if (candidate.wake()) break;
    }
    MusicStream& next = *playlist.streams[playlist.current];
    next.unqueueAll();
    next.rewind();
    next.playing = 0;
    if (musicOption != 0) next.step();
    audio.songFinished = 0;
    return;
  }
  if (musicOption == 0) return;
  playlist.streams[playlist.current]->step();
}

void restartCurrentSong(AudioSystem&, Playlist& playlist) {
  if (playlist.streams.empty()) return;
  MusicStream& s = *playlist.streams[playlist.current % playlist.count()];
  s.stopAndUnqueue();
  s.rewind();
  s.playing = 0;
}

uint32_t songPosition(const Playlist& p, uint16_t i) { return i < p.count() ? p.streams[i]->position() : 0; }
int64_t songSamplePosition(const Playlist& p, uint16_t i) { return i < p.count() ? p.streams[i]->pcmPosition() : 0; }
bool songPlaying(const Playlist& p, uint16_t i) { return i < p.count() && p.streams[i]->playing; }
bool songHeld(const Playlist& p, uint16_t i) { return i < p.count() && p.streams[i]->awake(); }

}  // namespace audio
