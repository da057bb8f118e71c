#include "editor/brush_palette.h"

#include <algorithm>

#include "editor/brushes.h"

namespace editor {
namespace {

const char* const kColours[] = {"Blue", "Black", "Green", "Red", "Yellow"};

// The directions of the arrow codes 1..10 and 17..20 in the order their labels name them.
std::vector<const char*> arrowDirections(uint8_t code) {
  switch (code) {
    case 1: return {"left", "up", "right"};
    case 2: return {"up", "right", "down"};
    case 3: return {"right", "down", "left"};
    case 4: return {"down", "left", "up"};
    case 5: return {"left", "right"};
    case 6: return {"up", "down"};
    case 7: return {"down", "left"};
    case 8: return {"left", "up"};
    case 9: return {"right", "down"};
    case 10: return {"up", "right"};
    case 17: return {"up"};
    case 18: return {"right"};
    case 19: return {"down"};
    case 20: return {"left"};
    default: return {};
  }
}

std::string joined(const std::vector<const char*>& words, const char* last) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? last : ", ";
    out += words[i];
  }
  return out;
}

}  // namespace

const std::vector<BrushGroupInfo>& brushGroups() {
  static const std::vector<BrushGroupInfo> groups = {
      {BrushGroup::FloorAndWall, "Floor and wall", {kNothingCode, kWallCode}},
      {BrushGroup::Cars, "Cars", {12, 13, 14, 15, 16}},
      {BrushGroup::TurningArrows, "Turning arrows", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {BrushGroup::FixedArrows, "Fixed arrows", {17, 18, 19, 20}},
  };
  return groups;
}

BrushGroup groupOf(uint8_t code) {
  for (const BrushGroupInfo& g : brushGroups())
    if (std::find(g.codes.begin(), g.codes.end(), code) != g.codes.end()) return g.group;
  return BrushGroup::FloorAndWall;
}

std::string brushName(uint8_t code) {
  if (code == kWallCode) return "Wall";
  if (code >= kFirstCarCode && code < kFirstCarCode + 5) return std::string(kColours[code - kFirstCarCode]) + " car";
  if (code == kJailCode) return "Jail";
  const auto dirs = arrowDirections(code);
  if (dirs.empty()) return "Floor";
  return (dirs.size() == 1 ? "Fixed arrow: " : "Arrow: ") + joined(dirs, ", ");
}

std::string brushDescription(uint8_t code) {
  if (code == kWallCode) return "Wall: closed, nobody walks here";
  if (code >= kFirstCarCode && code < kFirstCarCode + 5)
    return std::string(kColours[code - kFirstCarCode]) + " car: convicts of its colour escape here; put it at the end of a lane";
  if (code == kJailCode) return "Jail";
  const auto dirs = arrowDirections(code);
  if (dirs.empty()) return "Floor: open ground with nothing on it";
  if (dirs.size() == 1) return std::string("Fixed arrow: always sends convicts ") + dirs[0] + "; a click does not turn it";
  return "Arrow: turns between " + joined(dirs, " and ");
}

const char* brushKey(uint8_t code) {
  static const char* const kCarKeys[] = {"1", "2", "3", "4", "5"};
  switch (groupOf(code)) {
    case BrushGroup::FloorAndWall: return code == kWallCode ? "W" : "Space";
    case BrushGroup::Cars: return kCarKeys[code - kFirstCarCode];
    case BrushGroup::TurningArrows: return "A";
    case BrushGroup::FixedArrows: return "F";
  }
  return "";
}

std::string brushTooltip(uint8_t code) {
  const std::string key = brushKey(code);
  const bool cycles = key == "A" || key == "F";
  return brushDescription(code) + " (key " + key + (cycles ? ", again for the next" : "") + ")";
}

int brushForKey(char key, uint8_t current, bool backwards) {
  if (key == ' ') return kNothingCode;
  if (key == 'W') return kWallCode;
  if (key >= '1' && key <= '5') return kFirstCarCode + (key - '1');
  const BrushGroup group = key == 'A' ? BrushGroup::TurningArrows : key == 'F' ? BrushGroup::FixedArrows : BrushGroup::FloorAndWall;
  if (group == BrushGroup::FloorAndWall) return -1;
  for (const BrushGroupInfo& g : brushGroups()) {
    if (g.group != group) continue;
    const auto at = std::find(g.codes.begin(), g.codes.end(), current);
    // From another group the key picks the group's first brush (its last going back).
    if (at == g.codes.end()) return backwards ? g.codes.back() : g.codes.front();
    const size_t n = g.codes.size(), i = size_t(at - g.codes.begin());
    return g.codes[backwards ? (i + n - 1) % n : (i + 1) % n];
  }
  return -1;
}

}  // namespace editor
