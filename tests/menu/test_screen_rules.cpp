/*
 * Checks the menu's display rules. Display modes become sorted, de-duplicated resolution lines,
 * and those lines parse back to sizes. Camera rows map to and from camera settings. The highscore
 * line and the centred score are placed by digit count. Three difficulty check boxes act as radio
 * buttons.
 */
#include <gtest/gtest.h>

#include "menu/screen_rules.h"

using namespace menu;

// The display's modes in, the offered lines out: modes under 16 bits or 640 x 480 left
// out, each size once whatever its depth, the narrowest first, and the size the game runs
// at always among them, whatever the display offers.
TEST(ResolutionList, DisplayModesAndTheCurrentSize) {
  using Lines = std::vector<std::string>;
  // 800x600x8, 639x480, 640x479 and 320x200 drop out. 1024x768 at depths 32 and 24 gives one line.
  // At equal width the lower height comes first, so 1280x720 precedes 1280x1024.
  const std::vector<ModeInfo> many = {
      {1920, 1080, 32}, {1920, 1080, 16}, {1024, 768, 32}, {800, 600, 8},  {640, 480, 32},
      {639, 480, 32},   {640, 479, 32},   {1024, 768, 24}, {800, 600, 16}, {320, 200, 32},
      {1280, 1024, 32}, {1280, 720, 32}};
  struct Case {
    const char* what;
    std::vector<ModeInfo> modes;
    int width, height;
    Lines lines;
  };
  // The current size is added even when the display lacks it or it is under 640 x 480 (600 x 400).
  // A zero width gives no line.
  const Case cases[] = {
      {"many modes, the current one among them", many, 1024, 768,
       {"640 x 480", "800 x 600", "1024 x 768", "1280 x 720", "1280 x 1024", "1920 x 1080"}},
      {"a window size the display does not offer", many, 1100, 700,
       {"640 x 480", "800 x 600", "1024 x 768", "1100 x 700", "1280 x 720", "1280 x 1024", "1920 x 1080"}},
      {"the test display's one mode", {{1024, 768, 24}}, 1024, 768, {"1024 x 768"}},
      {"one mode, another size stored", {{1024, 768, 24}}, 800, 600, {"800 x 600", "1024 x 768"}},
      {"no modes at all", {}, 1024, 768, {"1024 x 768"}},
      {"nothing usable", {{320, 200, 32}, {1024, 768, 8}, {0, 0, 0}, {-1, -1, 32}}, 1280, 720, {"1280 x 720"}},
      {"a small stored size stays choosable", {{1024, 768, 32}}, 600, 400, {"600 x 400", "1024 x 768"}},
      {"a stored size of nothing is no line", {{1024, 768, 32}}, 0, 768, {"1024 x 768"}},
      {"nothing at all", {}, 0, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolutionTexts(c.modes, c.width, c.height), c.lines) << c.what;
  // Every line reads back as the size it names.
  for (const std::string& line : resolutionTexts(many, 1100, 700)) EXPECT_TRUE(parseResolution(line)) << line;
}

TEST(ResolutionList, ParsesItsOwnTextsOnly) {
  EXPECT_EQ(parseResolution("1024 x 768"), std::make_pair(1024, 768));
  EXPECT_EQ(parseResolution("640 x 480"), std::make_pair(640, 480));
  // Empty text, a missing part, a zero, a negative or an oversized number such as 99999 all give
  // no value.
  for (const char* bad : {"", "1024", "x 768", "0 x 768", "-5 x 4", "99999 x 2"}) {
    EXPECT_FALSE(parseResolution(bad).has_value()) << bad;
  }
}

TEST(CameraChoice, SettingsAndRowsMapBothWays) {
  // Row 0 is setting 30, row 1 is 20, row 2 is 10 and row 3 is 1. Every other value on either side
  // has no match.
  const int16_t settings[] = {30, 20, 10, 1};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(cameraSettingOf(row), settings[row]);
    EXPECT_EQ(cameraRowOf(settings[row]), row);
  }
  for (int16_t other : {0, 2, 15, 31, -30}) EXPECT_FALSE(cameraRowOf(other)) << other;
  for (int row : {-1, 4, 10}) EXPECT_FALSE(cameraSettingOf(row)) << row;
}

TEST(ScorePlacement, LinesUpDashesAndCentresTheScore) {
  struct Case { int32_t score; int lineX; int centreX; };
  const Case cases[] = {{0, 264, 493}, {5, 264, 493}, {12345, 184, 433}, {-7, 244, 478},
                        {1275, 204, 448}};
  for (const auto& c : cases) {
    EXPECT_EQ(highscoreLineX(c.score), c.lineX) << c.score;
    EXPECT_EQ(centredScoreX(c.score), c.centreX) << c.score;
  }
}

TEST(DifficultyBoxes, BehaveAsRadioButtons) {
  const FontRef font{nullptr, 1.0f};
  CheckBox boxes[3] = {CheckBox(80, 370, 1.0f, font, 1, " easy   (60%)", 1),
                       CheckBox(80, 400, 1.0f, font, 1, " normal (80%)", 1),
                       CheckBox(80, 430, 1.0f, font, 1, " hard   (100%)", 1)};
  boxes[1].setTicked(true);
  int sounds = 0;
  // Builds a click context at x 88 that counts each effect played.
  auto clickAt = [&](int y) {
    WidgetContext c;
    c.mouseX = 88;
    c.mouseY = static_cast<int16_t>(y);
    c.playEffect = [&](int32_t) { ++sounds; };
    return c;
  };
  auto ticks = [&] { return std::to_string(boxes[0].ticked) + std::to_string(boxes[1].ticked) +
                            std::to_string(boxes[2].ticked); };
  uint8_t d = 2;
  // y 438 lands on the box at 430, the third one, which gives difficulty 3.
  d = chooseDifficulty(boxes, d, clickAt(438));
  EXPECT_EQ(d, 3);
  EXPECT_EQ(ticks(), "001");
  d = chooseDifficulty(boxes, d, clickAt(438));  // the ticked box stays ticked
  EXPECT_EQ(d, 3);
  EXPECT_EQ(ticks(), "001");
  d = chooseDifficulty(boxes, d, clickAt(300));  // nothing hit
  EXPECT_EQ(d, 3);
  // Both clicks on a box played a sound, even the one on the box already ticked; the miss played
  // none.
  EXPECT_EQ(sounds, 2);
  // A custom run left difficulty 3 while "normal" is ticked: still one tick after a click.
  boxes[2].setTicked(false);
  boxes[1].setTicked(true);
  d = chooseDifficulty(boxes, 3, clickAt(378));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(ticks(), "100");
  EXPECT_EQ(difficultyFromBoxes(boxes, 3), 1);
  boxes[0].setTicked(false);
  // With no box ticked, the difficulty passed in is returned as it was.
  EXPECT_EQ(difficultyFromBoxes(boxes, 3), 3);  // none ticked: unchanged
}
