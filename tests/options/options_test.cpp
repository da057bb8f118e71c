/*
 * Tests loading, first-start creation and saving of the options file by checking the bytes written
 * and the log text produced. The file holds little-endian fields in the order width, height,
 * camera, sound, music, particles, resolution line and a length-prefixed name, as the cases below
 * spell out. loadOptions reads as far as the bytes reach and keeps the earlier numeric values for
 * fields it does not reach, while the name ends empty. A missing file is written with defaults
 * either at once or, under CreateLater, by a later createOptionsFile call, which does not
 * overwrite a file that exists.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// Renders bytes as upper-case two-digit hex separated by single spaces; the trailing space is
// dropped, and empty input gives an empty string.
std::string hexOf(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Loads with the default handling of a missing file and returns the whole log, read back after the
// log is closed; the title T gives the first line >>>>> T <<<<<.
std::string loadLog(const TempDir& dir, shell::Options& o, const std::filesystem::path& file) {
  common::Log log;
  log.openLog(dir / "log.txt", "T");
  shell::loadOptions(o, log, file);
  log.closeLog();
  return readText(dir / "log.txt");
}

TEST(Options, FirstStartWritesTheDefaultsFile) {
  TempDir dir;
  shell::Options o;
  o.playerName = "previous";
  EXPECT_EQ(loadLog(dir, o, dir / "kv.cfg"),
            ">>>>> T <<<<<\n\n"
            "Loading options\n"
            ">> WARNING : can't open kv.cfg\n"
            ">> set default value\n"
            ">> save default value\n"
            "\n");
  EXPECT_EQ(hexOf(readText(dir / "kv.cfg")), "00 04 00 03 1E 00 01 01 01 01 00 00 00");
  EXPECT_EQ(o.width, 1024);
  EXPECT_EQ(o.height, 768);
  EXPECT_EQ(o.cameraSetting, 30);
  EXPECT_EQ(o.sound + o.music + o.particles, 3);
  EXPECT_EQ(o.resolutionIndex, 1);
  // A first start clears the name that was in the Options before the call.
  EXPECT_EQ(o.playerName, "");
  // No other file is left beside the options and the log.
  EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"kv.cfg", "log.txt"}));
}

// The game reads first and writes a first start's file once its logo shows: the same
// file and the same log, and a file made in the meantime is left as it is.
TEST(Options, AMissingFileLeftForLaterIsWrittenOnceWithTheDefaults) {
  TempDir dir;
  {
    common::Log log;
    log.openLog(dir / "log.txt", "T");
    shell::Options o;
    // With CreateLater the load returns true for a missing file but writes nothing yet.
    EXPECT_TRUE(shell::loadOptions(o, log, dir / "kv.cfg", shell::MissingOptionsFile::CreateLater));
    EXPECT_FALSE(std::filesystem::exists(dir / "kv.cfg"));
    EXPECT_TRUE(shell::createOptionsFile(o, log, dir / "kv.cfg"));
    log.closeLog();
  }
  EXPECT_EQ(hexOf(readText(dir / "kv.cfg")), "00 04 00 03 1E 00 01 01 01 01 00 00 00");
  TempDir now;
  shell::Options o;
  // A fresh directory loaded the default way must give the same log text as the two-step path
  // above.
  EXPECT_EQ(readText(dir / "log.txt"), loadLog(now, o, now / "kv.cfg")) << "the log of a file written at once";

  common::Log log;
  log.openLog(dir / "log2.txt", "T");
  // An existing file makes the load return false, and createOptionsFile then refuses to replace
  // it, so the 800 width never reaches the disk.
  EXPECT_FALSE(shell::loadOptions(o, log, dir / "kv.cfg", shell::MissingOptionsFile::CreateLater));
  shell::Options other = o;
  other.width = 800;
  EXPECT_FALSE(shell::createOptionsFile(other, log, dir / "kv.cfg"));
  EXPECT_EQ(hexOf(readText(dir / "kv.cfg")), "00 04 00 03 1E 00 01 01 01 01 00 00 00");
  // Leave reports the missing file as CreateLater does, but never writes one.
  EXPECT_TRUE(shell::loadOptions(o, log, dir / "none.cfg", shell::MissingOptionsFile::Leave));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.cfg"));
}

TEST(Options, ReadsAsFarAsTheFileGoes) {
  // 1280 x 1024, camera 10, sound 0, music 1, particles 0, resolution line 3.
  const std::string fields("\x00\x05\x00\x04\x0A\x00\x00\x01\x00\x03\x00", 11);
  const struct {
    const char* name;
    std::string file;
    uint16_t width, height;
    int16_t camera;
    uint8_t music;
    int16_t resolution;
    std::string playerName;
  } kCases[] = {
      {"empty", "", 1, 2, 3, 4, 5, ""},
      {"cut inside the camera", fields.substr(0, 5), 1280, 1024, 3, 4, 5, ""},
      {"cut inside the resolution", fields.substr(0, 10), 1280, 1024, 10, 1, 5, ""},
      {"11 bytes, no name length", fields, 1280, 1024, 10, 1, 3, ""},
      {"one byte of the length", fields + '\x05', 1280, 1024, 10, 1, 3, ""},
      {"empty name", fields + std::string(2, '\0'), 1280, 1024, 10, 1, 3, ""},
      {"a name", fields + std::string("\x03\x00", 2) + "Eva", 1280, 1024, 10, 1, 3, "Eva"},
      {"name cut by the end", fields + std::string("\x0A\x00", 2) + "Adam", 1280, 1024, 10, 1, 3, "Adam"},
      {"name of 60", fields + std::string("\x3C\x00", 2) + std::string(60, 'n'), 1280, 1024, 10, 1, 3,
       std::string(50, 'n')},
      {"name with a zero byte", fields + std::string("\x05\x00" "Al\0ex", 7), 1280, 1024, 10, 1, 3, "Al"},
  };
  // Every case starts from the sentinels 1, 2, 3, 4, 5 and old, so a field the file does not reach
  // keeps its sentinel; a cut after 5 bytes reads the two 16-bit sizes but not the camera.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir / "kv.cfg", c.file);
    shell::Options o;
    o.width = 1;
    o.height = 2;
    o.cameraSetting = 3;
    o.music = 4;
    o.resolutionIndex = 5;
    o.playerName = "old";
    const std::string log = loadLog(dir, o, dir / "kv.cfg");
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, c.height);
    EXPECT_EQ(o.cameraSetting, c.camera);
    EXPECT_EQ(o.music, c.music);
    EXPECT_EQ(o.resolutionIndex, c.resolution);
    // Names are cut at 50 characters, at a zero byte or at the end of the file, and become empty
    // when no full length is present.
    EXPECT_EQ(o.playerName, c.playerName);
    EXPECT_EQ(readText(dir / "kv.cfg"), c.file);  // loading never rewrites an existing file
    char expected[256];
    // The expected log is filled from the loaded fields themselves, so this checks the log's
    // format while the values are checked above.
    std::snprintf(expected, sizeof expected,
                  ">>>>> T <<<<<\n\nLoading options\n>> resolution : %dx%d - %d\n>> camera : %d\n"
                  ">> sound : %d\n>> music : %d\n>> particle : %d\n\n",
                  o.width, o.height, o.resolutionIndex, o.cameraSetting, o.sound, o.music, o.particles);
    EXPECT_EQ(log, expected);
  }
}

TEST(Options, SaveWritesTheNameFieldText) {
  TempDir dir;
  shell::Options o = shell::defaultOptions();
  o.playerName = "ignored: the name field is written";
  common::Log log;
  log.openLog(dir / "log.txt", "T");
  // The name argument, not o.playerName, is what gets written, and an empty one gives the same
  // bytes as a first start.
  ASSERT_TRUE(shell::saveOptions(o, "", log, dir / "kv.cfg"));
  EXPECT_EQ(hexOf(readText(dir / "kv.cfg")), "00 04 00 03 1E 00 01 01 01 01 00 00 00");

  o.width = 800;
  o.height = 600;
  o.cameraSetting = 1;
  o.sound = 0;
  o.resolutionIndex = -1;
  ASSERT_TRUE(shell::saveOptions(o, "Player", log, dir / "kv.cfg"));
  // The 800 x 600 size, camera 1, sound 0 and resolution -1 appear in field order, then the length
  // 6 and the name bytes.
  EXPECT_EQ(hexOf(readText(dir / "kv.cfg")), "20 03 58 02 01 00 00 01 01 FF FF 06 00 50 6C 61 79 65 72");
  shell::Options back;
  shell::loadOptions(back, log, dir / "kv.cfg");
  EXPECT_EQ(back.playerName, "Player");
  EXPECT_EQ(back.resolutionIndex, -1);

  // A directory that does not exist makes the save fail and logs the write error.
  EXPECT_FALSE(shell::saveOptions(o, "Player", log, dir / "missing/kv.cfg"));
  log.closeLog();
  const std::string text = readText(dir / "log.txt");
  EXPECT_NE(text.find("Save options\n>> save default value\n\n"), std::string::npos);
  EXPECT_NE(text.find("Save options\n>> ERROR : can't open kv.cfg for write\n\n"), std::string::npos);
}

TEST(Options, AFileThatCannotBeReadIsNotReplaced) {
  TempDir dir;
  // A directory named like the file can be neither read nor written: the write attempt is logged
  // as an error and what is inside stays.
  std::filesystem::create_directory(dir / "kv.cfg");
  writeText(dir / "kv.cfg/inside", "keep");
  shell::Options o;
  const std::string log = loadLog(dir, o, dir / "kv.cfg");
  EXPECT_EQ(o.width, 1024);
  EXPECT_EQ(o.sound, 1);  // the defaults are in effect for this run
  EXPECT_EQ(readText(dir / "kv.cfg/inside"), "keep");
  EXPECT_NE(log.find(">> ERROR : can't open kv.cfg for write\n"), std::string::npos);
}

}  // namespace
