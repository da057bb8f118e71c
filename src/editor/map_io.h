#pragma once
// Map files as the editor writes and reads them: one zlib stream at level 9 holding
// the header, the 625 cells and the wall quads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_grid.h"
#include "levelfiles/map_format.h"
#include "levelfiles/map_meta.h"

namespace editor {

// The map a save writes for this grid and these settings: header, cells and the wall
// quads built from the wall cells.
levelfiles::MapData mapData(const EditorGrid& grid, const MapSettings& settings);
// Its uncompressed content, in the map file's layout.
std::vector<uint8_t> mapContent(const EditorGrid& grid, const MapSettings& settings);

// Takes header and cells from uncompressed content into grid and settings, as a load
// does: missing records leave their cells (and a missing header value its list) as
// they were; the wall quads are not read; the jail block is put back at the end.
void applyMapContent(const uint8_t* data, size_t size, EditorGrid& grid, MapSettings& settings);

// Writes the map to `path`. The data is compressed in memory, written to a temporary
// file beside the target, flushed and renamed over it, so a failure at any point leaves
// the previous file untouched. Returns false with a message in `error` on failure.
bool saveMap(const std::string& path, const EditorGrid& grid, const MapSettings& settings,
             std::string* error = nullptr);

// The same with the map's title, hint and author in the block after the zlib stream
// (none when meta is empty), where a reader of the map alone never looks.
bool saveMap(const std::string& path, const EditorGrid& grid, const MapSettings& settings,
             const levelfiles::MapMeta& meta, std::string* error = nullptr);

// Replaces grid and settings by the map in `path`. A file that cannot be read or is not
// one complete zlib stream changes nothing and returns false with a message.
bool loadMap(const std::string& path, EditorGrid& grid, MapSettings& settings,
             std::string* error = nullptr);
// The same, also reading the map's metadata into *meta (empty when the file has none
// or a damaged block: the map itself still loads).
bool loadMap(const std::string& path, EditorGrid& grid, MapSettings& settings, levelfiles::MapMeta* meta,
             std::string* error = nullptr);

// zlib file-to-file helpers in 16,384-byte pieces. 0 ok, -1 a file cannot be opened or
// read or written, otherwise zlib's code (-3 for data that is not one complete stream).
// The destination is replaced only on success.
int deflateFile(const std::string& source, const std::string& destination, int level);
int inflateFile(const std::string& source, const std::string& destination);

// Writes `data` to `path` through a temporary file in the same folder: write, flush,
// sync, rename. Returns false with a message on any failure; the target is untouched then.
bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& data,
                        std::string* error = nullptr);

}  // namespace editor
