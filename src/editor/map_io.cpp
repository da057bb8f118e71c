#include "editor/map_io.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/safe_file.h"
#include "editor/brushes.h"
#include "editor/wall_mesh.h"
#include "levelfiles/map_file.h"

namespace editor {
namespace {

using levelfiles::kCellBytes;
using levelfiles::kCellCount;
using levelfiles::kFixedMapBytes;
using levelfiles::kWallQuadBytes;
using levelfiles::MapCell;
using levelfiles::WallQuad;

constexpr size_t kChunk = 16384;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putI32(std::vector<uint8_t>& out, int32_t v) { putU32(out, static_cast<uint32_t>(v)); }
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  putU32(out, bits);
}
int32_t getI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Streams a whole file through inflate, handing every produced piece to `sink`.
// Returns 0 when the stream ended properly, -1 on a read error, else zlib's code.
template <typename Sink>
int inflateStream(std::FILE* in, Sink&& sink) {
  z_stream strm{};
  int ret = inflateInit(&strm);
  if (ret != Z_OK) return ret;
  unsigned char input[kChunk];
  unsigned char output[kChunk];
  do {
    strm.avail_in = static_cast<uInt>(std::fread(input, 1, kChunk, in));
    if (std::ferror(in)) {
      inflateEnd(&strm);
      return -1;
    }
    if (strm.avail_in == 0) break;
    strm.next_in = input;
    do {
      strm.avail_out = kChunk;
      strm.next_out = output;
      ret = inflate(&strm, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        inflateEnd(&strm);
        return ret;
      }
      const size_t have = kChunk - strm.avail_out;
      if (!sink(output, have)) {
        inflateEnd(&strm);
        return -1;
      }
    } while (strm.avail_out == 0 && ret != Z_STREAM_END);
  } while (ret != Z_STREAM_END);
  inflateEnd(&strm);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

std::vector<uint8_t> mapContent(const EditorGrid& grid, const MapSettings& settings) {
  const WallMesh mesh = buildWallMesh(grid);
  std::vector<uint8_t> out;
  out.reserve(kFixedMapBytes + mesh.quads.size() * kWallQuadBytes);
  putI32(out, settings.convictsPerCar());
  putI32(out, settings.escapeSpeedMs());
  for (uint8_t code : grid.codes) {
    const MapCell c = cellForCode(code);
    const uint8_t bytes[8] = {c.floor, c.wall, c.arrow, c.car, c.colour, c.arrowKind, c.heading, 0};
    out.insert(out.end(), bytes, bytes + 8);
    putFloat(out, c.carShift);
  }
  for (const WallQuad& q : mesh.quads) {
    for (float f : q.normal) putFloat(out, f);
    for (const auto& uv : q.uv) for (float f : uv) putFloat(out, f);
    for (const auto& p : q.pos) for (float f : p) putFloat(out, f);
  }
  return out;
}

void applyMapContent(const uint8_t* data, size_t size, EditorGrid& grid, MapSettings& settings) {
  if (size >= 4) settings.convictsIndex = MapSettings::convictsIndexFor(getI32(data));
  if (size >= 8) settings.speedIndex = MapSettings::speedIndexFor(getI32(data + 4));
  // One record buffer for all cells: its flag bytes are cleared before each read, so a
  // record cut short by the end of the data decodes only from what is there.
  uint8_t record[kCellBytes] = {};
  size_t offset = levelfiles::kHeaderBytes;
  for (int i = 0; i < kCellCount; ++i) {
    std::memset(record, 0, 4);
    if (offset < size) {
      const size_t n = std::min<size_t>(kCellBytes, size - offset);
      std::memcpy(record, data + offset, n);
    }
    offset += kCellBytes;
    MapCell cell;
    cell.floor = record[0];
    cell.wall = record[1];
    cell.arrow = record[2];
    cell.car = record[3];
    cell.colour = record[4];
    cell.arrowKind = record[5];
    grid.codes[i] = codeForCell(cell, grid.codes[i]);
  }
  restoreJailBlock(grid);
}

bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  if (common::writeFileAtomically(path, data)) return true;
  setError(error, errnoText("cannot write", path));
  return false;
}

int deflateBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int level) {
  return levelfiles::deflateMemory(in, out, level);
}

int inflateBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t limit) {
  return levelfiles::inflateMemory(in, out, limit);
}

bool saveMap(const std::string& path, const EditorGrid& grid, const MapSettings& settings,
             std::string* error) {
  std::vector<uint8_t> packed;
  if (deflateBytes(mapContent(grid, settings), packed, 9) != Z_OK) {
    setError(error, "cannot compress the map");
    return false;
  }
  return writeFileReplacing(path, packed, error);
}

bool loadMap(const std::string& path, EditorGrid& grid, MapSettings& settings, std::string* error) {
  File in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    setError(error, errnoText("cannot open", path));
    return false;
  }
  // Only header and cells are used; the quads are rebuilt on every save.
  std::vector<uint8_t> content;
  content.reserve(kFixedMapBytes);
  const int ret = inflateStream(in.get(), [&](const unsigned char* p, size_t n) {
    const size_t take = std::min(n, kFixedMapBytes - content.size());
    content.insert(content.end(), p, p + take);
    return true;
  });
  if (ret == -1) {
    setError(error, errnoText("cannot read", path));
    return false;
  }
  if (ret != Z_OK) {
    setError(error, "\"" + path + "\" is not a map file");
    return false;
  }
  applyMapContent(content.data(), content.size(), grid, settings);
  return true;
}

int deflateFile(const std::string& source, const std::string& destination, int level) {
  File in(std::fopen(source.c_str(), "rb"));
  if (!in) return -1;
  common::AtomicFileWriter out;
  if (!out.open(destination)) return -1;
  z_stream strm{};
  int ret = deflateInit(&strm, level);
  if (ret != Z_OK) return ret;
  unsigned char input[kChunk];
  unsigned char output[kChunk];
  int flush;
  do {
    strm.avail_in = static_cast<uInt>(std::fread(input, 1, kChunk, in.get()));
    if (std::ferror(in.get())) {
      deflateEnd(&strm);
      return -1;
    }
    flush = std::feof(in.get()) ? Z_FINISH : Z_NO_FLUSH;
    strm.next_in = input;
    do {
      strm.avail_out = kChunk;
      strm.next_out = output;
      ret = deflate(&strm, flush);
      if (ret == Z_STREAM_ERROR) {
        deflateEnd(&strm);
        return ret;
      }
      if (!out.write(output, kChunk - strm.avail_out)) {
        deflateEnd(&strm);
        return -1;
      }
    } while (strm.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&strm);
  return out.commit() ? Z_OK : -1;
}

int inflateFile(const std::string& source, const std::string& destination) {
  File in(std::fopen(source.c_str(), "rb"));
  if (!in) return -1;
  common::AtomicFileWriter out;
  if (!out.open(destination)) return -1;
  const int ret = inflateStream(in.get(), [&](const unsigned char* p, size_t n) { return out.write(p, n); });
  if (ret != Z_OK) return ret;
  return out.commit() ? Z_OK : -1;
}

}  // namespace editor
