/*
 * Describes the editor's brushes: the groups and the codes they hold, each brush's name,
 * description, tooltip and key, and how a key steps through a group. Arrow words come from
 * arrowTurnOrder, which turns a copy of the brush's cell with levelfiles::turnArrow and records
 * headings until one repeats. brushKey depends on groupOf, and brushTooltip joins the description
 * with that key.
 */
#include "editor/brush_palette.h"

#include <algorithm>

#include "editor/brushes.h"
#include "levelfiles/arrows.h"

namespace editor {
namespace {

const char* const kColours[] = {"Blue", "Black", "Green", "Red", "Yellow"};

std::vector<const char*> arrowDirections(uint8_t code) {
  std::vector<const char*> out;
  for (int h : arrowTurnOrder(code)) out.push_back(headingName(h));
  return out;
}

std::string joined(const std::vector<const char*>& words, const char* last) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // Separates words with ", " and the last pair with `last`: {"down", "left", "up"} with ", "
    // gives "down, left, up".
    if (i > 0) out += i + 1 == words.size() ? last : ", ";
    out += words[i];
  }
  return out;
}

}  // namespace

std::vector<int> arrowTurnOrder(uint8_t code) {
  const levelfiles::MapCell stored = cellForCode(code);
  const std::vector<int> reachable = levelfiles::playHeadings(stored);
  // The jail and a cell with no reachable heading give an empty order, which the name and
  // description read as no arrow.
  if (reachable.empty() || code == kJailCode) return {};
  std::vector<int> order{reachable.front()};
  levelfiles::MapCell cell = stored;
  cell.heading = static_cast<uint8_t>(order.front());
  // Bounded by the number of reachable headings, so a turn that never comes back to a recorded
  // heading still ends.
  for (size_t i = 0; i < reachable.size(); ++i) {
    levelfiles::turnArrow(cell, true);
    // An arrow whose turn leaves its heading unchanged stops after one heading and counts as a
    // fixed arrow.
    if (cell.heading == order.front() ||
        std::find(order.begin(), order.end(), int(cell.heading)) != order.end())
      break;
    order.push_back(cell.heading);
  }
  return order;
}

const char* headingName(int heading) {
  static const char* const kNames[] = {"down", "left", "up", "right"};
  return heading >= 0 && heading < 4 ? kNames[heading] : "?";
}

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
  // A code found in no group counts as floor and wall, so brushKey gives it "Space".
  return BrushGroup::FloorAndWall;
}

std::string brushName(uint8_t code) {
  if (code == kWallCode) return "Wall";
  // Car codes run from kFirstCarCode for five codes: kFirstCarCode + 2 is the "Green car".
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
  // For headings down, left, up this reads "starts pointing down; left clicks turn it to left, up,
  // then down again".
  std::vector<const char*> after(dirs.begin() + 1, dirs.end());
  return std::string("Arrow: starts pointing ") + dirs[0] + "; left clicks turn it to " + joined(after, ", ") + ", then " +
         dirs[0] + " again";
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
  // Only the arrow keys cycle, so only their tooltips mention pressing again.
  const bool cycles = key == "A" || key == "F";
  return brushDescription(code) + " (key " + key + (cycles ? ", again for the next" : "") + ")";
}

// Returns the brush a key picks, or -1 for a key that picks none.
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
    // Wraps at both ends: in the ten turning arrows, back from the first gives the tenth and
    // forward from the tenth gives the first.
    return g.codes[backwards ? (i + n - 1) % n : (i + 1) % n];
  }
  return -1;
}

}  // namespace editor
