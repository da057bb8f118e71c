#pragma once
// A map's small top-down picture for the custom list, drawn from its cells the same way
// round as the editor shows them (x to the right, y downward, the jail at the bottom),
// and the cache of those pictures in the player's folder, keyed by the SHA-1 of the map
// file's bytes (so a changed map gets a new picture whatever its file time says).
//
// Cache file "map_pictures/<40 hex digits>.kvp", little-endian:
//   8 bytes "KVMAPPIC", u32 version (1), 20 bytes SHA-1 of the map file's bytes,
//   u16 width, u16 height (150 x 150 for version 1), 20 bytes SHA-1 of the pixels,
//   width x height RGBA pixels, top row first.
// A file of another size, magic, version, map digest or pixel digest is not used; the
// picture is drawn again and the file replaced (written atomically).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "levelfiles/map_format.h"

namespace shell {

inline constexpr int kPictureCellPixels = 6;
inline constexpr int kMapPictureSide = levelfiles::kGridSize * kPictureCellPixels;  // 150
inline constexpr const char* kMapPictureFolder = "map_pictures";
inline constexpr uint32_t kMapPictureVersion = 1;  // a new drawing gets a new version, so old files are drawn again
inline constexpr size_t kMapPictureHeaderBytes = 8 + 4 + 20 + 4 + 20;
inline constexpr size_t kMapPictureFileBytes =
    kMapPictureHeaderBytes + size_t(kMapPictureSide) * kMapPictureSide * 4;

// RGBA pixels, top row first.
struct MapPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // The colour of pixel (x, y) as 0xRRGGBB.
  uint32_t rgbAt(int x, int y) const;
};

// The cell colours the picture uses (0xRRGGBB), for the tests and the docs.
inline constexpr uint32_t kPictureFloor = 0x262626;
inline constexpr uint32_t kPictureWall = 0x9a876c;
inline constexpr uint32_t kPictureWallJoint = 0x766651;
inline constexpr uint32_t kPictureJail = 0xa0a0a0;
inline constexpr uint32_t kPictureJailMark = 0xd21414;
inline constexpr uint32_t kPictureCarRim = 0x969696;
inline constexpr uint32_t kPictureCarBody[5] = {0x1e50d2, 0x161616, 0x1e962d, 0xcd1e1e, 0xebd21e};
inline constexpr uint32_t kPictureTurningArrow = 0x2e9e3e;
inline constexpr uint32_t kPictureFixedArrow = 0x96be3c;
inline constexpr uint32_t kPictureArrowMark = 0x000000;

// Each cell as a 6 x 6 block: walls brown, floor dark, the jail block grey with a red
// cross, cars their colour inside a grey rim, arrows green (fixed ones lime) with a black
// prong from the middle towards every way the arrow can point.
MapPicture drawMapPicture(const levelfiles::MapData& map);

// The cache file's name for a map file's digest: "<40 hex digits>.kvp".
std::string mapPictureFileName(const common::Sha1Digest& mapDigest);
std::vector<uint8_t> encodeMapPicture(const MapPicture& picture, const common::Sha1Digest& mapDigest);
// The picture of a cache file's bytes, when they are whole and were made for mapDigest.
std::optional<MapPicture> decodeMapPicture(std::span<const uint8_t> bytes, const common::Sha1Digest& mapDigest);

struct MapPictureLookup {
  std::optional<MapPicture> picture;  // nothing when the map file cannot be read as a map
  std::string cacheName;              // the cache file's name ("" when the map was not read)
  bool fromCache = false;
  bool written = false;               // a new cache file was written
};
// The picture of a map file: from the cache folder when a sound file for the map's bytes
// is there, else drawn and stored there (the folder is made when missing).
MapPictureLookup lookUpMapPicture(const std::filesystem::path& mapFile, const std::filesystem::path& cacheFolder);

// The cache file's name for a map file (its bytes' digest), nothing when it cannot be read.
std::optional<std::string> mapPictureNameOf(const std::filesystem::path& mapFile);

// Removes the cache files (and left-over temporaries of cache writes) whose names keep
// does not hold; other files are left alone. Returns how many went.
size_t pruneMapPictures(const std::filesystem::path& cacheFolder, const std::set<std::string>& keep);

}  // namespace shell
