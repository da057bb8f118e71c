// The level sequence with a real campaign archive, real custom map files, the progress
// file and the log, in a fresh folder per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/sha1.h"
#include "gameplay/level_flow.h"
#include "gameplay/rules.h"
#include "levelfiles/catalogue.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "shell/level_loading.h"
#include "gameplay/step.h"
#include "test_maps.h"

namespace {

namespace fs = std::filesystem;
using gameplay::Event;
using gameplay::EventType;
using gameplay::World;

// A map whose car colour and convict count tell which map was loaded.
levelfiles::MapData lane(char car, int perCar) {
  std::vector<std::string> rows{std::string(1, car)};
  for (int y = 3; y <= 24; ++y) rows.push_back(".");
  return testmaps::makeMap(12, 2, rows, perCar, 1000);
}

std::vector<uint8_t> mapFileBytes(const levelfiles::MapData& m) {
  std::vector<uint8_t> out;
  EXPECT_EQ(levelfiles::deflateMemory(levelfiles::serializeMapData(m), out), 0);
  return out;
}

class LevelFlow : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("korvana_flow_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "levels");
    cat_.root = root_;
    log_.openLog(root_ / "log.txt", "test");
    w_.cameraSetting = 20;
  }
  void TearDown() override {
    log_.closeLog();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Campaign levels 1..n: level i has i convicts per car of car colour Blue.
  void writeCampaign(int n) {
    std::vector<levelfiles::PackInput> entries;
    for (int i = 1; i <= n; ++i)
      entries.push_back({"level" + std::to_string(i), "level" + std::to_string(i), mapFileBytes(lane('B', i))});
    ASSERT_TRUE(levelfiles::writePack(root_ / levelfiles::kCampaignArchive, entries));
    levelfiles::countCampaignLevels(cat_);
    levelfiles::readProgress(cat_);
  }
  void writeCustom(const std::string& name, int perCar) {
    const auto bytes = mapFileBytes(lane('G', perCar));
    std::ofstream(root_ / "levels" / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                    static_cast<std::streamsize>(bytes.size()));
  }
  std::string logText() {
    std::ifstream in(root_ / "log.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Ends the level in play as won (every needed escape in) or lost, through the pass.
  gameplay::Events finish(bool won, uint32_t now) {
    w_.convicts.clear();
    w_.jailCount = 0;
    gameplay::Convict c = gameplay::makeConvict(12, 6, 12, 5, 0, 1.0);
    c.alpha = 0;
    c.alive = won ? 1 : 0;
    w_.escapedCount = static_cast<int16_t>(w_.targetCount - 1);
    w_.convicts.push_back(c);
    gameplay::Events ev;
    const gameplay::LevelEnd end = gameplay::scoreConvicts(w_, now, ev);
    load(gameplay::afterLevelEnd(w_, end, ev), now, ev);
    return ev;
  }
  // What the game does with a level request: the map read in, the level started.
  void load(const gameplay::LevelRequest& request, uint32_t now, gameplay::Events& ev) {
    shell::loadRequestedLevel(w_, cat_, log_, request, now, ev);
  }
  void campaignPlay(std::string_view row, uint32_t now, gameplay::Events& ev) {
    load(gameplay::campaignPlay(w_, row, now), now, ev);
  }
  void customPlay(const std::vector<std::string>& marked, uint32_t now, gameplay::Events& ev) {
    load(gameplay::customPlay(w_, marked, now), now, ev);
  }
  void backToLevel(uint32_t now, gameplay::Events& ev) { load(gameplay::backToLevel(w_, now), now, ev); }

  fs::path root_;
  levelfiles::LevelCatalogue cat_;
  common::Log log_;
  World w_;
};

// The screens the events send the game to: a started level means play (1), the end of
// the campaign the name entry (8), the end of a custom sequence the custom game screen (3).
std::vector<int> screens(const gameplay::Events& ev) {
  std::vector<int> out;
  for (const Event& e : ev) {
    if (e.type == EventType::LevelStarted) out.push_back(1);
    if (e.type == EventType::CampaignOver) out.push_back(8);
    if (e.type == EventType::CustomOver) out.push_back(3);
  }
  return out;
}

std::vector<std::string> banners(const gameplay::Events& ev) {
  std::vector<std::string> out;
  for (const Event& e : ev)
    if (e.type == EventType::LevelStarted) out.push_back(e.text);
  return out;
}

TEST_F(LevelFlow, CampaignPlayStartsTheSelectedLevel) {
  writeCampaign(3);
  w_.camera = {1, 45.0f, 3.0f};
  w_.score = 777;
  gameplay::Events ev;
  campaignPlay("", 5000, ev);  // nothing selected
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(w_.score, 777);

  campaignPlay("level2", 5000, ev);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, EventType::LevelStarted);
  EXPECT_EQ(ev[0].text, "Level 2");
  EXPECT_EQ(ev[0].level, 2);
  EXPECT_EQ(ev[1].type, EventType::Siren);
  EXPECT_EQ(screens(ev), std::vector<int>{1});
  EXPECT_EQ(w_.campaignLevel, 2);
  EXPECT_EQ(w_.bannerText, "Level 2");
  EXPECT_EQ(w_.bannerUntil, 7000u);
  EXPECT_EQ(w_.nextReleaseMs, 7000u);
  EXPECT_EQ(w_.camera.distance, 20);
  EXPECT_EQ(w_.camera.angle, 0.0f);
  EXPECT_EQ(w_.camera.heightFactor, 0.0f);
  EXPECT_EQ(w_.score, 0);
  EXPECT_EQ(w_.bankedScore, 0);
  EXPECT_EQ(w_.jailCount, 2);  // level 2's map: two convicts per car
  EXPECT_EQ(w_.targetCount, 1);
}

TEST_F(LevelFlow, CampaignPlayWithoutTheLevelGoesToNameEntry) {
  // No archive at all: the level cannot start, and play does not resume on old data.
  levelfiles::countCampaignLevels(cat_);
  levelfiles::readProgress(cat_);
  w_.map = lane('Y', 4);
  gameplay::Events ev;
  campaignPlay(cat_.campaignList.at(0), 5000, ev);
  EXPECT_EQ(screens(ev), std::vector<int>{8});
  EXPECT_TRUE(banners(ev).empty());
  EXPECT_EQ(w_.map.convictsPerCar, 4);
}

TEST_F(LevelFlow, WonLevelsBankTheScoreAndRecordProgressUpToTheLastLevel) {
  writeCampaign(2);
  gameplay::Events ev;
  campaignPlay("level1", 5000, ev);
  w_.score = 1000;
  ev = finish(true, 9000);
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, EventType::Escape);
  EXPECT_EQ(ev[1].type, EventType::LevelWon);
  EXPECT_EQ(banners(ev), std::vector<std::string>{"Level 2"});
  EXPECT_EQ(screens(ev), std::vector<int>{1});  // play goes on with the next level
  EXPECT_EQ(w_.bankedScore, 1425);  // the winning escape counts
  EXPECT_EQ(w_.campaignLevel, 2);
  EXPECT_EQ(w_.bannerUntil, 12500u);
  EXPECT_EQ(w_.nextReleaseMs, 12500u);
  EXPECT_EQ(cat_.reachedLevel, 2);
  EXPECT_EQ((cat_.campaignList), (std::vector<std::string>{"level1", "level2"}));

  // The last level: the name entry screen, and no progress beyond the archive.
  w_.score = 2500;
  ev = finish(true, 20000);
  EXPECT_EQ(screens(ev), std::vector<int>{8});
  EXPECT_EQ(w_.campaignLevel, 3);
  EXPECT_EQ(w_.bankedScore, 2925);
  EXPECT_EQ(cat_.reachedLevel, 2);
  std::ifstream progress(root_ / "level");
  std::string digest;
  progress >> digest;
  EXPECT_EQ(digest, levelfiles::progressDigest(2));

  // Back after the campaign's end stays on the name entry screen.
  backToLevel(30000, ev = {});
  EXPECT_EQ(screens(ev), std::vector<int>{8});
}

TEST_F(LevelFlow, LostLevelRestartsWithThePenalty) {
  writeCampaign(2);
  gameplay::Events ev;
  w_.difficulty = 3;
  campaignPlay("level2", 5000, ev);
  ASSERT_EQ(w_.targetCount, 2);
  w_.score = 1800;
  ev = finish(false, 9000);
  // Death at hard: 1800 - 800; lost: minus 2 x 500.
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, EventType::Death);
  EXPECT_EQ(ev[1].type, EventType::LevelLost);
  EXPECT_EQ(ev[1].score, 0);
  EXPECT_EQ(w_.score, 0);
  EXPECT_EQ(w_.bankedScore, 0);
  EXPECT_EQ(banners(ev), std::vector<std::string>{"Level 2"});
  EXPECT_EQ(w_.campaignLevel, 2);
  EXPECT_TRUE(w_.convicts.empty());
  EXPECT_EQ(w_.escapedCount, 0);
}

