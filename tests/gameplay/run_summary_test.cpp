// How a run is told: its time, why a lost level was lost and its score rule, in the words
// every screen shares; and the still-walking count a lost level reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/headless.h"
#include "gameplay/run_summary.h"
#include "test_maps.h"

namespace {

TEST(RunSummary, TimesAreMinutesSecondsAndCutTenths) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0:00.0"},       {99, "0:00.0"},      {28799, "0:28.7"},   {59999, "0:59.9"},
      {60000, "1:00.0"},   {754321, "12:34.3"}, {4294967295u, "71582:47.2"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(gameplay::runTimeText(ms), text) << ms;
}

TEST(RunSummary, ALostLevelSaysWhyAndItsScoreRule) {
  EXPECT_EQ(gameplay::lossReason(3, 1, 4, 1), "3 needed; 1 escaped, 2 shot, 1 still out: at most 2 can escape");
  EXPECT_EQ(gameplay::lossReason(3, 0, 4, 0), "3 needed; 0 escaped, 4 shot, 0 still out: at most 0 can escape");
  EXPECT_EQ(gameplay::lostScoreLine(-850, 0), "Lost: -850, the run's total can't go below 0");
  EXPECT_EQ(gameplay::lostScoreLine(-850, 1200), "Lost: -850, the run's total is 1200");
}

// A fork whose only arrow sends everyone to the blue car: the red convicts are shot, and
// the level is lost with the walkers the event reports still out.
TEST(RunSummary, ALostLevelReportsWhoWasStillOut) {
  std::vector<std::string> rows(25, std::string(25, '#'));
  rows[14] = "#####B......4......R#####";
  for (int y = 15; y <= 22; ++y) rows[y][12] = '.';
  rows[23] = "########JJJJ.JJJJ########";
  rows[24] = "########JJJJJJJJJ########";
  gameplay::World w;
  w.map = testmaps::makeFullMap(rows, 2, 1500);
  gameplay::HeadlessStart start;
  start.difficulty = 3;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  const int convicts = w.jailCount;
  bool lost = false;
  gameplay::runHeadless(
      w, 100000, [&](int frame, const gameplay::World&, gameplay::FrameInput& in) {
        gameplay::fixedRateClock(start.startMs, 70, frame, in);
      },
      [&](int, const gameplay::FrameInput&, const gameplay::FrameResult& r) {
        for (const gameplay::Event& e : r.events) {
          if (e.type != gameplay::EventType::LevelLost) continue;
          lost = true;
          EXPECT_LT(w.escapedCount + e.count, w.targetCount);
          EXPECT_GE(convicts - w.escapedCount - e.count, w.deadCount);
        }
      });
  EXPECT_TRUE(lost);
}

}  // namespace
