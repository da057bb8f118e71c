/*
 * Converts between the editor's grid and settings and compressed map files. Saving builds a
 * MapData from the brush codes, with wall quads from the wall mesh, then serializes and deflates
 * it at level 9. It appends metadata when there is any and replaces the file atomically. Loading
 * reads the file with a size bound, inflates only the header-and-cells prefix, and decodes it back
 * into codes.
 */
#include "editor/map_io.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"
#include "common/safe_file.h"
#include "editor/brushes.h"
#include "editor/wall_mesh.h"
#include "levelfiles/map_file.h"

namespace editor {
namespace {

using levelfiles::kCellBytes;
using levelfiles::kCellCount;
using levelfiles::kFixedMapBytes;
using levelfiles::MapCell;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

levelfiles::MapData mapData(const EditorGrid& grid, const MapSettings& settings) {
  levelfiles::MapData map;
  map.convictsPerCar = settings.convictsPerCar();
  map.escapeSpeedMs = settings.escapeSpeedMs();
  for (size_t i = 0; i < map.cells.size(); ++i) {
    map.cells[i] = cellForCode(grid.codes[i]);
    map.cells[i].reserved = 0;
  }
  map.walls = buildWallMesh(grid).quads;
  return map;
}

std::vector<uint8_t> mapContent(const EditorGrid& grid, const MapSettings& settings) {
  return levelfiles::serializeMapData(mapData(grid, settings));
}

void applyMapContent(const uint8_t* data, size_t size, EditorGrid& grid, MapSettings& settings) {
  common::ByteReader header({data, size});
  if (const auto convicts = header.readI32()) settings.convictsIndex = MapSettings::convictsIndexFor(*convicts);
  if (const auto speed = header.readI32()) settings.speedIndex = MapSettings::speedIndexFor(*speed);
  // One record buffer for all cells: its flag bytes are cleared before each read, so a
  // record cut short by the end of the data decodes only from what is there.
  uint8_t record[kCellBytes] = {};
  size_t offset = levelfiles::kHeaderBytes;
  for (int i = 0; i < kCellCount; ++i) {
    std::memset(record, 0, 4);
    // Past the end of the data a record keeps its flags cleared, so codeForCell returns the cell's
    // current code and the cell stays.
    if (offset < size) {
      const size_t n = std::min<size_t>(kCellBytes, size - offset);
      std::memcpy(record, data + offset, n);
    }
    offset += kCellBytes;
    MapCell cell;
    // Only the first six bytes of each record are decoded. Records follow the header at a
    // kCellBytes stride.
    cell.floor = record[0];
    cell.wall = record[1];
    cell.arrow = record[2];
    cell.car = record[3];
    cell.colour = record[4];
    cell.arrowKind = record[5];
    grid.codes[i] = codeForCell(cell, grid.codes[i]);
  }
  // Jail cells store as plain floor and read back as Nothing, so the block is rewritten after
  // every load.
  restoreJailBlock(grid);
}

bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  if (common::writeFileAtomically(path, data)) return true;
  setError(error, errnoText("cannot write", path));
  return false;
}

bool saveMap(const std::string& path, const EditorGrid& grid, const MapSettings& settings,
             std::string* error) {
  return saveMap(path, grid, settings, levelfiles::MapMeta{}, error);
}

bool saveMap(const std::string& path, const EditorGrid& grid, const MapSettings& settings,
             const levelfiles::MapMeta& meta, std::string* error) {
  std::vector<uint8_t> packed;
  // The whole map, quads included, is serialized and compressed in memory before anything is
  // written.
  if (levelfiles::deflateMemory(mapContent(grid, settings), packed, 9) != Z_OK) {
    setError(error, "cannot compress the map");
    return false;
  }
  // The overload without meta passes an empty one, so its files hold only the zlib stream.
  if (!meta.empty()) packed = levelfiles::withMapMeta(packed, meta);
  return writeFileReplacing(path, packed, error);
}

bool loadMap(const std::string& path, EditorGrid& grid, MapSettings& settings, std::string* error) {
  return loadMap(path, grid, settings, nullptr, error);
}

bool loadMap(const std::string& path, EditorGrid& grid, MapSettings& settings, levelfiles::MapMeta* meta,
             std::string* error) {
  // Cleared first so that a failed read that leaves errno at 0 is reported as an oversized file
  // rather than with a stale error text.
  errno = 0;
  const auto bytes = common::readWholeFile(path, levelfiles::kMaxMapFileBytes);
  if (!bytes) {
    setError(error, errno != 0 ? errnoText("cannot read", path) : "\"" + path + "\" is too large for a map file");
    return false;
  }
  // Only header and cells are used; the quads are rebuilt on every save.
  std::vector<uint8_t> content;
  // Inflates at most kFixedMapBytes, the header and cells. Grid and settings are untouched until
  // this succeeds.
  if (levelfiles::inflatePrefix(*bytes, content, kFixedMapBytes) != levelfiles::kInflateOk) {
    setError(error, "\"" + path + "\" is not a map file");
    return false;
  }
  applyMapContent(content.data(), content.size(), grid, settings);
  // Metadata is looked up in the raw file bytes, not the inflated content. A missing or unreadable
  // block gives an empty meta.
  if (meta) *meta = levelfiles::readMapMeta(*bytes).value_or(levelfiles::MapMeta{});
  return true;
}

int deflateFile(const std::string& source, const std::string& destination, int level) {
  return levelfiles::deflateFile(source, destination, level);
}

int inflateFile(const std::string& source, const std::string& destination) {
  return levelfiles::inflateFile(source, destination);
}

}  // namespace editor
