#pragma once
// The text maps of content/levels: the campaign (campaign/*.txt, played in file-name
// order) and the sample maps (custom/*.txt), each with its stored winning clicks
// (<name>.clicks beside it).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/map_check.h"
#include "levelfiles/map_format.h"

namespace content {

struct LevelSource {
  std::string stem;                 // file name without ".txt"
  std::string title;                // from a "; name: ..." comment line; empty when there is none
  std::string hint;                 // from a "; hint: ..." comment line; empty when there is none
  std::string text;
  std::filesystem::path clicksPath;
  bool campaign = false;
};

// Campaign maps first, then the sample maps, each sorted by file name.
std::vector<LevelSource> readLevelSources(const std::filesystem::path& levelsDir);

struct CompiledLevel {
  levelfiles::MapData stored;              // as the file stores it, before the load turn
  std::vector<uint8_t> packed;             // the map file's bytes, as the editor saves it
  std::vector<editor::MapProblem> problems;
};

// Throws std::runtime_error when the text does not parse.
CompiledLevel compileLevel(const LevelSource& source);

}  // namespace content
