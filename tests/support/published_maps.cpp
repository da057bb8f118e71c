/*
 * Builds the published test map in memory and the proofs that go with it. publishedMapText writes
 * a text map, and mapFileFromText parses it, compresses it and attaches the title and author.
 * recordProof plays a map file and keeps the replay. publishedUpload builds the map and its proof
 * once and shares them, and winningClicksText replays that same map. The losing proof and the
 * proof on other bytes reuse the same text with a changed control or title.
 */
#include "published_maps.h"

#include "editor/map_io.h"
#include "editor/text_map.h"
#include "levelfiles/map_file.h"

namespace test_support {

// The grid is 25 columns by 25 rows: twelve rows of wall, one row holding B, 4 and R, ten corridor
// rows with a single open column, and two closing rows of J.
std::string publishedMapText(int convictsPerCar, int speedMs) {
  std::string text = "; Two cars and one arrow: turn it for each convict.\nconvicts " +
                     std::to_string(convictsPerCar) + "\nspeed " + std::to_string(speedMs) + "\n";
  const std::string wall(25, '#');
  for (int y = 0; y < 12; ++y) text += wall + "\n";
  text += "#####B......4......R#####\n";
  for (int y = 13; y < 23; ++y) text += "############.############\n";
  text += "########JJJJ.JJJJ########\n";
  text += "########JJJJJJJJJ########\n";
  return text;
}

levelfiles::MapMeta publishedMeta() { return {"Two Cars", "", "Test Designer"}; }

// Returns an empty vector when the text does not parse or deflate returns nonzero; otherwise it
// returns the content compressed at level 9 with meta attached.
std::vector<uint8_t> mapFileFromText(std::string_view text, const levelfiles::MapMeta& meta) {
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::parseTextMap(text, grid, settings, error)) return {};
  std::vector<uint8_t> packed;
  if (levelfiles::deflateMemory(editor::mapContent(grid, settings), packed, 9) != 0) return {};
  return levelfiles::withMapMeta(packed, meta);
}

std::vector<uint8_t> publishedMapFile(const levelfiles::MapMeta& meta) {
  return mapFileFromText(publishedMapText(), meta);
}

// The control carries the exact file bytes and its title, or an empty title when the file has no
// meta, so the replay belongs to these bytes. A file that will not load gives an empty proof.
std::vector<uint8_t> recordProof(std::span<const uint8_t> mapFile, int difficulty, editor::TrialControl control) {
  levelfiles::MapData loaded;
  if (!levelfiles::loadLevelMapFromMemory(mapFile, loaded)) return {};
  control.replayMapFile.assign(mapFile.begin(), mapFile.end());
  control.replayName = levelfiles::readMapMeta(mapFile).value_or(levelfiles::MapMeta{}).title;
  return editor::tryMap(loaded, difficulty, control).replay;
}

// The upload is built on the first call only, through a static local, and every later call returns
// the same object.
const editor::PublishUpload& publishedUpload() {
  static const editor::PublishUpload upload = [] {
    editor::PublishUpload u;
    u.map = publishedMapFile();
    u.proof = recordProof(u.map);
    return u;
  }();
  return upload;
}

std::string winningClicksText() {
  levelfiles::MapData loaded;
  if (!levelfiles::loadLevelMapFromMemory(publishedUpload().map, loaded)) return {};
  return editor::tryMap(loaded, 3).clicks;
}

// The same map is played with playerClicks turned off, at difficulty 3.
std::vector<uint8_t> losingProof() {
  editor::TrialControl control;
  control.playerClicks = false;
  return recordProof(publishedMapFile(), 3, control);
}

// The content is unchanged but the title differs, so the file bytes differ from publishedMapFile's
// and the proof is recorded on those other bytes.
std::vector<uint8_t> proofOnOtherBytes() {
  levelfiles::MapMeta other = publishedMeta();
  other.title = "Two Other Cars";
  return recordProof(publishedMapFile(other));
}

}  // namespace test_support
