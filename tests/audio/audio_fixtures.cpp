/*
 * Makes sound files for the audio tests and reads back what OpenAL Soft renders. One writer builds
 * a 16-bit mono PCM WAV of a sine tone byte by byte, and the other encodes a sine tone to Ogg
 * Vorbis with libvorbis. Going the other way, writeWaveConfig points OpenAL Soft's wave backend at
 * an output file, readWavSamples parses that file's RIFF chunks into interleaved 16-bit samples,
 * and peak reduces a time window of them to its loudest absolute value. None of the writers checks
 * for write errors.
 */
#include "audio_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace audio_fixtures {
namespace fs = std::filesystem;

// Both helpers write little-endian, low byte first, as RIFF needs: put16 of 0x1234 appends 0x34
// then 0x12, and put32 is two put16 calls, low half first.
static void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(v & 0xff); b.push_back(v >> 8); }
static void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); }

void writeWav(const fs::path& file, double seconds, double hz, int rate) {
  // The sample count truncates: 0.25 s at 22050 Hz gives 5512 samples, which is 11024 data bytes.
  const uint32_t n = static_cast<uint32_t>(seconds * rate);
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk
  // with its header, 8 for the data header, plus 2 bytes per sample.
  put32(b, 36 + n * 2);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The fmt body in order: size 16, format 1 (PCM), 1 channel, sample rate, byte rate of rate * 2,
  // block align 2, and 16 bits per sample.
  put32(b, 16); put16(b, 1); put16(b, 1); put32(b, rate); put32(b, rate * 2); put16(b, 2); put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, n * 2);
  for (uint32_t i = 0; i < n; ++i)
    put16(b, static_cast<uint16_t>(static_cast<int16_t>(20000 * std::sin(2 * M_PI * hz * i / rate))));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

void writeOgg(const fs::path& file, double seconds, double hz, int channels, int rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.2f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  std::ofstream out(file, std::ios::binary);
  // With flush set, ogg_stream_flush also emits partly filled pages; without it,
  // ogg_stream_pageout emits only pages that are full.
  auto writePages = [&](bool flush) {
    ogg_page og;
    while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.write(reinterpret_cast<const char*>(og.header), og.header_len);
      out.write(reinterpret_cast<const char*>(og.body), og.body_len);
    }
  };
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  // The three header packets are flushed at once, so the audio packets start on a page of their
  // own, as an Ogg Vorbis stream requires.
  writePages(true);
  const long total = static_cast<long>(seconds * rate);
  long done = 0;
  while (true) {
    // The tone is fed in chunks of at most 1024 frames. Once done reaches total, chunk is 0 and
    // the else branch signals end of stream.
    const long chunk = std::min<long>(1024, total - done);
    if (chunk > 0) {
      float** buf = vorbis_analysis_buffer(&vd, chunk);
      for (long i = 0; i < chunk; ++i) {
        float v = 0.6f * static_cast<float>(std::sin(2 * M_PI * hz * (done + i) / rate));
        for (int c = 0; c < channels; ++c) buf[c][i] = v;
      }
      vorbis_analysis_wrote(&vd, chunk);
      done += chunk;
    } else {
      // A write of 0 frames tells the encoder that input has ended, so the blockout loop below
      // drains the last blocks before the break.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        writePages(false);
      }
    }
    if (chunk <= 0) break;
  }
  // The final flush writes out the page that holds the last packets, which pageout would hold back
  // while that page is not full.
  writePages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

std::vector<int16_t> readWavSamples(const fs::path& file, int* channels, int* rate) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out;
  // Anything shorter than the 12-byte RIFF header, or not starting with "RIFF", returns empty and
  // leaves channels and rate untouched.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return out;
  auto u16 = [&](size_t o) { return static_cast<uint32_t>(b[o] | b[o + 1] << 8); };
  auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
  size_t p = 12;
  int ch = 0, rt = 0, bits = 0;
  // Chunks are walked from offset 12. Each chunk has an 8-byte header, a 4-byte id followed by its
  // length, and the body starts after it.
  while (p + 8 <= b.size()) {
    const uint32_t len = u32(p + 4);
    const size_t body = p + 8;
    // A fmt chunk is read only when all 16 body bytes are present; a shorter one is passed over
    // like an unknown chunk.
    if (std::memcmp(&b[p], "fmt ", 4) == 0 && body + 16 <= b.size()) {
      ch = static_cast<int>(u16(body + 2));
      rt = static_cast<int>(u32(body + 4));
      bits = static_cast<int>(u16(body + 14));
    } else if (std::memcmp(&b[p], "data", 4) == 0) {
      // The wave backend may leave the length unset until it closes; take what is there.
      size_t end = (len == 0 || body + len > b.size()) ? b.size() : body + len;
      // bits is still 0 when no fmt chunk came before data, so such a file also gives an empty
      // result.
      if (bits != 16) return out;
      // Bytes are read in pairs, so an odd last byte is dropped.
      for (size_t i = body; i + 1 < end; i += 2) out.push_back(static_cast<int16_t>(u16(i)));
      break;
    }
    // Chunk bodies are padded to an even length: a 7-byte chunk moves p on by 15 bytes, 8 for the
    // header and 8 for the body.
    p = body + len + (len & 1);
  }
  // These are also written when the loop ends without finding a data chunk, in which case the
  // samples come back empty.
  if (channels) *channels = ch;
  if (rate) *rate = rt;
  return out;
}

int peak(const std::vector<int16_t>& s, int channels, int rate, double begin, double end) {
  if (channels <= 0 || rate <= 0) return 0;
  // Seconds become interleaved indexes: begin 0.5 at 22050 Hz stereo gives 22050. Negative times
  // clamp to 0 and the end clamps to the data, so a window past the data returns 0.
  size_t a = static_cast<size_t>(std::max(0.0, begin) * rate) * channels;
  size_t z = std::min(s.size(), static_cast<size_t>(std::max(0.0, end) * rate) * channels);
  int p = 0;
  for (size_t i = a; i < z; ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

// The file is overwritten each time. Its 22050 Hz stereo int16 output is the format that
// readWavSamples reads back.
fs::path writeWaveConfig(const fs::path& dir, const fs::path& out) {
  fs::path conf = dir / "alsoft.conf";
  std::ofstream f(conf);
  f << "[general]\ndrivers = wave\nfrequency = 22050\nchannels = stereo\nsample-type = int16\n[wave]\nfile = "
    << out.string() << "\n";
  return conf;
}

}  // namespace audio_fixtures
