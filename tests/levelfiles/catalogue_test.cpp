/*
 * Exercises the level catalogue on real folders in a temporary directory: the campaign archive
 * levels/levels.lev, custom .lvx files beside it, and the progress file named level, holding the
 * lower-case SHA-1 hex of the highest level reached. GameFolder builds and counts the archive;
 * tests then call countCampaignLevels, readProgress, writeProgress, scanCustomLevels and the
 * prepare functions in turn and check the lists, loaded maps, log text and files left behind.
 */
#include "levelfiles/catalogue.h"

#include <gtest/gtest.h>

#include "common/sha1.h"
#include "levelfiles/dpack.h"
#include "temp_dir.h"
#include "test_maps.h"

namespace {

using levelfiles::LevelCatalogue;

// Lookup names level1 to level<n>, the form campaignList takes after readProgress; callers pass at
// least 1.
std::vector<std::string> upTo(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("level" + std::to_string(i));
  return v;
}

// A game folder with a campaign of `levels` maps; map n has n convicts per car.
struct GameFolder {
  TempDir dir;
  LevelCatalogue cat;
  explicit GameFolder(int levels = 5) {
    std::filesystem::create_directory(dir / "levels");
    std::vector<levelfiles::PackInput> entries;
    // Entry n gets lookup name level<n> and escape speed 1000 + n, so a loaded map shows its
    // entry, e.g. level3 loads with 3 convicts and 1003.
    for (int n = 1; n <= levels; ++n)
      entries.push_back({"map" + std::to_string(n) + ".lvx", "level" + std::to_string(n),
                         compress(levelfiles::serializeMapData(sampleMap(n, 1000 + n, 1)))});
    EXPECT_TRUE(levelfiles::writePack(dir / "levels/levels.lev", entries));
    cat.root = dir.path;
    levelfiles::countCampaignLevels(cat);
  }
};

TEST(Catalogue, CountsTheCampaign) {
  GameFolder game;
  EXPECT_EQ(game.cat.campaignCount, 5);
  // With the archive gone a recount gives zero instead of keeping the old value.
  std::filesystem::remove(game.dir / "levels/levels.lev");
  levelfiles::countCampaignLevels(game.cat);
  EXPECT_EQ(game.cat.campaignCount, 0);
}

// Level names ride in the entries' first names; the lookup name stays "level<n>".
TEST(Catalogue, CampaignRowsShowTheNamesTheArchiveGives) {
  TempDir dir;
  std::filesystem::create_directory(dir / "levels");
  const std::vector<uint8_t> map = compress(levelfiles::serializeMapData(sampleMap(1, 1000, 1)));
  const std::vector<levelfiles::PackInput> entries = {
      {"  First Arrow ", "level1", map},
      {"", "LEVEL2", map},                       // no name; the lookup ignores case
      {"Bell\x07 and\ttab", "level3", map},      // only printable characters show
      {"Shadowed", "level1", map},               // a lookup finds the first level1
      {"Not a level", "level03", map},
      {std::string(60, 'x'), "level4", map},
  };
  ASSERT_TRUE(levelfiles::writePack(dir / "levels/levels.lev", entries));
  LevelCatalogue cat;
  cat.root = dir.path;
  levelfiles::countCampaignLevels(cat);
  // All six entries count, the shadowed level1 and the oddly named level03 included.
  ASSERT_EQ(cat.campaignCount, 6);
  // campaignNames[i] belongs to lookup name level<i+1>, taken from the first entry filed under it,
  // with outer blanks trimmed.
  EXPECT_EQ(cat.campaignNames[0], "First Arrow");
  EXPECT_EQ(cat.campaignNames[1], "");
  // Both the bell and the tab are dropped; ordinary spaces inside the name stay.
  EXPECT_EQ(cat.campaignNames[2], "Bell andtab");
  // The 60-character name of level4 is cut to 30; index 4 stays empty because no entry is filed as
  // level5.
  EXPECT_EQ(cat.campaignNames[3], std::string(30, 'x'));
  EXPECT_EQ(cat.campaignNames[4], "");
  // Rows follow campaignList, not the archive: a row is the lookup name, two spaces and the
  // level's name, or the lookup name alone when that name is empty.
  cat.campaignList = upTo(3);
  EXPECT_EQ(levelfiles::campaignRowText(cat, 0), "level1  First Arrow");
  EXPECT_EQ(levelfiles::campaignRowText(cat, 1), "level2");
  EXPECT_EQ(levelfiles::campaignRowText(cat, 3), "");  // past the list
}

TEST(Catalogue, ReadProgress) {
  // The file must hold this exact lower-case digest; bytes after the 40 digits are tolerated,
  // while upper-case hex, a short digest or a level outside 1..campaignCount read as 0.
  const std::string level3 = common::sha1Hex("level3");
  std::string upper = level3;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* name;
    std::optional<std::string> file;
    int reached;
  } kCases[] = {
      {"no file", std::nullopt, 0},
      {"level3", level3, 3},
      {"level3 and more bytes", level3 + "\n", 3},
      {"upper-case hex", upper, 0},
      {"one digit short", level3.substr(0, 39), 0},
      {"level5, the last", common::sha1Hex("level5"), 5},
      {"level6, above the campaign", common::sha1Hex("level6"), 0},
      {"level0", common::sha1Hex("level0"), 0},
      {"empty", std::string(), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GameFolder game;
    if (c.file) writeText(game.dir / "level", *c.file);
    // The stale entry shows readProgress replaces campaignList instead of appending to it.
    game.cat.campaignList = {"stale"};
    levelfiles::readProgress(game.cat);
    EXPECT_EQ(game.cat.reachedLevel, c.reached);
    // With no recognised progress the list still offers level1, hence upTo(1) for reached 0.
    EXPECT_EQ(game.cat.campaignList, upTo(c.reached == 0 ? 1 : c.reached));
    levelfiles::readProgress(game.cat);  // a second run gives the same list
    EXPECT_EQ(game.cat.campaignList, upTo(c.reached == 0 ? 1 : c.reached));
  }
}

TEST(Catalogue, WriteProgressOnlyMovesForward) {
  GameFolder game;
  levelfiles::readProgress(game.cat);
  levelfiles::writeProgress(game.cat, 0);  // start-up: nothing to record
  EXPECT_FALSE(std::filesystem::exists(game.dir / "level"));

  levelfiles::writeProgress(game.cat, 5);
  EXPECT_EQ(readText(game.dir / "level"), common::sha1Hex("level5"));  // 40 digits, no line end
  EXPECT_EQ(game.cat.reachedLevel, 0);  // memory follows on the next read
  levelfiles::readProgress(game.cat);
  EXPECT_EQ(game.cat.reachedLevel, 5);

  // 4 is below the recorded 5, so the file still names level5 and the list stays at five levels.
  levelfiles::writeProgress(game.cat, 4);  // winning level 3 again
  levelfiles::readProgress(game.cat);
  EXPECT_EQ(readText(game.dir / "level"), common::sha1Hex("level5"));
  EXPECT_EQ(game.cat.campaignList, upTo(5));
  // Writing progress leaves only the file itself, with no temporary or backup file beside it.
  EXPECT_EQ(listFolder(game.dir.path), (std::vector<std::string>{"level", "levels"}));
}

TEST(Catalogue, CampaignLevelsComeFromTheArchiveInMemory) {
  GameFolder game;
  levelfiles::MapData map;
  // Escape speed 1003 confirms the map came from entry 3 of the archive.
  ASSERT_TRUE(levelfiles::prepareCampaignLevel(game.cat, 3, map));
  EXPECT_EQ(map.convictsPerCar, 3);
  EXPECT_EQ(map.escapeSpeedMs, 1003);
  // After the last level: the next one fails and the map stays as it was.
  EXPECT_FALSE(levelfiles::prepareCampaignLevel(game.cat, 6, map));
  EXPECT_EQ(map.convictsPerCar, 3);
  EXPECT_FALSE(levelfiles::prepareCampaignLevel(game.cat, 0, map));
  EXPECT_EQ(listFolder(game.dir.path), std::vector<std::string>{"levels"});  // no level.lev
}

TEST(Catalogue, CustomLevels) {
  GameFolder game;
  common::Log log;
  log.openLog(game.dir / "log.txt", "T");
  // The only file in levels is the archive, so the list is empty and the log records a count of 0.
  levelfiles::scanCustomLevels(game.cat, log);
  EXPECT_TRUE(game.cat.customList.empty());

  const auto map = compress(levelfiles::serializeMapData(sampleMap(2, 1500, 0)));
  for (const char* name : {"b.lvx", "a.lvx", "C.LVX"}) writeText(game.dir / "levels" / name, std::string(map.begin(), map.end()));
  // Neither notes.txt, a file named just lvx, nor a folder named folder.lvx counts as a custom
  // level.
  writeText(game.dir / "levels/notes.txt", "x");
  writeText(game.dir / "levels/lvx", "x");
  std::filesystem::create_directory(game.dir / "levels/folder.lvx");
  levelfiles::scanCustomLevels(game.cat, log);
  // Only names ending in .lvx in any case are listed, sorted by byte value, so upper-case C.LVX
  // comes first.
  EXPECT_EQ(game.cat.customList, (std::vector<std::string>{"C.LVX", "a.lvx", "b.lvx"}));

  levelfiles::MapData m;
  EXPECT_TRUE(levelfiles::prepareCustomLevel(game.cat, "a.lvx", m, log));
  EXPECT_EQ(m.convictsPerCar, 2);
  std::filesystem::remove(game.dir / "levels/b.lvx");
  // The marker 77 shows a failed load leaves the target map untouched.
  m.convictsPerCar = 77;
  EXPECT_FALSE(levelfiles::prepareCustomLevel(game.cat, "b.lvx", m, log));
  EXPECT_EQ(m.convictsPerCar, 77);
  log.closeLog();
  // The error spells the path as Levels/<name> rather than the folder's real name.
  EXPECT_EQ(readText(game.dir / "log.txt"),
            ">>>>> T <<<<<\n\n"
            "Num of custom levels 0\n"
            "Num of custom levels 3\n"
            "ERROR : Custom level \"Levels/b.lvx\" isn't exist\n");
}

TEST(Catalogue, NoLevelsFolder) {
  TempDir dir;
  LevelCatalogue cat;
  cat.root = dir.path;
  common::Log log;
  levelfiles::countCampaignLevels(cat);
  levelfiles::scanCustomLevels(cat, log);
  levelfiles::readProgress(cat);
  EXPECT_EQ(cat.campaignCount, 0);
  EXPECT_TRUE(cat.customList.empty());
  // Even with nothing on disk the campaign list still offers level1.
  EXPECT_EQ(cat.campaignList, upTo(1));
  levelfiles::MapData m;
  EXPECT_FALSE(levelfiles::prepareCampaignLevel(cat, 1, m));
}

// Installed: the campaign and the shipped maps in the data folder, progress and the
// player's own maps in the player's folder, which wins a name both have.
TEST(Catalogue, DataAndPlayerFoldersTogether) {
  GameFolder data;
  const std::filesystem::path user = data.dir / "player";
  LevelCatalogue cat;
  // root is the player's folder and dataRoot the data folder holding the archive; both are
  // searched for custom maps.
  cat.root = user;
  cat.dataRoot = data.dir.path;
  common::Log log;
  std::filesystem::create_directories(user / "levels");
  log.openLog(user / "log.txt", "T");
  auto writeMap = [](const std::filesystem::path& file, int convicts) {
    const auto bytes = compress(levelfiles::serializeMapData(sampleMap(convicts, 1500, 0)));
    writeText(file, std::string(bytes.begin(), bytes.end()));
  };
  writeMap(data.dir / "levels/shared.lvx", 2);
  writeMap(data.dir / "levels/shipped.lvx", 3);
  writeMap(user / "levels/shared.lvx", 4);
  writeMap(user / "levels/own.lvx", 5);

  levelfiles::countCampaignLevels(cat);
  // The count comes from the data folder's archive, since the player's folder has none.
  EXPECT_EQ(cat.campaignCount, 5);
  levelfiles::scanCustomLevels(cat, log);
  // Names from both folders are merged, each once, and sorted; shared.lvx appears a single time.
  EXPECT_EQ(cat.customList, (std::vector<std::string>{"own.lvx", "shared.lvx", "shipped.lvx"}));
  levelfiles::MapData m;
  // shared.lvx loads the player's copy with 4 convicts, not the data copy with 2.
  for (const auto& [name, convicts] : {std::pair{"shared.lvx", 4}, {"shipped.lvx", 3}, {"own.lvx", 5}}) {
    ASSERT_TRUE(levelfiles::prepareCustomLevel(cat, name, m, log)) << name;
    EXPECT_EQ(m.convictsPerCar, convicts) << name;
  }
  ASSERT_TRUE(levelfiles::prepareCampaignLevel(cat, 2, m));
  EXPECT_EQ(m.convictsPerCar, 2);

  // A map named on the command line is played under its file name, wherever it lies.
  writeMap(data.dir / "shared.lvx", 7);
  // commandLineMap takes over the name shared.lvx from both levels folders.
  cat.commandLineMap = data.dir / "shared.lvx";
  ASSERT_TRUE(levelfiles::prepareCustomLevel(cat, "shared.lvx", m, log));
  EXPECT_EQ(m.convictsPerCar, 7);

  // Progress is the player's; the data folder is only read.
  levelfiles::readProgress(cat);
  levelfiles::writeProgress(cat, 3);
  EXPECT_EQ(readText(user / "level"), common::sha1Hex("level3"));
  EXPECT_EQ(listFolder(data.dir / "levels"), (std::vector<std::string>{"levels.lev", "shared.lvx", "shipped.lvx"}));
  log.closeLog();
  // The log counts three custom names, not the four files found.
  EXPECT_EQ(readText(user / "log.txt"), ">>>>> T <<<<<\n\nNum of custom levels 3\n");
}

}  // namespace
