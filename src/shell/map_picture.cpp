/*
 * Draws a map as a 150 x 150 RGBA picture, six pixels per cell, and caches those pictures as files
 * named by the SHA-1 of the map file's bytes. lookUpMapPicture reads and hashes the map file, then
 * tries the cached file through decodeMapPicture. That file is accepted only when its size, magic,
 * version, map digest, dimensions and pixel digest all match. Otherwise the map is parsed, drawn
 * with drawMapPicture, and encodeMapPicture's bytes are written atomically. pruneMapPictures later
 * removes cache files the caller no longer keeps, along with the temporaries of interrupted
 * writes.
 */
#include "shell/map_picture.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "levelfiles/arrows.h"
#include "levelfiles/map_file.h"

namespace shell {
namespace {

using levelfiles::kGridSize;
using levelfiles::MapCell;

constexpr char kMagic[8] = {'K', 'V', 'M', 'A', 'P', 'P', 'I', 'C'};
constexpr const char* kExtension = ".kvp";

// The jail block as the editor keeps it: x 8..16, y 23..24, its gate (12, 23) open.
// Map files store the jail cells as plain floor, so the picture knows them by place.
bool isJailCell(int x, int y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24 && !(x == 12 && y == 23); }

// Writes straight into the picture's rgba buffer by reference, with no bounds check. Callers must
// keep cells within the grid and pixel offsets within 0..5.
class Painter {
 public:
  explicit Painter(MapPicture& picture) : p_(picture) {}

  void put(int x, int y, uint32_t rgb) {
    // Four bytes per pixel, row by row. In a 150-wide picture, pixel (3, 2) starts at byte
    // (2*150+3)*4 = 1212. Alpha is always opaque.
    uint8_t* px = &p_.rgba[(size_t(y) * size_t(p_.width) + size_t(x)) * 4];
    px[0] = uint8_t(rgb >> 16);
    px[1] = uint8_t(rgb >> 8);
    px[2] = uint8_t(rgb);
    px[3] = 255;
  }
  // Pixel (i, j) of cell (cx, cy), both 0..5.
  void cellPixel(int cx, int cy, int i, int j, uint32_t rgb) {
    put(cx * kPictureCellPixels + i, cy * kPictureCellPixels + j, rgb);
  }
  void fillCell(int cx, int cy, uint32_t rgb) {
    for (int j = 0; j < kPictureCellPixels; ++j)
      for (int i = 0; i < kPictureCellPixels; ++i) cellPixel(cx, cy, i, j, rgb);
  }

