// The campaign and the sample maps: text maps compiled with the editor's own map
// writer (so the bytes are what the editor saves), checked, and the campaign packed
// as "level1", "level2", ... in file-name order.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bundle.h"
#include "editor/map_check.h"
#include "editor/map_io.h"
#include "editor/text_map.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"

namespace fs = std::filesystem;

namespace content {

namespace {

std::vector<fs::path> textMaps(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<uint8_t> compileTextMap(const std::string& text, const std::string& name) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::parseTextMap(text, grid, settings, error)) throw std::runtime_error(name + ": " + error);
  const std::vector<uint8_t> raw = editor::mapContent(grid, settings);
  levelfiles::MapData map;
  // The check sees the map as the game stores it, before the load turn of the arrows.
  const std::vector<uint8_t> fixed(raw.begin(), raw.begin() + levelfiles::kFixedMapBytes);
  std::memcpy(&map.convictsPerCar, fixed.data(), 4);
  std::memcpy(&map.escapeSpeedMs, fixed.data() + 4, 4);
  std::memcpy(map.cells.data(), fixed.data() + 8, levelfiles::kCellCount * levelfiles::kCellBytes);
  const std::vector<editor::MapProblem> problems = editor::checkMap(map);
  if (!problems.empty()) {
    std::string all = name + ":";
    for (const auto& p : problems) all += "\n  " + editor::describeProblem(p);
    throw std::runtime_error(all);
  }
  std::vector<uint8_t> packed;
  if (levelfiles::deflateMemory(raw, packed, 9) != 0) throw std::runtime_error(name + ": cannot compress the map");
  return packed;
}

void makeLevels(Bundle& out, const std::string& levelsDir) {
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::vector<fs::path> campaign = textMaps(fs::path(levelsDir) / "campaign");
  if (campaign.empty()) throw std::runtime_error("no campaign maps in " + levelsDir + "/campaign");
  std::vector<levelfiles::PackInput> entries;
  int n = 0;
  for (const fs::path& p : campaign) {
    entries.push_back({p.stem().string(), "level" + std::to_string(++n), compileTextMap(read(p), p.filename().string())});
  }
  auto pack = levelfiles::encodePack(entries);
  if (!pack) throw std::runtime_error("the campaign does not fit in an archive");
  out.add("levels/levels.lev", std::move(*pack));
  for (const fs::path& p : textMaps(fs::path(levelsDir) / "custom"))
    out.add("levels/" + p.stem().string() + ".lvx", compileTextMap(read(p), p.filename().string()));
}

}  // namespace content