TEST_F(LevelFlow, BackRestartsTheLevelAtItsStartingScore) {
  writeCampaign(2);
  gameplay::Events ev;
  campaignPlay("level1", 5000, ev);
  struct Case {
    int32_t score, banked, expect;
  };
  for (const Case& k : {Case{1500, 1000, 1000}, Case{200, 1000, 200}}) {
    w_.score = k.score;
    w_.bankedScore = k.banked;
    w_.customMode = 1;
    ev.clear();
    backToLevel(40000, ev);
    EXPECT_EQ(w_.score, k.expect);
    EXPECT_EQ(w_.bankedScore, k.expect);
    EXPECT_EQ(w_.customMode, 0);
    EXPECT_EQ(screens(ev), std::vector<int>{1});
    EXPECT_EQ(banners(ev), std::vector<std::string>{"Level 1"});
    EXPECT_EQ(w_.bannerUntil, 42000u);
  }
}

TEST_F(LevelFlow, RestartPlaysTheSameLevelAgainFromItsStartingScore) {
  // In the campaign after a won level, and on the second map of a custom sequence.
  writeCampaign(2);
  writeCustom("alpha.lvx", 1);
  writeCustom("beta.lvx", 2);
  struct Case {
    bool custom;
    std::string banner;
    int32_t startScore;
  };
  for (const Case& k : {Case{false, "Level 2", 1425}, Case{true, "beta", 800}}) {
    SCOPED_TRACE(k.banner);
    gameplay::Events ev;
    if (k.custom) {
      customPlay({"alpha.lvx", "beta.lvx"}, 5000, ev);
    } else {
      campaignPlay("level1", 5000, ev);
    }
    w_.score = k.custom ? 300 : 1000;
    ev = finish(true, 9000);
    ASSERT_EQ(banners(ev), std::vector<std::string>{k.banner});
    EXPECT_EQ(w_.score, k.startScore);
    const gameplay::World started = w_;

    // Mid-level: convicts out, some scored.
    w_.score += 925;
    w_.escapedCount = 1;
    w_.deadCount = 1;
    w_.jailCount = 0;
    w_.convicts.push_back(gameplay::makeConvict(12, 6, 12, 5, 0, 1.0));
    w_.camera = {10, 90.0f, 4.0f};
    ev.clear();
    load(gameplay::restartLevel(w_, 30000), 30000, ev);
    EXPECT_EQ(screens(ev), std::vector<int>{1});
    EXPECT_EQ(banners(ev), std::vector<std::string>{k.banner});
    EXPECT_EQ(w_.score, k.startScore);
    EXPECT_EQ(w_.bankedScore, started.bankedScore);
    EXPECT_EQ(w_.campaignLevel, started.campaignLevel);
    EXPECT_EQ(w_.customIndex, started.customIndex);
    EXPECT_EQ(w_.escapedCount, 0);
    EXPECT_EQ(w_.deadCount, 0);
    EXPECT_EQ(w_.jailCount, started.jailCount);
    EXPECT_EQ(w_.remaining, started.remaining);
    EXPECT_TRUE(w_.convicts.empty());
    EXPECT_EQ(w_.bannerUntil, 32000u);
    EXPECT_EQ(w_.nextReleaseMs, 32000u);
    EXPECT_EQ(w_.camera.distance, 20);
    EXPECT_EQ(w_.camera.angle, 0.0f);
    // A fresh release order: drawn from the clock of the restart.
    EXPECT_EQ(w_.rng.state, 30000u);
    EXPECT_NE(started.rng.state, 30000u);
  }
  EXPECT_EQ(logText().find("ERROR"), std::string::npos);
}

