// Writes a campaign game as the game uploads it, from the build's campaign archive and
// the levels' stored winning clicks, all at hard difficulty: level 1 won, level 2 lost
// (no clicks), level 2 won, then every further level won to the last. Writes the bundle
// and each replay on its own, and prints the game's final score.
//   make_game ARCHIVE CAMPAIGN_SOURCES OUT_DIR [LEVELS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "gameplay/replay.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"

namespace fs = std::filesystem;

namespace {

// Clicks for campaign level n: the n-th .txt in sources by sorted path, read from the file with
// the same stem and kClicksExtension; n outside 1 to the count gives no clicks, and an unreadable
// clicks file ends the program with status 1.
std::vector<gameplay::ReplayClick> storedClicks(const fs::path& sources, int n) {
  std::vector<fs::path> maps;
  for (const auto& e : fs::directory_iterator(sources))
    if (e.path().extension() == ".txt") maps.push_back(e.path());
  // Sorted because directory order is unspecified; level numbers follow this order.
  std::sort(maps.begin(), maps.end());
  std::vector<gameplay::ReplayClick> clicks;
  if (n < 1 || static_cast<size_t>(n) > maps.size()) return clicks;
  std::string error;
  if (!gameplay::readClicksFile(fs::path(maps[n - 1]).replace_extension(gameplay::kClicksExtension), clicks, error)) {
    std::fprintf(stderr, "make_game: %s\n", error.c_str());
    std::exit(1);
  }
  return clicks;
}

// Plays pack entry level<n> at hard from score, feeding the stored clicks or none, and records it;
// nullopt when the entry is missing or does not load as a map.
std::optional<gameplay::Replay> playLevel(const fs::path& archive, const fs::path& sources, int n, int32_t score,
                                          bool withClicks) {
  const auto mapFile = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(n));
  gameplay::World w;
  if (!mapFile || !levelfiles::loadLevelMapFromMemory(*mapFile, w.map)) return std::nullopt;
  gameplay::HeadlessStart start;
  start.campaignLevel = n;
  start.difficulty = 3;
  start.score = score;
  gameplay::Events events;
  gameplay::startHeadlessLevel(w, start, events);
  gameplay::ReplayRecorder recorder;
  recorder.begin(w, *mapFile, start.startMs);
  const auto clicks = withClicks ? storedClicks(sources, n) : std::vector<gameplay::ReplayClick>{};
  std::optional<gameplay::Replay> done;
  gameplay::runHeadless(
      w, 200000,
      [&](int frame, const gameplay::World&, gameplay::FrameInput& in) {
        gameplay::fixedRateClock(start.startMs, 70, frame, in);
        // Each frame scans all clicks and adds those stamped with that frame.
        for (const auto& c : clicks)
          if (c.frame == static_cast<uint32_t>(frame)) in.clicks.push_back(c.click);
      },
      [&](int, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
        if (auto r = recorder.step(in, result, w)) done = std::move(r);
      });
  // A run stopped by the 200000-frame cap without a finished replay is closed by end().
  if (!done) done = recorder.end(w);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fputs("usage: make_game ARCHIVE CAMPAIGN_SOURCES OUT_DIR [LEVELS]\n", stderr);
    return 2;
  }
  const fs::path archive = argv[1], sources = argv[2], out = argv[3];
  const int levels = argc == 5 ? std::atoi(argv[4]) : levelfiles::countPackEntries(archive);
  // Levels 1 and 2 are both played, so fewer than 2 is refused; a count that atoi cannot read
  // gives 0 and is refused too.
  if (levels < 2) {
    std::fprintf(stderr, "make_game: no campaign in %s\n", argv[1]);
    return 2;
  }
  fs::create_directories(out);
  std::vector<std::vector<uint8_t>> files;
  int32_t score = 0;
  // Checks how level n ended, carries its score into the next level, and writes replayK.kvr
  // numbered by play order: with 3 levels, replay1 is level 1, replay2 and replay3 are level 2
  // lost then won, replay4 is level 3.
  const auto add = [&](int n, bool withClicks, gameplay::ReplayEnd expected) {
    const auto r = playLevel(archive, sources, n, score, withClicks);
    if (!r || r->result.end != expected) {
      std::fprintf(stderr, "make_game: level %d did not end as expected\n", n);
      return false;
    }
    score = r->result.score;
    files.push_back(gameplay::encodeReplay(*r));
    const fs::path path = out / ("replay" + std::to_string(files.size()) + ".kvr");
    return common::writeFileAtomically(path, files.back());
  };
  // Any level ending otherwise stops with status 1 before the bundle, leaving the replays written
  // so far.
  if (!add(1, true, gameplay::ReplayEnd::Won) || !add(2, false, gameplay::ReplayEnd::Lost)) return 1;
  for (int n = 2; n <= levels; ++n)
    if (!add(n, true, gameplay::ReplayEnd::Won)) return 1;
  if (!common::writeFileAtomically(out / "game.kvb", gameplay::encodeReplayBundle(files))) return 1;
  std::printf("score %d replays %zu\n", score, files.size());
  return 0;
}
