// Clicks files: what the writer makes the reader gives back, every shipped file reads and
// is written again byte for byte, the forms the files take are read alike, and every bad
// line is refused with its line number and what is wrong on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gameplay/clicks_file.h"

namespace {

namespace fs = std::filesystem;
using gameplay::ReplayClick;

// Builds a click; forward is written as "left" and its opposite as "right".
ReplayClick click(uint32_t frame, int x, int y, bool forward) { return {frame, {x, y, forward}}; }

// Order matters: equal only with the same size and each pair agreeing on frame, column, row and
// button.
bool same(const std::vector<ReplayClick>& a, const std::vector<ReplayClick>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].click.x != b[i].click.x || a[i].click.y != b[i].click.y ||
        a[i].click.forward != b[i].click.forward)
      return false;
  return true;
}

// Expects success. On failure the test is marked with the line and message, and whatever was
// collected is still returned.
std::vector<ReplayClick> parsed(std::string_view text) {
  std::vector<ReplayClick> clicks;
  gameplay::ClicksError error;
  EXPECT_TRUE(gameplay::parseClicks(text, clicks, error)) << error.line << ": " << error.message;
  return clicks;
}

TEST(ClicksFile, WhatIsWrittenReadsBack) {
  const std::vector<ReplayClick> clicks = {click(0, 0, 0, true), click(141, 12, 20, false), click(141, 24, 24, true),
                                           click(gameplay::kMaxClicksFrame, 3, 9, false)};
  // Each comment line becomes its own "# " line above the clicks, and kMaxClicksFrame is written
  // in full as 2147483647.
  const std::string text = gameplay::formatClicks(clicks, "first line\nsecond line");
  EXPECT_EQ(text,
            "# first line\n# second line\n0 0 0 left\n141 12 20 right\n141 24 24 left\n2147483647 3 9 right\n");
  EXPECT_TRUE(same(parsed(text), clicks));
  // No clicks and no comment make an empty text, and an empty text reads as no clicks.
  EXPECT_EQ(gameplay::formatClicks({}), "");
  EXPECT_TRUE(parsed("").empty());
}

// The level sources' stored runs and the simulator's fixture: read, then written again
// with the comment the level tools put above them, they come out byte for byte.
TEST(ClicksFile, EveryShippedFileReadsAndIsWrittenAlike) {
  std::vector<fs::path> files = {fs::path(KORVANA_GAMEPLAY_FIXTURES) / "fork.clicks"};
  for (const char* folder : {"campaign", "custom"})
    for (const auto& e : fs::directory_iterator(fs::path(KORVANA_LEVEL_SOURCES) / folder))
      if (e.path().extension() == gameplay::kClicksExtension) files.push_back(e.path());
  // Guards the loop below: without this, a missing or empty source folder would let the test pass
  // having checked nothing.
  ASSERT_GT(files.size(), 20u);
  for (const fs::path& file : files) {
    std::vector<ReplayClick> clicks;
    std::string error;
    ASSERT_TRUE(gameplay::readClicksFile(file, clicks, error)) << error;
    EXPECT_FALSE(clicks.empty()) << file;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checks whether the file starts with '#'. Such files are expected to carry
    // kWinningClicksComment above their clicks, and the others no comment at all.
    const bool commented = text.rfind("#", 0) == 0;
    EXPECT_EQ(gameplay::formatClicks(clicks, commented ? gameplay::kWinningClicksComment : ""), text) << file;
  }
}

// Hand-made files: CRLF, tabs, indented comments, blank lines, no last line end, lines out
// of frame order (read in frame order, one frame's clicks in the order of their lines).
TEST(ClicksFile, TheFormsAFileTakesReadAlike) {
  // Frame 7's two clicks stay in line order (3,4 before 1,1), even in the text whose lines are
  // shuffled.
  const std::vector<ReplayClick> expected = {click(5, 1, 2, true), click(7, 3, 4, false), click(7, 1, 1, true),
                                             click(9, 0, 24, true)};
  // The texts are, in turn: plain; CRLF; indented comments, tabs, blank lines and no final line
  // end; reordered lines; leading zeros.
  for (const std::string text : {
           std::string("5 1 2 left\n7 3 4 right\n7 1 1 left\n9 0 24 left\n"),
           std::string("5 1 2 left\r\n7 3 4 right\r\n7 1 1 left\r\n9 0 24 left\r\n"),
           std::string("  # a comment\n\n\t5\t1  2 left  \n   \n7 3 4 right\n#\n7 1 1 left\n9 0 24 left"),
           std::string("9 0 24 left\n7 3 4 right\n5 1 2 left\n7 1 1 left\n"),
           std::string("005 01 2 left\n7 3 4 right\n7 1 1 left\n9 0 24 left\n"),
       })
    EXPECT_TRUE(same(parsed(text), expected)) << text;
}

