// The campaign and the sample maps: text maps compiled with the editor's own map
// writer (so the bytes are what the editor saves), checked, and the campaign packed
// as "level1", "level2", ... in file-name order, each entry's first name holding the
// level's name for the campaign list. Every map carries its "; name:" and "; hint:"
// lines as its metadata block (docs/map-metadata.md).
#include "levels.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bundle.h"
#include "editor/map_io.h"
#include "editor/text_map.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"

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

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of the first comment line that starts with key ("; name:", "; hint:"),
// trimmed; empty when there is none.
std::string labelledComment(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    const size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : v.substr(a, b - a + 1);
  }
  return "";
}

}  // namespace

std::vector<LevelSource> readLevelSources(const fs::path& levelsDir) {
  std::vector<LevelSource> out;
  for (const char* folder : {"campaign", "custom"})
    for (const fs::path& p : textMaps(levelsDir / folder)) {
      LevelSource s;
      s.stem = p.stem().string();
      s.text = readText(p);
      s.title = labelledComment(s.text, "; name:");
      s.hint = labelledComment(s.text, "; hint:");
      s.clicksPath = fs::path(p).replace_extension(".clicks");
      s.campaign = std::strcmp(folder, "campaign") == 0;
      out.push_back(std::move(s));
    }
  return out;
}

CompiledLevel compileLevel(const LevelSource& source) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  const std::string name = source.stem + ".txt";
  if (!editor::parseTextMap(source.text, grid, settings, error)) throw std::runtime_error(name + ": " + error);
  const std::vector<uint8_t> raw = editor::mapContent(grid, settings);
  CompiledLevel out;
  std::memcpy(&out.stored.convictsPerCar, raw.data(), 4);
  std::memcpy(&out.stored.escapeSpeedMs, raw.data() + 4, 4);
  std::memcpy(out.stored.cells.data(), raw.data() + levelfiles::kHeaderBytes,
              levelfiles::kCellCount * levelfiles::kCellBytes);
  out.problems = editor::checkMap(out.stored);
  if (levelfiles::deflateMemory(raw, out.packed, 9) != 0) throw std::runtime_error(name + ": cannot compress the map");
  return out;
}

void makeLevels(Bundle& out, const std::string& levelsDir) {
  std::vector<levelfiles::PackInput> entries;
  for (const LevelSource& source : readLevelSources(levelsDir)) {
    CompiledLevel level = compileLevel(source);
    if (!level.problems.empty()) {
      std::string all = source.stem + ".txt:";
      for (const auto& p : level.problems) all += "\n  " + editor::describeProblem(p);
      throw std::runtime_error(all);
    }
    if (source.title.size() > 255) throw std::runtime_error(source.stem + ".txt: the name is longer than 255 bytes");
    if (source.hint.size() > levelfiles::kMapMetaFieldMax)
      throw std::runtime_error(source.stem + ".txt: the hint is longer than 4096 bytes");
    // Title and hint ride after the map's stream, in the same entry or file.
    level.packed = levelfiles::withMapMeta(level.packed, {source.title, source.hint, ""});
    if (source.campaign)
      entries.push_back({source.title, "level" + std::to_string(entries.size() + 1), std::move(level.packed)});
    else
      out.add("levels/" + source.stem + ".lvx", std::move(level.packed));
  }
  if (entries.empty()) throw std::runtime_error("no campaign maps in " + levelsDir + "/campaign");
  auto pack = levelfiles::encodePack(entries);
  if (!pack) throw std::runtime_error("the campaign does not fit in an archive");
  out.add("levels/levels.lev", std::move(*pack));
}

}  // namespace content