 private:
  MapPicture& p_;
};

// The cases are tested in order: a floor cell with an arrow, then floor or an empty cell (jail or
// plain), then wall. Anything left over is drawn as a car.
void drawCell(Painter& paint, const MapCell& cell, int x, int y) {
  constexpr int n = kPictureCellPixels;
  if (cell.floor && cell.arrow) {
    const bool fixed = cell.arrowKind > 9;
    paint.fillCell(x, y, fixed ? kPictureFixedArrow : kPictureTurningArrow);
    const std::vector<int> headings = levelfiles::playHeadings(cell);
    // With no heading, the cell keeps only its fill and gets no mark.
    if (headings.empty()) return;
    // The middle two by two, then a two-pixel prong to the cell's edge for each way.
    for (int j = 2; j < 4; ++j)
      for (int i = 2; i < 4; ++i) paint.cellPixel(x, y, i, j, kPictureArrowMark);
    for (const int h : headings) {
      const int dx = levelfiles::kDirDx[h], dy = levelfiles::kDirDy[h];
      for (int step = 0; step < 2; ++step)
        for (int across = 2; across < 4; ++across) {
          // Each prong is two pixels long and runs from the middle square to the edge. For a
          // positive direction it covers offsets 4..5, otherwise 0..1, and it is two pixels wide
          // at 2..3 across. For example, dx 1, dy 0 marks columns 4..5 of rows 2..3.
          const int along = dx + dy > 0 ? 4 + step : step;
          paint.cellPixel(x, y, dx != 0 ? along : across, dx != 0 ? across : along, kPictureArrowMark);
        }
    }
    return;
  }
  // A cell with neither wall nor car is drawn as floor even when its floor flag is off.
  if (cell.floor || (!cell.wall && !cell.car)) {
    if (!isJailCell(x, y)) {
      paint.fillCell(x, y, kPictureFloor);
      return;
    }
    paint.fillCell(x, y, kPictureJail);
    // The red cross is both diagonals from pixel 1 to 4, so the corner pixels stay jail grey.
    for (int k = 1; k < n - 1; ++k) {
      paint.cellPixel(x, y, k, k, kPictureJailMark);
      paint.cellPixel(x, y, n - 1 - k, k, kPictureJailMark);
    }
    return;
  }
  if (cell.wall) {
    // Courses of stone: a darker joint along each cell's lower edge and a staggered one upright.
    paint.fillCell(x, y, kPictureWall);
    for (int i = 0; i < n; ++i) paint.cellPixel(x, y, i, n - 1, kPictureWallJoint);
    // Odd rows put the upright joint at column 1 and even rows at column 4, which staggers the
    // courses. The bottom pixel row is the horizontal joint.
    const int joint = (y % 2) ? 1 : 4;
    for (int j = 0; j < n - 1; ++j) paint.cellPixel(x, y, joint, j, kPictureWallJoint);
    return;
  }
  // A car: its colour inside a grey rim (a black car stays visible on the dark floor).
  paint.fillCell(x, y, kPictureCarRim);
  // Colours 0..4 index kPictureCarBody. Any other value shows a solid rim-grey block.
  const uint32_t body = cell.colour < 5 ? kPictureCarBody[cell.colour] : kPictureCarRim;
  for (int j = 1; j < n - 1; ++j)
    for (int i = 1; i < n - 1; ++i) paint.cellPixel(x, y, i, j, body);
}

// Only names of exactly 40 lowercase hex digits followed by .kvp count. Other files in the folder
// are therefore never pruned.
bool isCacheName(const std::string& name) {
  if (name.size() != 40 + std::strlen(kExtension) || name.compare(40, std::string::npos, kExtension) != 0)
    return false;
  return std::all_of(name.begin(), name.begin() + 40,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ".<cache name>.tmp-XXXXXX": what an interrupted atomic write leaves behind.
std::string temporaryOf(const std::string& name) {
  // Strips the leading dot and everything from .tmp- on, which leaves the cache name the temporary
  // was written for. Other names give an empty string.
  const size_t dot = name.find(".tmp-");
  if (name.size() < 2 || name[0] != '.' || dot == std::string::npos) return {};
  return name.substr(1, dot - 1);
}

}  // namespace

uint32_t MapPicture::rgbAt(int x, int y) const {
  // Coordinates outside the picture give 0 (black) instead of reading past the buffer.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* px = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

MapPicture drawMapPicture(const levelfiles::MapData& map) {
  MapPicture picture;
  picture.width = picture.height = kMapPictureSide;
  // The buffer is zero-filled first. Each grid cell then paints its own 6 x 6 block, which covers
  // the whole 150 x 150.
  picture.rgba.assign(size_t(kMapPictureSide) * kMapPictureSide * 4, 0);
  Painter paint(picture);
  for (int x = 0; x < kGridSize; ++x)
    for (int y = 0; y < kGridSize; ++y) drawCell(paint, map.at(x, y), x, y);
  return picture;
}

std::string mapPictureFileName(const common::Sha1Digest& mapDigest) { return common::toHex(mapDigest) + kExtension; }

// The order of these appends is the file order: magic, version, map digest, width, height, pixel
// digest, pixels. The ByteWriter and the raw inserts both add to the end of out.
std::vector<uint8_t> encodeMapPicture(const MapPicture& picture, const common::Sha1Digest& mapDigest) {
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  out.reserve(kMapPictureHeaderBytes + picture.rgba.size());
  common::ByteWriter w(out);
  w.writeU32(kMapPictureVersion);
  out.insert(out.end(), mapDigest.begin(), mapDigest.end());
  w.writeU16(uint16_t(picture.width));
  w.writeU16(uint16_t(picture.height));
  const common::Sha1Digest pixels = common::sha1(picture.rgba.data(), picture.rgba.size());
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.insert(out.end(), picture.rgba.begin(), picture.rgba.end());
  return out;
}

std::optional<MapPicture> decodeMapPicture(std::span<const uint8_t> bytes, const common::Sha1Digest& mapDigest) {
  // The exact size test rejects truncated or padded files before any field is read. Each later
  // check returns nothing at the first mismatch.
  if (bytes.size() != kMapPictureFileBytes) return std::nullopt;
  common::ByteReader r(bytes);
  char magic[8] = {};
  common::Sha1Digest forMap{}, pixelDigest{};
  if (!r.readBytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return std::nullopt;
  if (r.readU32() != kMapPictureVersion) return std::nullopt;
  if (!r.readBytes(forMap.data(), forMap.size()) || forMap != mapDigest) return std::nullopt;
  const auto width = r.readU16();
  const auto height = r.readU16();
  if (width != kMapPictureSide || height != kMapPictureSide) return std::nullopt;
  if (!r.readBytes(pixelDigest.data(), pixelDigest.size())) return std::nullopt;
  const auto pixels = r.readSpan(size_t(kMapPictureSide) * kMapPictureSide * 4);
  // The pixel digest catches damaged pixel bytes in a file whose size is still right.
  if (!pixels || common::sha1(pixels->data(), pixels->size()) != pixelDigest) return std::nullopt;
  MapPicture picture;
  picture.width = picture.height = kMapPictureSide;
  picture.rgba.assign(pixels->begin(), pixels->end());
  return picture;
}

MapPictureLookup lookUpMapPicture(const std::filesystem::path& mapFile, const std::filesystem::path& cacheFolder) {
  MapPictureLookup out;
  // Reads at most kMaxMapFileBytes. An unreadable map file returns the empty lookup, with no cache
  // name.
  const auto bytes = common::readWholeFile(mapFile, levelfiles::kMaxMapFileBytes);
  if (!bytes) return out;
  const common::Sha1Digest digest = common::sha1(bytes->data(), bytes->size());
  out.cacheName = mapPictureFileName(digest);
  const std::filesystem::path cached = cacheFolder / out.cacheName;
  // Read one byte past the size a sound file has, so a longer one is seen as damaged.
  if (const auto stored = common::readWholeFile(cached, kMapPictureFileBytes + 1)) {
    // A stale or damaged cache file falls through to drawing, and the new file then replaces it.
    if ((out.picture = decodeMapPicture(*stored, digest))) {
      out.fromCache = true;
      return out;
    }
  }
  levelfiles::MapData map;
  // Bytes that do not load as a map clear cacheName, so the caller gets no cache entry for them.
  if (!levelfiles::loadLevelMapFromMemory(*bytes, map)) {
    out.cacheName.clear();
    return out;
  }
  out.picture = drawMapPicture(map);
  std::error_code ec;
  // A failure to create the folder is ignored here; it then shows as written being false.
  std::filesystem::create_directories(cacheFolder, ec);
  out.written = common::writeFileAtomically(cached, encodeMapPicture(*out.picture, digest));
  return out;
}

std::optional<std::string> mapPictureNameOf(const std::filesystem::path& mapFile) {
  const auto bytes = common::readWholeFile(mapFile, levelfiles::kMaxMapFileBytes);
  if (!bytes) return std::nullopt;
  return mapPictureFileName(common::sha1(bytes->data(), bytes->size()));
}

size_t pruneMapPictures(const std::filesystem::path& cacheFolder, const std::set<std::string>& keep) {
  size_t removed = 0;
  std::error_code ec;
  // A missing or unreadable folder removes nothing.
  std::filesystem::directory_iterator it(cacheFolder, ec);
  if (ec) return 0;
  // Paths are collected first and removed after the loop, so the directory does not change while
  // it is being iterated.
  std::vector<std::filesystem::path> doomed;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An iteration error stops the scan, but the files found so far are still removed.
    if (ec) break;
    const std::string name = it->path().filename().string();
    const std::string temporary = temporaryOf(name);
    // Temporaries go whatever keep holds; for them only the form of the cache name is checked.
    if ((isCacheName(name) && !keep.count(name)) || (!temporary.empty() && isCacheName(temporary)))
      doomed.push_back(it->path());
  }
  for (const auto& path : doomed) {
    std::error_code rm;
    if (std::filesystem::remove(path, rm)) ++removed;
  }
  return removed;
}

}  // namespace shell
