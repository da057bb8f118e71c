#pragma once
// Map files: one zlib stream holding the header, 625 cells and the wall quads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "levelfiles/map_format.h"

namespace levelfiles {

// Results of the inflate helpers (zlib's own codes where zlib has one).
inline constexpr int kInflateOk = 0;
inline constexpr int kInflateIoError = -1;     // a file cannot be opened, read or written
inline constexpr int kInflateBadData = -3;     // not a complete zlib stream, or it wants a dictionary
inline constexpr int kInflateNoMemory = -4;    // zlib ran out of memory
inline constexpr int kInflateTooLarge = -5;    // the output would pass the caller's bound

// Largest inflated map accepted: the fixed part and far more wall quads than a 25 x 25 grid yields.
inline constexpr size_t kMaxInflatedMapBytes = 16u << 20;
// Largest map file read from disk.
inline constexpr size_t kMaxMapFileBytes = 16u << 20;

// Inflates src into dst in 16,384-byte pieces. dst is replaced only when the
// whole stream inflated (written to a temporary next to it, then renamed).
int inflateFile(const std::filesystem::path& src, const std::filesystem::path& dst);

// Deflates src into dst as one zlib stream at the given level, in 16,384-byte pieces.
// 0, kInflateIoError when a file cannot be opened, read or written, else zlib's code;
// dst is replaced only on success.
int deflateFile(const std::filesystem::path& src, const std::filesystem::path& dst, int level);

// Inflates one zlib stream into out (replaced), producing at most maxOut bytes.
int inflateMemory(std::span<const uint8_t> zlibBytes, std::vector<uint8_t>& out, size_t maxOut);

// Inflates one whole zlib stream but keeps only its first `keep` bytes in out.
int inflatePrefix(std::span<const uint8_t> zlibBytes, std::vector<uint8_t>& out, size_t keep);

// Compresses data as one zlib stream at the given level (0..9); 0 or zlib's error code.
int deflateMemory(std::span<const uint8_t> data, std::vector<uint8_t>& out, int level = 9);

// Reads inflated map data into map: the header and cells as far as the data
// goes (fields past its end keep their values), the wall list replaced by the
// complete 92-byte records, then every arrow turned once forward (x outer, y inner).
void parseMapData(std::span<const uint8_t> inflated, MapData& map);
// The same without the load turn: the records exactly as the data holds them.
void parseMapRecords(std::span<const uint8_t> inflated, MapData& map);

// Loads a map file. A file that cannot be read or is not a complete zlib stream
// leaves map unchanged and returns false.
bool loadLevelMap(const std::filesystem::path& path, MapData& map);
bool loadLevelMapFromMemory(std::span<const uint8_t> zlibBytes, MapData& map);

// A map file that loads on its own into the map that zlibBytes gave when it was loaded
// over `previous`: the bytes themselves when they hold the whole fixed part, else a
// complete file holding the fields the short data left from the previous map.
// Nothing when the bytes are not a loadable map.
std::optional<std::vector<uint8_t>> standaloneMapFile(const MapData& previous, std::span<const uint8_t> zlibBytes);

// The inflated bytes of a map as the editor writes them (no load turn applied).
std::vector<uint8_t> serializeMapData(const MapData& map);

}  // namespace levelfiles
