/*
 * Moves data through zlib, between files or in memory, and converts a level map's inflated bytes
 * to MapData and back. The inflated layout is two 32-bit numbers, one record per grid cell (8 raw
 * bytes then a float) and then wall quads of 23 floats until the data ends. Loading inflates with
 * a cap of kMaxInflatedMapBytes, parses the records, then turns every arrow once forward;
 * serializeMapData writes the layout back from MapData. inflateFile and deflateFile stream through
 * 16 KiB buffers into an AtomicFileWriter, committing it only after the whole stream succeeded.
 */
#include "levelfiles/map_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "levelfiles/arrows.h"

namespace levelfiles {
namespace {

constexpr size_t kChunk = 16384;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Maps zlib's verdict on a stream to our codes.
int inflateCode(int zret) {
  switch (zret) {
    case Z_STREAM_END: return kInflateOk;
    case Z_MEM_ERROR: return kInflateNoMemory;
    default: return kInflateBadData;
  }
}

}  // namespace

int inflateFile(const std::filesystem::path& src, const std::filesystem::path& dst) {
  FilePtr in(std::fopen(src.c_str(), "rb"));
  if (!in) return kInflateIoError;
  common::AtomicFileWriter out;
  if (!out.open(dst)) return kInflateIoError;

  z_stream zs{};
  int ret = inflateInit(&zs);
  // Init failures map to our codes; after this point every exit passes through inflateEnd.
  if (ret != Z_OK) return ret == Z_MEM_ERROR ? kInflateNoMemory : kInflateBadData;
  unsigned char inBuf[kChunk];
  unsigned char outBuf[kChunk];
  int result = kInflateBadData;
  bool done = false;
  while (!done) {
    const size_t got = std::fread(inBuf, 1, kChunk, in.get());
    if (std::ferror(in.get())) {
      result = kInflateIoError;
      break;
    }
    // Input ending before Z_STREAM_END leaves kInflateBadData; bytes after the stream's end are
    // ignored.
    if (got == 0) break;
    zs.next_in = inBuf;
    zs.avail_in = unsigned(got);
    do {
      zs.next_out = outBuf;
      zs.avail_out = kChunk;
      ret = inflate(&zs, Z_NO_FLUSH);
      // Z_BUF_ERROR is not treated as fatal here: the loop goes on to read more input instead.
      if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        result = inflateCode(ret);
        done = true;
        break;
      }
      const size_t have = kChunk - zs.avail_out;
      if (have > 0 && !out.write(outBuf, have)) {
        result = kInflateIoError;
        done = true;
        break;
      }
      if (ret == Z_STREAM_END) {
        result = kInflateOk;
        done = true;
        break;
      }
    } while (zs.avail_out == 0);
  }
  inflateEnd(&zs);
  if (result != kInflateOk) return result;
  return out.commit() ? kInflateOk : kInflateIoError;
}

