// How a run is set up before any window: the command line, the data and player folders
// (run from the game folder, installed, or named on the command line), and the wheel's
// steps through the camera distances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/folders.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Puts a program name in front so each case lists only its options, as a real command line starts
// with the program.
shell::CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "korvana");
  return shell::parseCommandLine(static_cast<int>(args.size()), args.data());
}

// With no arguments there is no error and every option keeps its default: no window flag, no help
// and an empty map.
TEST(CommandLine, TakesTheGamesOptionsAndRefusesTheRest) {
  const shell::CommandLine none = parse({});
  EXPECT_TRUE(none.error.empty());
  EXPECT_FALSE(none.window);
  EXPECT_FALSE(none.help);
  EXPECT_TRUE(none.map.empty());

  const shell::CommandLine all =
      parse({"--window", "--map", "maps/a.lvx", "--data-dir", "/opt/d", "--user-dir", "u"});
  EXPECT_TRUE(all.error.empty()) << all.error;
  EXPECT_TRUE(all.window);
  EXPECT_EQ(all.map, "maps/a.lvx");
  EXPECT_EQ(all.dataDir, "/opt/d");
  EXPECT_EQ(all.userDir, "u");
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--help"}).help);
  const shell::CommandLine watch = parse({"--window", "--replay", "replays/level1.kvr"});
  EXPECT_TRUE(watch.error.empty()) << watch.error;
  EXPECT_EQ(watch.replay, "replays/level1.kvr");

  // Each of these must fail: an option missing its value, an empty map name, an unknown option, a
  // bare word, a second --map, a bare --replay, and --map given together with --replay.
  for (const auto& bad : std::vector<std::vector<const char*>>{
           {"--map"}, {"--map", ""}, {"--user-dir"}, {"--fullscreen"}, {"map.lvx"}, {"--map", "a", "--map", "b"},
           {"--replay"}, {"--map", "a.lvx", "--replay", "a.kvr"}}) {
    // Only the first argument is printed, which is enough to tell the cases apart.
    EXPECT_FALSE(parse(bad).error.empty()) << bad[0];
  }
  // The help names every option.
  for (const char* option : {"--window", "--map", "--replay", "--data-dir", "--user-dir", "--help"})
    EXPECT_NE(std::string(shell::kGameHelp).find(option), std::string::npos) << option;
}

// The prefix has both bin and share/korvana, an installed layout; build/bin has no share folder
// beside it, so a program there is treated as not installed.
TEST(Folders, FromTheGameFolderInstalledOrNamed) {
  TempDir tmp;
  const fs::path prefix = tmp / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/korvana");
  fs::create_directories(tmp / "build/bin");
  const fs::path game = tmp / "build/game";
  const fs::path home = tmp / "home";

  struct Case {
    const char* name;
    fs::path executable;
    std::string xdg;
    fs::path dataOption, userOption;
    bool installed;
    fs::path data, user;
  };
  // A program that is not installed gets an empty data path and the working folder as its user
  // folder. An installed one reads from prefix/share/korvana and writes under XDG_DATA_HOME, which
  // must be absolute; otherwise it uses ~/.local/share. Relative options resolve from the working
  // folder, so d becomes build/game/d and ../player becomes build/player. When both options name
  // the same folder, the expected data path is empty.
  const Case cases[] = {
      {"game folder", game / "korvana", "", "", "", false, "", game},
      {"build/bin", tmp / "build/bin/korvana", "/xdg", "", "", false, "", game},
      {"unknown program", "", "", "", "", false, "", game},
      {"installed", prefix / "bin/korvana", "", "", "", true, prefix / "share/korvana",
       home / ".local/share/korvana"},
      {"installed, XDG_DATA_HOME", prefix / "bin/korvana", "/xdg/data", "", "", true, prefix / "share/korvana",
       "/xdg/data/korvana"},
      {"installed, relative XDG_DATA_HOME", prefix / "bin/korvana", "rel", "", "", true, prefix / "share/korvana",
       home / ".local/share/korvana"},
      {"installed, both named", prefix / "bin/korvana", "/xdg", "d", "/u", true, game / "d", "/u"},
      {"game folder, player's folder named", game / "korvana", "", "", "../player", false, game,
       tmp / "build/player"},
      {"data named as the player's folder", prefix / "bin/korvana", "", "/same", "/same/", true, "", "/same"},
  };
  for (const Case& c : cases) {
    shell::FolderFacts facts;
    facts.executable = c.executable;
    facts.workingFolder = game;
    facts.xdgDataHome = c.xdg;
    facts.home = home;
    facts.dataOption = c.dataOption;
    facts.userOption = c.userOption;
    const shell::Folders f = shell::findFolders(facts);
    EXPECT_EQ(f.installed, c.installed) << c.name;
    // Normalising first makes "/same/" equal "/same" and resolves "build/game/../player" to
    // "build/player".
    EXPECT_EQ(f.data.lexically_normal(), c.data.lexically_normal()) << c.name;
    EXPECT_EQ(f.user.lexically_normal(), c.user.lexically_normal()) << c.name;
  }
}

// An empty data path leaves names as given, so files are read relative to the working folder, and
// the data root is ".".
TEST(Folders, DataFilesKeepTheirShortNamesInTheWorkingFolder) {
  shell::Folders here;
  EXPECT_EQ(shell::dataFile(here, "grafika/logo.bmp"), "grafika/logo.bmp");
  EXPECT_EQ(shell::dataRoot(here), ".");
  shell::Folders installed;
  installed.data = "/usr/share/korvana";
  EXPECT_EQ(shell::dataFile(installed, "grafika/logo.bmp"), "/usr/share/korvana/grafika/logo.bmp");
  EXPECT_EQ(shell::dataRoot(installed), "/usr/share/korvana");
}

// A positive notch count steps 30 to 20 to 10 and a negative one steps 10 to 20 to 30, stopping at
// either end. For example, {30, 2} gives 10 and {10, -3} gives 30. A distance outside the three
// steps, such as 1, goes to 10 when stepping back and stays put when stepping forward, and zero
// notches change nothing.
TEST(WheelZoom, StepsThroughThirtyTwentyAndTen) {
  struct Case {
    int16_t from;
    int notches;
    int16_t to;
  };
  const Case cases[] = {{30, 1, 20}, {20, 1, 10}, {10, 1, 10}, {30, 2, 10}, {30, 5, 10}, {10, -1, 20},
                        {20, -1, 30}, {30, -1, 30}, {10, -3, 30}, {1, -1, 10}, {1, 1, 1}, {30, 0, 30}};
  for (const Case& c : cases) EXPECT_EQ(shell::zoomedDistance(c.from, c.notches), c.to) << c.from << " " << c.notches;
}

}  // namespace
