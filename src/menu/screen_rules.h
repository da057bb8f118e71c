#pragma once
// The small rules of the menu screens that need no drawing: the resolution
// list, the camera choice, where score lines go, the difficulty boxes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "menu/widgets.h"

namespace menu {

struct ModeInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

// The sizes the options screen offers, as "%d x %d": every mode of at least 16 bits and
// 640 x 480, and the current size (when both its sides are above 0) whatever the display
// offers, so the list always holds the size the game runs at; each size once, the
// narrowest first (then the lowest).
std::vector<std::string> resolutionTexts(const std::vector<ModeInfo>& modes, int currentWidth, int currentHeight);
// Reads "%d x %d" back; nothing when the text does not hold two positive numbers.
std::optional<std::pair<int, int>> parseResolution(const std::string& text);

// cameraSetting 30, 20, 10, 1 <-> list rows 0..3; other values have no row.
std::optional<int16_t> cameraRowOf(int16_t cameraSetting);
std::optional<int16_t> cameraSettingOf(int row);
// What the camera of list row 0..3 shows, as the list names it: the orbit from far off at
// a low angle, from halfway, from near and steeply, and straight down from above.
inline constexpr const char* kCameraNames[] = {"far", "middle", "near", "overhead"};

// x of a highscore line "%d - %s": 264 - 20 x (digits - 1), so the dashes line up.
int highscoreLineX(int32_t score);
// x that centres the score printed at scale 3 with the number font.
int centredScoreX(int32_t score);

// A rectangle of the virtual screen.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool overlaps(const ScreenBox& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// The top ten's layout, below the backdrop's logo: a heading, then ten rows of rank,
// name and score printed with the number font at kTopTenScale.
inline constexpr float kTopTenScale = 1.5f;
inline constexpr int kTopTenNameChars = 20;
ScreenBox topTenHeadingBox();
// Row 0..9 from the rank's left edge to the score's right edge.
ScreenBox topTenRowBox(int row);
// x of the rank's text (right-aligned at the rank column), the name, and the score's text
// (right-aligned at the row's end) for texts of these lengths.
int topTenRankX(int row, size_t rankLength);
int topTenNameX();
int topTenScoreX(size_t scoreLength);

// Radio behaviour of the difficulty boxes after a click: the first box hit becomes
// the only ticked one and gives the difficulty (1..3). Returns the new difficulty.
uint8_t chooseDifficulty(CheckBox (&boxes)[3], uint8_t difficulty, const WidgetContext& ctx);
// New Game: 1 + index of the first ticked box, the old value when none is ticked.
uint8_t difficultyFromBoxes(const CheckBox (&boxes)[3], uint8_t difficulty);

}  // namespace menu
