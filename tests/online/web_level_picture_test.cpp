// The web host's level pages draw every campaign level's arrows pointing where the game
// starts them: each arrow of the picture against the game's start state of that level.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "gameplay/headless.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "online_test_support.h"

namespace {

using namespace online_test;

// The picture's arrows: the shaft of each, "M x1 y1 L x2 y2" in 12-unit cells, as
// (cell x, cell y) -> heading (0 down the picture, 1 left, 2 up, 3 right).
std::map<std::pair<int, int>, int> pictureArrows(const std::string& page) {
  static const std::regex shaft(
      R"re(<path d="M([-\d.]+) ([-\d.]+)L([-\d.]+) ([-\d.]+)" stroke="#141414" stroke-width="2"/>)re");
  std::map<std::pair<int, int>, int> out;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), shaft); it != std::sregex_iterator(); ++it) {
    const double x1 = std::stod((*it)[1]), y1 = std::stod((*it)[2]), x2 = std::stod((*it)[3]), y2 = std::stod((*it)[4]);
    const std::pair<int, int> cell{int(std::floor((x1 + x2) / 24)), int(std::floor((y1 + y2) / 24))};
    const int heading = y2 > y1 ? 0 : x2 < x1 ? 1 : y2 < y1 ? 2 : 3;
    EXPECT_TRUE(out.emplace(cell, heading).second) << "two arrows in one cell";
  }
  return out;
}

TEST(WebLevelPage, ArrowsPointAsTheGameStartsThem) {
  const fs::path archive = KORVANA_CAMPAIGN_ARCHIVE;
  const int levels = levelfiles::countPackEntries(archive);
  ASSERT_GT(levels, 0) << archive;
  TempDir dir;
  ServerProcess server(dir.path(), {"--campaign", archive.string()});
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());
  int arrows = 0;
  for (int level = 1; level <= levels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // The game's start: the level's map loaded as play loads it, the level started.
    const auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(level));
    ASSERT_TRUE(bytes);
    gameplay::World w;
    ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(*bytes, w.map));
    gameplay::HeadlessStart start;
    start.campaignLevel = level;
    gameplay::Events events;
    gameplay::startHeadlessLevel(w, start, events);
    std::map<std::pair<int, int>, int> game;
    for (int x = 0; x < levelfiles::kGridSize; ++x)
      for (int y = 0; y < levelfiles::kGridSize; ++y)
        if (w.map.at(x, y).arrow && w.map.at(x, y).heading <= 3) game[{x, y}] = w.map.at(x, y).heading;

    const auto page = client.Get("/levels/" + std::to_string(level));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(pictureArrows(page->body), game);
    arrows += static_cast<int>(game.size());
  }
  EXPECT_GT(arrows, levels);  // the campaign has arrows to compare
}

}  // namespace