// Reports zlib's own codes, Z_OK on success, and kInflateIoError for file failures.
int deflateFile(const std::filesystem::path& src, const std::filesystem::path& dst, int level) {
  FilePtr in(std::fopen(src.c_str(), "rb"));
  if (!in) return kInflateIoError;
  common::AtomicFileWriter out;
  if (!out.open(dst)) return kInflateIoError;
  z_stream zs{};
  int ret = deflateInit(&zs, level);
  if (ret != Z_OK) return ret;
  unsigned char inBuf[kChunk];
  unsigned char outBuf[kChunk];
  int flush = Z_NO_FLUSH;
  do {
    zs.avail_in = unsigned(std::fread(inBuf, 1, kChunk, in.get()));
    if (std::ferror(in.get())) {
      deflateEnd(&zs);
      return kInflateIoError;
    }
    // The last read switches to Z_FINISH; an empty source finishes on the first pass and still
    // yields a complete stream.
    flush = std::feof(in.get()) ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = inBuf;
    do {
      zs.avail_out = kChunk;
      zs.next_out = outBuf;
      ret = deflate(&zs, flush);
      if (ret == Z_STREAM_ERROR) {
        deflateEnd(&zs);
        return ret;
      }
      if (!out.write(outBuf, kChunk - zs.avail_out)) {
        deflateEnd(&zs);
        return kInflateIoError;
      }
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out.commit() ? Z_OK : kInflateIoError;
}

namespace {

// Inflates one whole zlib stream, handing each produced piece to sink, which may
// refuse it (the result is then tooLargeCode).
template <typename Sink>
int inflateWhole(std::span<const uint8_t> zlibBytes, Sink&& sink) {
  z_stream zs{};
  int ret = inflateInit(&zs);
  if (ret != Z_OK) return ret == Z_MEM_ERROR ? kInflateNoMemory : kInflateBadData;
  unsigned char outBuf[kChunk];
  const uint8_t* next = zlibBytes.data();
  size_t left = zlibBytes.size();
  int result = kInflateBadData;
  for (;;) {
    if (zs.avail_in == 0) {
      if (left == 0) break;  // input used up before the stream ended
      const size_t take = left < kChunk ? left : kChunk;
      // zlib reads input through next_in without writing it.
      zs.next_in = const_cast<Bytef*>(next);
      zs.avail_in = unsigned(take);
      next += take;
      left -= take;
    }
    zs.next_out = outBuf;
    zs.avail_out = kChunk;
    ret = inflate(&zs, Z_NO_FLUSH);
    if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
      result = inflateCode(ret);
      break;
    }
    const size_t have = kChunk - zs.avail_out;
    // The sink sees every piece, empty ones included; refusing stops inflation at once.
    if (!sink(outBuf, have)) {
      result = kInflateTooLarge;
      break;
    }
    if (ret == Z_STREAM_END) {
      result = kInflateOk;
      break;
    }
    // Z_BUF_ERROR with input left means no progress is possible.
    if (ret == Z_BUF_ERROR && zs.avail_in != 0 && have == 0) break;
  }
  inflateEnd(&zs);
  return result;
}

}  // namespace

int inflateMemory(std::span<const uint8_t> zlibBytes, std::vector<uint8_t>& out, size_t maxOut) {
  out.clear();
  const int result = inflateWhole(zlibBytes, [&](const unsigned char* p, size_t n) {
    // out never exceeds maxOut, so the subtraction cannot wrap: with maxOut 100 and 90 bytes kept,
    // a 16-byte piece is refused and the result is kInflateTooLarge.
    if (n > maxOut - out.size()) return false;
    out.insert(out.end(), p, p + n);
    return true;
  });
  if (result != kInflateOk) out.clear();
  return result;
}

int inflatePrefix(std::span<const uint8_t> zlibBytes, std::vector<uint8_t>& out, size_t keep) {
  out.clear();
  const int result = inflateWhole(zlibBytes, [&](const unsigned char* p, size_t n) {
    // Only the first keep bytes are stored, but the whole stream is still inflated, so a damaged
    // tail still fails and empties out.
    out.insert(out.end(), p, p + std::min(n, keep - out.size()));
    return true;
  });
  if (result != kInflateOk) out.clear();
  return result;
}

int deflateMemory(std::span<const uint8_t> data, std::vector<uint8_t>& out, int level) {
  out.clear();
  uLongf bound = compressBound(uLong(data.size()));
  out.resize(bound);
  // compressBound sizes the worst case; compress2 sets bound to the real length, which the resize
  // below keeps.
  const int ret = compress2(out.data(), &bound, data.data(), uLong(data.size()), level);
  if (ret != Z_OK) {
    out.clear();
    return ret;
  }
  out.resize(bound);
  return Z_OK;
}

void parseMapRecords(std::span<const uint8_t> inflated, MapData& map) {
  common::ByteReader r(inflated);
  // A field cut by the end of the data keeps its value, and nothing after it is read.
  if (auto v = r.readI32()) map.convictsPerCar = *v;
  else r.skip(r.remaining());
  if (auto v = r.readI32()) map.escapeSpeedMs = *v;
  else r.skip(r.remaining());
  for (MapCell& cell : map.cells) {
    if (r.remaining() >= size_t(kCellBytes)) {
      r.readBytes(&cell, 8);
      // With a whole record left, this float read cannot fail.
      cell.carShift = *r.readF32();
    } else {
      // A record cut short: its single-byte fields that are present, the float only when whole.
      const size_t part = r.remaining() < 8 ? r.remaining() : 8;
      r.readBytes(&cell, part);
      // Skipping the rest leaves every later cell with the values it had before, which
      // standaloneMapFile relies on.
      r.skip(r.remaining());
    }
  }
  // Walls are always replaced; a trailing piece shorter than one quad is dropped.
  map.walls.clear();
  map.walls.reserve(r.remaining() / kWallQuadBytes);
  while (r.remaining() >= size_t(kWallQuadBytes)) {
    // The record is 23 floats in a row; read each one little-endian.
    float f[23];
    for (float& v : f) v = *r.readF32();
    WallQuad q;
    std::memcpy(&q, f, sizeof q);
    map.walls.push_back(q);
  }
}

void parseMapData(std::span<const uint8_t> inflated, MapData& map) {
  parseMapRecords(inflated, map);
  // Every cell gets one forward turn after parsing; this is the load turn that playHeadings and
  // startHeading account for.
  for (int x = 0; x < kGridSize; ++x)
    for (int y = 0; y < kGridSize; ++y) turnArrow(map.at(x, y), true);
}

bool loadLevelMapFromMemory(std::span<const uint8_t> zlibBytes, MapData& map) {
  std::vector<uint8_t> inflated;
  if (inflateMemory(zlibBytes, inflated, kMaxInflatedMapBytes) != kInflateOk) return false;
  parseMapData(inflated, map);
  return true;
}

bool loadLevelMap(const std::filesystem::path& path, MapData& map) {
  auto bytes = common::readWholeFile(path, kMaxMapFileBytes);
  if (!bytes) return false;
  return loadLevelMapFromMemory(*bytes, map);
}

std::optional<std::vector<uint8_t>> standaloneMapFile(const MapData& previous, std::span<const uint8_t> zlibBytes) {
  std::vector<uint8_t> inflated;
  if (inflateMemory(zlibBytes, inflated, kMaxInflatedMapBytes) != kInflateOk) return std::nullopt;
  // A file holding at least the fixed part does not depend on the previous map and is returned
  // byte for byte.
  if (inflated.size() >= size_t(kFixedMapBytes)) return std::vector<uint8_t>(zlibBytes.begin(), zlibBytes.end());
  // A short file keeps what the previous map left past its end: write that state out whole.
  MapData merged = previous;
  parseMapRecords(inflated, merged);
  std::vector<uint8_t> out;
  // Compressed again at zlib's highest level, 9.
  if (deflateMemory(serializeMapData(merged), out, 9) != 0) return std::nullopt;
  return out;
}

std::vector<uint8_t> serializeMapData(const MapData& map) {
  std::vector<uint8_t> out;
  out.reserve(kFixedMapBytes + map.walls.size() * kWallQuadBytes);
  common::ByteWriter w(out);
  w.writeI32(map.convictsPerCar);
  w.writeI32(map.escapeSpeedMs);
  for (const MapCell& c : map.cells) {
    // The same 8 raw bytes the loader copies into each MapCell, then the float.
    w.writeBytes(&c, 8);
    w.writeF32(c.carShift);
  }
  for (const WallQuad& q : map.walls) {
    float f[23];
    std::memcpy(f, &q, sizeof f);
    for (float v : f) w.writeF32(v);
  }
  return out;
}

}  // namespace levelfiles
