#pragma once
// The web host's published maps as the game sees them: the list reply of /api/maps read
// with fixed bounds, the addresses of a list page and of a map's file, and a downloaded
// map put into the player's levels folder without ever replacing a file there.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace online {

// A reply longer than this, with more rows, or with a longer string is refused whole.
inline constexpr size_t kMaxMapListReplyBytes = 256 * 1024;
inline constexpr size_t kMaxMapListRows = 100;
inline constexpr size_t kMaxMapListFieldBytes = 4096;
// No published map file is longer (the host refuses longer ones).
inline constexpr int64_t kMaxPublishedMapFileBytes = 1 << 20;

struct PublishedMap {
  int64_t id = 0;
  std::string title, author, hint;
  std::string digest;  // SHA-1 of the file, 40 lower-case hex digits
  int64_t bytes = 0;   // the file's length, 1 .. kMaxPublishedMapFileBytes
  int64_t plays = 0;
  std::optional<int64_t> bestScore;
};

enum class MapOrder { Newest, Plays };

// Reads a list reply: {"page":..,"pages":N,...,"maps":[{"id":..,"title":..,...},...]}.
// Keys it does not know are skipped, whatever their value. A row with a missing or bad
// field (an id below 1, a digest that is not 40 lower hex digits, a size outside
// 1..kMaxPublishedMapFileBytes, a title, author or hint the published-text rule refuses)
// or an id seen before is dropped; the others are kept in order. False, with error, when
// the reply itself is damaged or over a bound; maps and pages are then left empty and 0.
bool parseMapList(std::string_view reply, std::vector<PublishedMap>& maps, int& pages, std::string& error);

std::string mapListUrl(std::string_view webHost, MapOrder order, int page);
std::string mapFileUrl(std::string_view webHost, const PublishedMap& map);

// The file name a downloaded map gets before any "_2": the title's ASCII letters,
// digits, '-' and '_' (at most 40 of them), else "map<id>"; then ".lvx".
std::string downloadedMapName(const PublishedMap& map);

struct SavedMap {
  bool ok = false;
  std::filesystem::path path;  // where the map's bytes now are
  bool reused = false;         // a file with the same digest was there already: nothing written
  std::string error;
};

// Puts a downloaded map's bytes into levelsFolder (made when missing). A .lvx file there or
// in alsoSeen (the shipped maps' folder, which the player's folder shadows) holding the
// same digest is reused. Otherwise the name is downloadedMapName(), or "<name>_2.lvx",
// "_3"... when a name is taken by other bytes in either folder; a file is never replaced
// (common::writeFileNoReplace).
SavedMap saveDownloadedMap(const std::filesystem::path& levelsFolder, const PublishedMap& map,
                           std::span<const uint8_t> bytes, const std::vector<std::filesystem::path>& alsoSeen = {});

// The SHA-1 digests (hex) of the .lvx files of the folders (each at most
// kMaxPublishedMapFileBytes; longer ones cannot be published maps).
std::vector<std::string> mapDigestsIn(const std::vector<std::filesystem::path>& folders);

// The player's note of the published maps downloaded in any session (a digest a line), so
// that a run on one can go to its records later without the host's list at hand.
inline constexpr const char* kPublishedMapsFile = "published_maps.txt";
inline constexpr size_t kMaxPublishedMapsFileBytes = 1 << 20;
// The digests of the note; lines that are not one are skipped. Empty when there is none,
// or it is over the bound.
std::vector<std::string> readPublishedDigests(const std::filesystem::path& file);
// Adds digest to the note (written whole and atomically) unless it holds it; false when
// it could not be read within its bound or written.
bool rememberPublishedDigest(const std::filesystem::path& file, const std::string& digest);

}  // namespace online