TEST(ClicksFile, ABadLineIsRefusedWithItsNumberAndWhy) {
  struct Case {
    std::string text;
    size_t line;
    std::string message;
  };
  // Line numbers count from 1 and include comment and blank lines, hence 4 in the second case. A
  // long field is cut to 24 characters plus "...", and bytes such as NUL, CR or 0xFF are shown as
  // \xNN.
  const std::vector<Case> cases = {
      {"10 1 2\n", 1, "expected <frame> <x> <y> left|right, found 3 fields"},
      {"# ok\n\n10 1 2 left\nleft\n", 4, "expected <frame> <x> <y> left|right, found 1 field"},
      {"10 1 2 left # why\n", 1, "expected <frame> <x> <y> left|right, found more after the button: \"#\""},
      {"10 1 2 left\n-1 1 2 left\n", 2, "the frame \"-1\" is not a whole number from 0 to 2147483647"},
      {"+5 1 2 left\n", 1, "the frame \"+5\" is not a whole number from 0 to 2147483647"},
      {"2147483648 1 2 left\n", 1, "the frame \"2147483648\" is not a whole number from 0 to 2147483647"},
      {"123456789012345678901234567 1 2 left\n", 1,
       "the frame \"123456789012345678901234...\" is not a whole number from 0 to 2147483647"},
      {"1a 1 2 left\n", 1, "the frame \"1a\" is not a whole number from 0 to 2147483647"},
      {"10 25 2 left\n", 1, "the column \"25\" is not a whole number from 0 to 24"},
      {"10 1.5 2 left\n", 1, "the column \"1.5\" is not a whole number from 0 to 24"},
      {"10 1 -3 left\n", 1, "the row \"-3\" is not a whole number from 0 to 24"},
      {"10 1 2 Left\n", 1, "the button \"Left\" is neither left nor right"},
      {"10 1 2 middle\n", 1, "the button \"middle\" is neither left nor right"},
      {std::string("10 1 2 left\0\n", 13), 1, "the button \"left\\x00\" is neither left nor right"},
      {"10 1 2 left\r\r\n", 1, "the button \"left\\x0d\" is neither left nor right"},
      {"10 1 2 left\n\xff\xfe 1 2 left\n", 2, "the frame \"\\xff\\xfe\" is not a whole number from 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so each case also shows that a refusal empties the output.
    std::vector<ReplayClick> clicks = {click(1, 1, 1, true)};
    gameplay::ClicksError error;
    EXPECT_FALSE(gameplay::parseClicks(c.text, clicks, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
    EXPECT_TRUE(clicks.empty()) << c.text;
  }
}

TEST(ClicksFile, TheReaderKeepsToItsBounds) {
  std::string text;
  // Exactly the limit of clicks is accepted.
  for (size_t i = 0; i < gameplay::kMaxClicksFileClicks; ++i) text += "1 2 3 left\n";
  std::vector<ReplayClick> clicks;
  gameplay::ClicksError error;
  EXPECT_TRUE(gameplay::parseClicks(text, clicks, error));
  EXPECT_EQ(clicks.size(), gameplay::kMaxClicksFileClicks);
  // The comment takes a line number but is no click, so the extra click fails on line limit+2.
  text += "# a comment is no click\n1 2 3 right\n";
  EXPECT_FALSE(gameplay::parseClicks(text, clicks, error));
  EXPECT_EQ(error.line, gameplay::kMaxClicksFileClicks + 2);
  EXPECT_EQ(error.message, "more than 1048576 clicks");
  EXPECT_FALSE(gameplay::parseClicks(std::string(gameplay::kMaxClicksFileBytes + 1, '\n'), clicks, error));
  EXPECT_EQ(error.line, 0u);
}

TEST(ClicksFile, AFileNamesItselfInItsError) {
  // The process id in the folder name keeps runs in parallel apart.
  const fs::path dir = fs::temp_directory_path() / ("korvana-clicks-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "bad.clicks") << "# run\n10 1 2 left\n11 1 2 up\n";
  std::vector<ReplayClick> clicks;
  std::string error;
  EXPECT_FALSE(gameplay::readClicksFile(dir / "bad.clicks", clicks, error));
  // The file reader puts the path and ":<line>:" before the parser's message.
  EXPECT_EQ(error, (dir / "bad.clicks").string() + ":3: the button \"up\" is neither left nor right");
  EXPECT_FALSE(gameplay::readClicksFile(dir / "none.clicks", clicks, error));
  // An unreadable file gets a message with no line number.
  EXPECT_EQ(error, "cannot read clicks file " + (dir / "none.clicks").string());
  fs::remove_all(dir);
}

}  // namespace
