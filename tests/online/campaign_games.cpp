#include "campaign_games.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "gameplay/clicks_file.h"
#include "gameplay/headless.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"

namespace campaign_games {

namespace fs = std::filesystem;

namespace {

// The stored winning clicks of campaign level n (the n-th map of the sources, by name).
std::vector<gameplay::ReplayClick> storedClicks(const fs::path& sources, int n) {
  std::vector<fs::path> maps;
  for (const auto& e : fs::directory_iterator(sources))
    if (e.path().extension() == ".txt") maps.push_back(e.path());
  std::sort(maps.begin(), maps.end());
  std::vector<gameplay::ReplayClick> clicks;
  if (n < 1 || static_cast<size_t>(n) > maps.size()) return clicks;
  std::string error;
  if (!gameplay::readClicksFile(fs::path(maps[n - 1]).replace_extension(gameplay::kClicksExtension), clicks, error))
    throw std::runtime_error(error);
  return clicks;
}

// Campaign level n played headless at hard difficulty from score, as the game records it:
// with its stored clicks (or without), to its end or for at most frames frames (then left).
}  // namespace

gameplay::Replay playLevel(const fs::path& archive, const fs::path& sources, int n, int32_t score, int frames,
                           bool withClicks, std::optional<std::vector<uint8_t>> mapFile) {
  if (!mapFile) mapFile = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(n));
  gameplay::World w;
  if (!mapFile || !levelfiles::loadLevelMapFromMemory(*mapFile, w.map)) return {};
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
      w, frames,
      [&](int frame, const gameplay::World&, gameplay::FrameInput& in) {
        gameplay::fixedRateClock(start.startMs, 70, frame, in);
        for (const auto& c : clicks)
          if (c.frame == static_cast<uint32_t>(frame)) in.clicks.push_back(c.click);
      },
      [&](int, const gameplay::FrameInput& in, const gameplay::FrameResult& result) {
        if (auto r = recorder.step(in, result, w)) done = std::move(r);
      });
  if (!done) done = recorder.end(w);
  return *done;
}

std::vector<uint8_t> bundleOf(const std::vector<gameplay::Replay>& replays) {
  std::vector<std::vector<uint8_t>> files;
  for (const auto& r : replays) files.push_back(gameplay::encodeReplay(r));
  return gameplay::encodeReplayBundle(files);
}

}  // namespace campaign_games