// The custom screen's difficulty boxes reach the run: easy needs 60% of the convicts.
TEST_F(LevelFlow, CustomRunPlaysAtTheChosenDifficulty) {
  writeCustom("ten.lvx", 10);
  gameplay::Events ev;
  load(gameplay::customPlay(w_, {"ten.lvx"}, 5000, 1), 5000, ev);
  EXPECT_EQ(w_.difficulty, 1);
  EXPECT_EQ(w_.targetCount, 6);
  ev.clear();
  load(gameplay::customPlay(w_, {"ten.lvx"}, 6000, 9), 6000, ev);  // no such difficulty: hard
  EXPECT_EQ(w_.difficulty, 3);
  EXPECT_EQ(w_.targetCount, 10);
}

TEST_F(LevelFlow, CustomSequencePlaysTheMarkedMapsAndReturns) {
  writeCustom("alpha.lvx", 1);
  writeCustom("beta.lvx", 2);
  writeCustom("gamma.lvx", 3);
  gameplay::Events ev;
  w_.difficulty = 1;
  customPlay({}, 5000, ev);  // nothing marked
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(w_.customMode, 0);

  customPlay({"alpha.lvx", "beta.lvx", "gamma.lvx"}, 5000, ev);
  EXPECT_EQ(w_.difficulty, 3);
  EXPECT_EQ(screens(ev), std::vector<int>{1});
  EXPECT_EQ(banners(ev), std::vector<std::string>{"alpha"});
  EXPECT_EQ(w_.campaignLevel, 0);
  EXPECT_EQ(w_.targetCount, 1);
  w_.score = 300;
  ev = finish(true, 9000);
  EXPECT_EQ(banners(ev), std::vector<std::string>{"beta"});
  EXPECT_EQ(w_.targetCount, 2);
  ev = finish(false, 10000);  // lost: the same map again
  EXPECT_EQ(banners(ev), std::vector<std::string>{"beta"});
  ev = finish(true, 11000);
  EXPECT_EQ(banners(ev), std::vector<std::string>{"gamma"});
  EXPECT_EQ(w_.bankedScore, 0);  // the custom score is never banked on a win
  ev = finish(true, 12000);
  EXPECT_EQ(screens(ev), std::vector<int>{3});
  EXPECT_TRUE(banners(ev).empty());
  EXPECT_EQ(logText().find("ERROR"), std::string::npos);
}

