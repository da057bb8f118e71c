// korvana-level: the exact output of each subcommand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Deflates the serialized MapData after cutting or zero-padding it to inflatedLength, so a test
// sets exactly how many bytes the tool finds once inflated; the flags give floor 300, wall 200,
// arrow 12 and car 5.
std::vector<uint8_t> mapBytes(size_t inflatedLength) {
  levelfiles::MapData m;
  m.convictsPerCar = 3;
  m.escapeSpeedMs = 1500;
  for (int i = 0; i < levelfiles::kCellCount; ++i) {
    auto& c = m.cells[i];
    c.arrowKind = levelfiles::kNoArrow;
    c.floor = i < 300;
    c.wall = i >= 300 && i < 500;
    // The first 12 cells are both floor and arrow; info counts each flag on its own, so both
    // totals still hold.
    c.arrow = i < 12;
    c.car = i >= 600 && i < 605;
  }
  m.walls.resize(4);
  std::vector<uint8_t> raw = levelfiles::serializeMapData(m);
  raw.resize(inflatedLength);
  std::vector<uint8_t> z;
  levelfiles::deflateMemory(raw, z, 9);
  return z;
}

void save(const std::filesystem::path& p, const std::vector<uint8_t>& b) { writeText(p, std::string(b.begin(), b.end())); }

TEST(LevelTool, Info) {
  TempDir dir;
  // By inflated length: 7508 + 2*92 + 91 still reads walls 2, as 91 bytes short of a further 92
  // add no wall; 7507 or 0 fails with status 1 and nothing on stdout.
  const struct {
    size_t inflated;
    int status;
    const char* out;
  } kCases[] = {
      {7508 + 4 * 92, 0, "convicts 3\nspeed 1500\ncells floor 300 wall 200 arrow 12 car 5\nwalls 4\n"},
      {7508 + 2 * 92 + 91, 0, "convicts 3\nspeed 1500\ncells floor 300 wall 200 arrow 12 car 5\nwalls 2\n"},
      {7508, 0, "convicts 3\nspeed 1500\ncells floor 300 wall 200 arrow 12 car 5\nwalls 0\n"},
      {7507, 1, ""},
      {0, 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.inflated);
    save(dir / "m.lvx", mapBytes(c.inflated));
    const ToolRun r = runTool(dir, {"info", (dir / "m.lvx").string()});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // stderr is empty exactly when the tool succeeds.
    EXPECT_EQ(r.err.empty(), c.status == 0);
  }
  std::vector<uint8_t> cut = mapBytes(7508);
  // Dropping the last deflated byte leaves an unfinished zlib stream, which must fail like plain
  // text and a missing file.
  cut.resize(cut.size() - 1);
  save(dir / "cut.lvx", cut);
  writeText(dir / "text.lvx", "not a map");
  for (const char* name : {"cut.lvx", "text.lvx", "absent.lvx"}) {
    const ToolRun r = runTool(dir, {"info", (dir / name).string()});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_FALSE(r.err.empty()) << name;
  }
}

TEST(LevelTool, PackListExtract) {
  TempDir dir;
  std::filesystem::create_directory(dir / "src");
  const std::vector<uint8_t> a = mapBytes(7508), b = mapBytes(7508 + 92);
  save(dir / "src/first.lvx", a);
  save(dir / "src/second.lvx", b);
  // An empty source is still packed, listed as level3 with size 0.
  writeText(dir / "src/empty", "");
  ToolRun r = runTool(dir, {"pack", (dir / "c.lev").string(), (dir / "src/first.lvx").string(),
                        (dir / "src/second.lvx").string(), (dir / "src/empty").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Entries are named level1, level2 and so on in argument order, beside each source's file name.
  const auto expected = levelfiles::encodePack(
      {{"first.lvx", "level1", a}, {"second.lvx", "level2", b}, {"empty", "level3", {}}});
  EXPECT_EQ(readText(dir / "c.lev"), std::string(expected->begin(), expected->end()));

  r = runTool(dir, {"list", (dir / "c.lev").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "level1 " + std::to_string(a.size()) + "\nlevel2 " + std::to_string(b.size()) + "\nlevel3 0\n");

  // Asking for LEVEL2 finds level2, so the lookup ignores case.
  r = runTool(dir, {"extract", (dir / "c.lev").string(), "LEVEL2", (dir / "out.lvx").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir / "out.lvx"), std::string(b.begin(), b.end()));

  r = runTool(dir, {"extract", (dir / "c.lev").string(), "first.lvx", (dir / "none.lvx").string()});
  EXPECT_EQ(r.status, 1);  // first names are not looked up
  // A failed extract creates no output file, as a failed pack creates no archive.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.lvx"));

  r = runTool(dir, {"pack", (dir / "d.lev").string(), (dir / "src/missing.lvx").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "d.lev"));
}

TEST(LevelTool, ListRefusesOtherFiles) {
  TempDir dir;
  // An archive header the tool does not accept is refused with the same message as plain text.
  std::string old = "dPack v1.545. by Tessark software";
  old += std::string(8, '\0');
  writeText(dir / "old.lev", old);
  writeText(dir / "text.lev", "hello");
  for (const char* name : {"old.lev", "text.lev"}) {
    const ToolRun r = runTool(dir, {"list", (dir / name).string()});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "not an accepted dPack archive\n");
  }
  // A directory that ends early.
  std::string cut = "dPack v1.546. by Tessark software";
  cut += std::string("\0\0\x02\0\0\0\0\0", 8);
  writeText(dir / "cut.lev", cut);
  // For the early-ending directory only the status and the empty stdout are checked.
  const ToolRun r = runTool(dir, {"list", (dir / "cut.lev").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(LevelTool, Usage) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"bogus"}, {"info"}, {"pack", "x.lev"},
                                                                 {"extract", "a", "b"}}) {
    // Status 2 is kept for malformed arguments, apart from 1 for failed work.
    const ToolRun r = runTool(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
  }
}

}  // namespace
