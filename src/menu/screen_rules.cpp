/*
 * Menu helpers that need no drawing and keep no state: they build and read back the resolution
 * strings, map camera settings to list rows both ways, place score text, lay out the top ten from
 * fixed columns scaled by kTopTenScale, and keep the difficulty boxes acting as a radio group.
 */
#include "menu/screen_rules.h"

#include <algorithm>
#include <cstdio>

namespace menu {

std::vector<std::string> resolutionTexts(const std::vector<ModeInfo>& modes, int currentWidth, int currentHeight) {
  std::vector<std::pair<int, int>> sizes;
  for (const ModeInfo& m : modes) {
    // Modes under 16 bits or smaller than 640 x 480 on either side are left out.
    if (m.bitsPerPixel < 16 || m.width < 640 || m.height < 480) continue;
    sizes.emplace_back(m.width, m.height);
  }
  // The current size is added before sorting, so unique drops it when a listed mode already has
  // it; pairs sort by width, then height.
  if (currentWidth > 0 && currentHeight > 0) sizes.emplace_back(currentWidth, currentHeight);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  std::vector<std::string> out;
  for (const auto& [w, h] : sizes) {
    char text[32];
    std::snprintf(text, sizeof text, "%d x %d", w, h);
    out.emplace_back(text);
  }
  return out;
}

std::optional<std::pair<int, int>> parseResolution(const std::string& text) {
  int w = 0, h = 0;
  // The space in the format matches any run of whitespace, including none, so "800x600" parses
  // too; text after the second number is ignored.
  if (std::sscanf(text.c_str(), "%d x %d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 65535 ||
      h > 65535) {
    return std::nullopt;
  }
  return std::make_pair(w, h);
}

std::optional<int16_t> cameraRowOf(int16_t cameraSetting) {
  switch (cameraSetting) {
    case 30: return 0;
    case 20: return 1;
    case 10: return 2;
    case 1: return 3;
    default: return std::nullopt;
  }
}

std::optional<int16_t> cameraSettingOf(int row) {
  static constexpr int16_t kSettings[] = {30, 20, 10, 1};
  if (row < 0 || row > 3) return std::nullopt;
  return kSettings[row];
}

namespace {
// With a null buffer snprintf only counts characters, a minus sign included: 12345 gives 5.
int decimalLength(int32_t v) { return std::snprintf(nullptr, 0, "%d", v); }
}  // namespace

// Five digits: 264 - 20 x 4 = 184.
int highscoreLineX(int32_t score) { return 264 - 20 * (decimalLength(score) - 1); }

// Each digit is 30 wide; three digits give 512 - (90 + 8) / 2 = 463.
int centredScoreX(int32_t score) { return 512 - (30 * decimalLength(score) + 8) / 2; }

namespace {
// Multiples of 3, so the rows land on whole pixels at two thirds of their size too.
constexpr int kTopTenTop = 264;
constexpr int kTopTenStep = 30;
constexpr int kRankRight = 330;  // after "10."
constexpr int kNameX = 351;
constexpr int kScoreRight = 771;
// 15 pixels per character at scale 1.5, truncated: three characters give 45.
int advance(size_t chars) { return static_cast<int>(10.0f * kTopTenScale * static_cast<float>(chars)); }
}  // namespace

ScreenBox topTenHeadingBox() { return {412, 214, 200, 40}; }

ScreenBox topTenRowBox(int row) {
  // left = 330 - 45 = 285; row 2 is then {285, 324, 486, 24}.
  const int left = kRankRight - advance(3);
  return {left, kTopTenTop + kTopTenStep * row, kScoreRight - left, static_cast<int>(16.0f * kTopTenScale)};
}

int topTenRankX(int, size_t rankLength) { return kRankRight - advance(rankLength); }
int topTenNameX() { return kNameX; }
int topTenScoreX(size_t scoreLength) { return kScoreRight - advance(scoreLength); }

uint8_t chooseDifficulty(CheckBox (&boxes)[3], uint8_t difficulty, const WidgetContext& ctx) {
  for (int i = 0; i < 3; ++i) {
    if (!boxes[i].click(ctx)) continue;
    // Untick every other box, not only the one of the current difficulty, so the
    // boxes stay a radio group even when the difficulty came from elsewhere.
    for (int j = 0; j < 3; ++j) boxes[j].setTicked(j == i);
    return static_cast<uint8_t>(i + 1);
  }
  return difficulty;
}

uint8_t difficultyFromBoxes(const CheckBox (&boxes)[3], uint8_t difficulty) {
  // The first ticked box wins, even when more than one is ticked.
  for (int i = 0; i < 3; ++i) {
    if (boxes[i].ticked) return static_cast<uint8_t>(i + 1);
  }
  return difficulty;
}

}  // namespace menu