TEST_F(LevelFlow, MissingCustomMapsEndTheSequenceWithALogLine) {
  writeCustom("here.lvx", 1);
  gameplay::Events ev;
  customPlay({"gone.lvx", "here.lvx"}, 5000, ev);
  EXPECT_EQ(screens(ev), std::vector<int>{3});  // stays on the custom game screen
  EXPECT_TRUE(banners(ev).empty());
  EXPECT_NE(logText().find("Custom level \"Levels/gone.lvx\" isn't exist"), std::string::npos);

  customPlay({"here.lvx", "later.lvx"}, 6000, ev = {});
  EXPECT_EQ(screens(ev), std::vector<int>{1});
  ev = finish(true, 9000);
  EXPECT_EQ(screens(ev), std::vector<int>{3});
  EXPECT_NE(logText().find("Custom level \"Levels/later.lvx\" isn't exist"), std::string::npos);
}

TEST_F(LevelFlow, ReleasedConvictWalksTheLoadedMapToItsCar) {
  // The whole chain with real files: archive, load, release at the banner's end,
  // the walk up the lane, the escape and the won ending into the next level.
  writeCampaign(2);
  gameplay::Events ev;
  w_.difficulty = 3;
  campaignPlay("level1", 10000, ev);
  std::vector<EventType> seen;
  for (int k = 0; k < 2000 && w_.campaignLevel == 1; ++k) {
    gameplay::FrameInput input;
    input.nowMs = 10000 + static_cast<uint32_t>(k * 1000 / 70);
    gameplay::FrameResult result = gameplay::stepFrame(w_, input);
    load(result.next, input.nowMs, result.events);
    for (const Event& e : result.events) seen.push_back(e.type);
  }
  const std::vector<EventType> expect{EventType::Release, EventType::Escape, EventType::LevelWon,
                                      EventType::LevelStarted, EventType::Siren};
  EXPECT_EQ(seen, expect);
  EXPECT_EQ(w_.score, 500);
  EXPECT_EQ(w_.campaignLevel, 2);
}

}  // namespace
