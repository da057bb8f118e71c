#pragma once
// A map's title, hint and author, kept in a small block after the map's zlib
// stream. Map readers inflate one stream and stop at its end, so they never see
// it; the layout is in docs/map-metadata.md.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace levelfiles {

struct MapMeta {
  std::string title, hint, author;
  bool empty() const { return title.empty() && hint.empty() && author.empty(); }
  bool operator==(const MapMeta&) const = default;
};

inline constexpr char kMapMetaMagic[4] = {'K', 'V', 'M', 'D'};
inline constexpr uint8_t kMapMetaVersion = 1;
inline constexpr size_t kMapMetaFieldMax = 4096;     // bytes of one field
inline constexpr size_t kMapMetaBlockMax = 65536;    // bytes of the whole block

// Field tags; a reader skips tags it does not know.
inline constexpr uint8_t kMetaTitle = 1;
inline constexpr uint8_t kMetaHint = 2;
inline constexpr uint8_t kMetaAuthor = 3;

// Where the zlib stream at the start of fileBytes ends (bytes it takes); nothing
// when the bytes do not start with a complete stream within the map bounds.
std::optional<size_t> zlibStreamLength(std::span<const uint8_t> fileBytes);

// The block after the zlib stream of a map file's bytes; nothing when absent, foreign or damaged.
std::optional<MapMeta> readMapMeta(std::span<const uint8_t> fileBytes);

// A map file's bytes: the zlib stream of zlibMapBytes (any old block dropped) then
// meta's block (nothing added when meta is empty). Fields longer than 4 KiB are cut
// at a character boundary; bytes that are not UTF-8 are replaced by '?'.
std::vector<uint8_t> withMapMeta(std::span<const uint8_t> zlibMapBytes, const MapMeta& meta);

// The block alone (empty when meta is empty).
std::vector<uint8_t> encodeMapMetaBlock(const MapMeta& meta);

// Reads a map file's metadata (bounded read); nothing on any failure.
std::optional<MapMeta> readMapMetaFile(const std::filesystem::path& path);

}  // namespace levelfiles
