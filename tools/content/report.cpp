// The level report: what each campaign level and sample map holds, how it plays with
// no clicks, with its stored clicks and with the built-in player, and a difficulty
// figure from these. Plays through the headless loop the way korvana-sim does: clock
// 10000 ms at the start, 70 frames per second, the generator seeded by that clock, the
// models' frame counts of the generated convicts.
#include "report.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "common/safe_file.h"
#include "gameplay/autoplay.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "level_sheet.h"
#include "levelfiles/map_file.h"

namespace content {

namespace {

constexpr uint32_t kStartMs = 10000;
constexpr int kFps = 70;
constexpr int kMaxFrames = 200000;
constexpr int kRunningFrames = 12;  // the generated running convict
constexpr int kDyingFrames = 20;    // the generated dying convict

struct Run {
  gameplay::LevelEnd end = gameplay::LevelEnd::None;
  int frames = 0;
  int escaped = 0, target = 0;
  std::vector<gameplay::ReplayClick> clicks;  // the clicks that turned an arrow
};

// One game of the map at a difficulty with the given clicks, or with the built-in player.
Run play(const std::vector<uint8_t>& packed, int difficulty, const std::vector<gameplay::ReplayClick>& clicks,
         gameplay::AutoPlayer* player) {
  Run run;
  gameplay::World w;
  if (!levelfiles::loadLevelMapFromMemory(packed, w.map)) return run;
  gameplay::HeadlessStart start;
  start.startMs = kStartMs;
  start.difficulty = difficulty;
  start.runningFrames = kRunningFrames;
  start.dyingFrames = kDyingFrames;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  size_t next = 0;
  const auto input = [&](int frame, const gameplay::World& world, gameplay::FrameInput& in) {
    gameplay::fixedRateClock(kStartMs, kFps, frame, in);
    for (; next < clicks.size() && clicks[next].frame <= static_cast<uint32_t>(frame); ++next)
      if (clicks[next].frame == static_cast<uint32_t>(frame)) in.clicks.push_back(clicks[next].click);
    if (player)
      for (const gameplay::ArrowClick& c : player->decide(world, in.timeScale)) in.clicks.push_back({c.x, c.y, c.forward});
  };
  const auto record = [&](int frame, const gameplay::FrameInput&, const gameplay::FrameResult& result) {
    for (const gameplay::Event& e : result.events)
      if (e.type == gameplay::EventType::ArrowTurned)
        run.clicks.push_back({static_cast<uint32_t>(frame), {e.cellX, e.cellY, e.forward}});
  };
  const gameplay::HeadlessRun r = gameplay::runHeadless(w, kMaxFrames, input, record);
  run.end = r.end;
  run.frames = r.frames;
  run.escaped = w.escapedCount;
  run.target = w.targetCount;
  return run;
}

std::string outcome(const Run& r) {
  return std::string(r.end == gameplay::LevelEnd::Won ? "W" : r.end == gameplay::LevelEnd::Lost ? "L" : "R") +
         std::to_string(r.escaped) + "/" + std::to_string(r.target);
}

}  // namespace

LevelFigures measureLevel(const LevelSource& source, const CompiledLevel& level, bool writeClicks) {
  LevelFigures f;
  const levelfiles::MapData& m = level.stored;
  std::set<int> colours;
  for (const levelfiles::MapCell& c : m.cells) {
    if (c.car) {
      ++f.cars;
      colours.insert(c.colour);
    }
    if (!c.arrow) continue;
    if (c.arrowKind <= 3) ++f.threeWay;
    else if (c.arrowKind <= 9) ++f.twoWay;
    else ++f.fixed;
  }
  f.colours = static_cast<int>(colours.size());
  f.convicts = f.cars * m.convictsPerCar;
  f.releaseMs = m.escapeSpeedMs;

  for (int d = 1; d <= 3; ++d) {
    const Run r = play(level.packed, d, {}, nullptr);
    f.noClickWon[d - 1] = r.end == gameplay::LevelEnd::Won;
    f.noClickLost[d - 1] = r.end == gameplay::LevelEnd::Lost;
    f.noClick[d - 1] = outcome(r);
    if (d == 2) f.noClickShare = r.target > 0 ? static_cast<double>(r.escaped) / f.convicts : 1.0;
  }

  gameplay::AutoPlayer player;
  const Run autoRun = play(level.packed, 3, {}, &player);
  f.autoWon = autoRun.end == gameplay::LevelEnd::Won;
  f.autoResult = outcome(autoRun);
  f.autoFrames = autoRun.frames;
  f.autoWalks = player.walksSimulated();
  if (writeClicks && f.autoWon) {
    const std::string text = gameplay::formatClicks(autoRun.clicks, gameplay::kWinningClicksComment);
    common::writeFileAtomically(source.clicksPath, std::vector<uint8_t>(text.begin(), text.end()));
  }

  std::vector<gameplay::ReplayClick> clicks;
  std::string error;
  if (!std::filesystem::exists(source.clicksPath)) {
    f.stored = "none";
  } else if (!gameplay::readClicksFile(source.clicksPath, clicks, error)) {
    f.stored = error;
  } else {
    const Run r = play(level.packed, 3, clicks, nullptr);
    f.storedWon = r.end == gameplay::LevelEnd::Won;
    f.stored = outcome(r);
    f.clicks = static_cast<int>(clicks.size());
    f.playSeconds = static_cast<double>(r.frames) / kFps;
  }

  // The figure: work (clicks, scaled by how fast they must come), what must be kept
  // apart (colours, turnable arrows), and how little the map does on its own.
  const double perMinute = f.playSeconds > 0 ? f.clicks * 60.0 / f.playSeconds : 0.0;
  f.figure = 6.0 * std::log2(1.0 + f.clicks) + 0.25 * perMinute + 2.0 * (f.colours - 1) +
             1.0 * std::sqrt(static_cast<double>(f.twoWay + 2 * f.threeWay)) + 6.0 * (1.0 - f.noClickShare) +
             1.5 * std::log2(1.0 + static_cast<double>(f.autoWalks) / 100.0);
  return f;
}

std::string reportHeader() {
  return "level                     title                 conv col cars fix  2w  3w clicks  no-click e/n/h         "
         "stored   autoplay  frames  walks  figure";
}

std::string reportLine(const std::string& label, const std::string& title, const LevelFigures& f) {
  char line[512];
  std::snprintf(line, sizeof line,
                "%-25s %-21s %4d %3d %4d %3d %3d %3d %6d  %-7s %-7s %-7s %-8s %-9s %6d %6llu  %6.1f", label.c_str(),
                title.substr(0, 21).c_str(), f.convicts, f.colours, f.cars, f.fixed, f.twoWay, f.threeWay, f.clicks,
                f.noClick[0].c_str(), f.noClick[1].c_str(), f.noClick[2].c_str(), f.stored.c_str(),
                f.autoResult.c_str(), f.autoFrames, static_cast<unsigned long long>(f.autoWalks), f.figure);
  return line;
}

// The level tools of the command line; 0 when every level kept the rules, every
// campaign level is lost with no clicks at normal, every level is won at hard both ways,
// and the campaign's order follows the figure.
int levelTools(const std::filesystem::path& levelsDir, bool report, bool writeClicks,
               const std::filesystem::path& sheetPath) {
  // The campaign is played in the order of the figure; a level may come a little below
  // the hardest one before it (to teach an idea before it is combined with others).
  constexpr double kAllowedDip = 2.0;
  std::vector<LabelledPlan> plans;
  bool allGood = true;
  int campaignNumber = 0;
  double hardest = 0;
  std::string hardestLabel;
  if (report) std::printf("%s\n", reportHeader().c_str());
  try {
    for (const LevelSource& source : readLevelSources(levelsDir)) {
      const CompiledLevel level = compileLevel(source);
      const std::string label =
          source.campaign ? "level" + std::to_string(++campaignNumber) + " " + source.stem : source.stem;
      const std::string& title = source.title.empty() ? source.stem : source.title;
      if (!sheetPath.empty())
        plans.push_back({source.campaign ? std::to_string(campaignNumber) + "  " + title : title, level.stored});
      for (const auto& p : level.problems) {
        std::printf("%s: %s\n", label.c_str(), editor::describeProblem(p).c_str());
        allGood = false;
      }
      if (!report && !writeClicks) continue;
      const LevelFigures f = measureLevel(source, level, writeClicks);
      if (report) std::printf("%s\n", reportLine(label, title, f).c_str());
      if (source.campaign && f.figure < hardest - kAllowedDip) {
        std::printf("order: %s (%.1f) is more than %.1f below %s (%.1f)\n", label.c_str(), f.figure, kAllowedDip,
                    hardestLabel.c_str(), hardest);
        allGood = false;
      }
      if (source.campaign && f.figure > hardest) {
        hardest = f.figure;
        hardestLabel = label;
      }
      std::fflush(stdout);
      allGood = allGood && level.problems.empty() && f.autoWon && f.storedWon &&
                !(source.campaign && !f.noClickLost[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvana-content: %s\n", e.what());
    return 1;
  }
  if (!sheetPath.empty()) {
    const std::vector<uint8_t> png = encodePng(levelSheet(plans, 6));
    if (!common::writeFileAtomically(sheetPath, png)) {
      std::fprintf(stderr, "korvana-content: cannot write %s\n", sheetPath.c_str());
      return 1;
    }
  }
  return allGood ? 0 : 1;
}

}  // namespace content
