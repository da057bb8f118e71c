/*
 * Exercises the text log. A file log starts with a banner line and a blank line. Section headings
 * and lines inside them are prefixed with ">>" repeated once per level of depth, plus a space.
 * Warnings and errors get their own prefixes. Each endSection adds an empty line. The tests also
 * cover a memory log whose collected text is replayed into a file log at that log's depth, a
 * second open and a failed open, and the code page 1250 to UTF-8 converter.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1250.h"
#include "temp_dir.h"

namespace {

TEST(Log, LayoutOfHeaderSectionsAndPrefixes) {
  TempDir dir;
  common::Log log;
  EXPECT_FALSE(log.isOpen());
  log.openLog(dir / "log.txt", "Korvana by %s", "Tessark software");
  ASSERT_TRUE(log.isOpen());
  log.beginSection("Loading options");
  log.logWarning("can't open %s", "kv.cfg");
  log.beginSection("Sending highscore -> %s - %d", "Eva", 1200);
  log.logLine("resolution : %dx%d - %d", 1024, 768, 1);
  log.logError("Custom level \"%s\" isn't exist", "levels/x.lvx");
  EXPECT_EQ(log.depth(), 2);
  log.endSection();
  log.endSection();
  log.logLine("Num of custom levels %d", 3);
  log.closeLog();
  EXPECT_FALSE(log.isOpen());
  // Tracing the depths: the first heading is written at depth 0 with no prefix, and the warning
  // inside it is at depth 1, so it gets ">> ". The second heading is also at depth 1, and the
  // lines inside it are at depth 2, so they get ">>>> ". The two endSection calls give the two
  // empty lines before the last line.
  EXPECT_EQ(readText(dir / "log.txt"),
            ">>>>> Korvana by Tessark software <<<<<\n"
            "\n"
            "Loading options\n"
            ">> WARNING : can't open kv.cfg\n"
            ">> Sending highscore -> Eva - 1200\n"
            ">>>> resolution : 1024x768 - 1\n"
            ">>>> ERROR : Custom level \"levels/x.lvx\" isn't exist\n"
            "\n"
            "\n"
            "Num of custom levels 3\n");
}

TEST(Log, NegativeDepthHasNoIndentation) {
  TempDir dir;
  common::Log log;
  log.openLog(dir / "log.txt", "H");
  // An endSection with no open section still writes its empty line and takes the depth below zero.
  // That is why the expected text has two newlines after the banner's blank line.
  log.endSection();
  EXPECT_EQ(log.depth(), -1);
  log.logLine("below zero");
  // Lines at a negative depth get no prefix, and the next beginSection writes its heading
  // unprefixed and brings the depth back to 0.
  log.beginSection("back");
  EXPECT_EQ(log.depth(), 0);
  log.logLine("at zero");
  log.closeLog();
  EXPECT_EQ(readText(dir / "log.txt"), ">>>>> H <<<<<\n\n\nbelow zero\nback\nat zero\n");
}

// Another thread's lines kept in memory and written into the file later read as if
// written there, under the file's own sections.
TEST(Log, MemoryLinesTakenOverByAFileLog) {
  TempDir dir;
  common::Log worker;
  worker.openMemory();
  ASSERT_TRUE(worker.isOpen());
  worker.beginSection("Sending highscore -> %s - %d", "Eva", 1200);
  worker.logWarning("The top ten refused the score: %s", "HTTP status 400");
  worker.endSection();
  const std::string text = worker.takeText();
  // A memory log writes no banner. Its text is the heading, the warning at depth 1 and the empty
  // line from endSection.
  EXPECT_EQ(text, "Sending highscore -> Eva - 1200\n>> WARNING : The top ten refused the score: HTTP status 400\n\n");
  // takeText empties the buffer, so a second call returns an empty string.
  EXPECT_EQ(worker.takeText(), "");

  common::Log log;
  log.openLog(dir / "log.txt", "H");
  // At depth 0 the taken text is copied unchanged. At depth 1 each non-empty line gains ">> " in
  // front of its own prefix: the heading becomes ">> Sending…" and the warning becomes ">>>>
  // WARNING…". Empty lines stay empty, and the outer endSection adds one more.
  log.writeText(text);
  log.beginSection("Outer");
  log.writeText(text);
  log.endSection();
  log.closeLog();
  EXPECT_EQ(readText(dir / "log.txt"),
            ">>>>> H <<<<<\n\n" + text +
                "Outer\n"
                ">> Sending highscore -> Eva - 1200\n"
                ">>>> WARNING : The top ten refused the score: HTTP status 400\n"
                "\n"
                "\n");
}

TEST(Log, SecondOpenKeepsTheFirstFile) {
  TempDir dir;
  common::Log log;
  log.openLog(dir / "log.txt", "first");
  // The second open is ignored while a file is open: no second file is created and the first
  // banner is not replaced.
  log.openLog(dir / "other.txt", "second");
  log.logLine("line");
  log.closeLog();
  EXPECT_EQ(readText(dir / "log.txt"), ">>>>> first <<<<<\n\nline\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
}

TEST(Log, UncreatableFileCallsTheHandlerOnceAndEverythingIsANoOp) {
  TempDir dir;
  common::Log log;
  std::vector<std::pair<std::string, std::string>> shown;
  // The handler records its two C-string arguments in call order, so the test can check how many
  // calls were made and with which texts.
  log.setFailureHandler([&](const char* text, const char* caption) { shown.emplace_back(text, caption); });
  log.openLog(dir / "no-such-folder/log.txt", "Korvana");
  // A single failed open calls the handler exactly once, and the logging calls that follow do not
  // call it again.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Chyba");
  // The second argument is raw code page 1250 bytes; the next line checks it against its UTF-8
  // form.
  EXPECT_EQ(shown[0].second, "Nelze vytvo\xF8it logovac\xED soubor");
  EXPECT_EQ(common::cp1250ToUtf8(shown[0].second), "Nelze vytvořit logovací soubor");
  EXPECT_FALSE(log.isOpen());
  log.beginSection("a");
  log.beginSection("b");
  log.endSection();
  log.endSection();
  log.endSection();
  log.logLine("x");
  log.logWarning("x");
  log.logError("x");
  log.closeLog();
  // While the log is not open, section calls do not change the depth. This differs from an open
  // log, where a surplus endSection goes to -1.
  EXPECT_EQ(log.depth(), 0);
}

// The code page table against a few characters whose places are well known.
TEST(Log, CodePage1250Conversion) {
  const struct {
    const char* cp1250;
    const char* utf8;
  } kCases[] = {
      {"plain", "plain"},         {"\x8A\x9A", "Šš"},     {"\x8E\x9E", "Žž"}, {"\xC8\xE8", "Čč"},
      {"\xD8\xF8", "Řř"},         {"\xD9\xF9", "Ůů"},     {"\xCC\xEC", "Ěě"}, {"\x80", "€"},
      {"\x81", "\xEF\xBF\xBD"},   {"\xFF", "˙"},
  };
  // Streaming c.utf8 labels a failing case with its expected text.
  for (const auto& c : kCases) EXPECT_EQ(common::cp1250ToUtf8(c.cp1250), c.utf8) << c.utf8;
}

}  // namespace
