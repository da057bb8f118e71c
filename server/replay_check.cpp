#include "replay_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "gameplay/replay.h"
#include "levelfiles/dpack.h"

namespace server {
namespace {

GameVerdict refuse(std::string reason) { return {false, std::move(reason)}; }

std::string nth(size_t i) { return "replay " + std::to_string(i + 1); }

}  // namespace

GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score) {
  std::vector<std::span<const uint8_t>> files;
  std::string error;
  if (!gameplay::decodeReplayBundle(bundle, gameplay::kMaxBundleReplays, files, error)) return refuse(error);
  if (files.empty()) return refuse("no replays");
  const int levels = levelfiles::countPackEntries(archive);
  if (levels == 0) return refuse("the host's campaign archive cannot be read");

  std::map<int, std::vector<uint8_t>> maps;  // the archive's entries, read once each
  size_t framesLeft = kMaxCheckedFrames;
  std::optional<gameplay::Replay> previous;
  gameplay::Replay r;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!gameplay::decodeReplay(files[i], r, error)) return refuse(nth(i) + ": " + error);
    const gameplay::ReplayStart& s = r.start;
    const std::string which = nth(i) + " (level " + std::to_string(s.campaignLevel) + ")";
    if (r.frames() > framesLeft) return refuse("more than " + std::to_string(kMaxCheckedFrames) + " frames to play");
    framesLeft -= r.frames();
    if (s.customMode) return refuse(nth(i) + " is a custom level");

    if (!previous) {
      if (s.score != 0) return refuse("the game starts at score " + std::to_string(s.score) + ", not 0");
    } else {
      const gameplay::Replay& p = *previous;
      const bool won = p.result.end == gameplay::ReplayEnd::Won;
      const int level = won ? p.start.campaignLevel + 1 : p.start.campaignLevel;
      const bool left = p.result.end == gameplay::ReplayEnd::Left;
      const int32_t start = left ? std::min(p.start.score, p.result.score) : p.result.score;
      // After a left level the game either went back to it from the name entry (the
      // smaller score) or restarted it at the score it had started with.
      const bool restarted = left && s.score == p.start.score;
      if (s.campaignLevel != level)
        return refuse(which + " follows level " + std::to_string(p.start.campaignLevel) + " " +
                      gameplay::replayEndName(p.result.end) + ": level " + std::to_string(level) + " was next");
      if (s.score != start && !restarted)
        return refuse(which + " starts at score " + std::to_string(s.score) + ", the game stood at " +
                      std::to_string(start));
      if (s.difficulty != p.start.difficulty) return refuse(which + " changes the difficulty");
    }

    if (s.campaignLevel < 1 || s.campaignLevel > levels)
      return refuse(which + ": the campaign has levels 1 to " + std::to_string(levels));
    auto entry = maps.find(s.campaignLevel);
    if (entry == maps.end()) {
      auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(s.campaignLevel));
      if (!bytes) return refuse(which + ": the host cannot read that level");
      entry = maps.emplace(s.campaignLevel, std::move(*bytes)).first;
    }
    if (s.mapFile != entry->second) return refuse(which + " is not played on the host's map of that level");

    gameplay::World world;
    const gameplay::ReplayVerdict verdict = gameplay::playReplay(r, world);
    if (!verdict.reproduced)
      return refuse(which + " diverges at frame " + std::to_string(verdict.frame) + ": " + verdict.reason);
    previous = std::move(r);
  }

  // A game ends when the player leaves a level, or on the results panel after any level
  // won or lost (its Menu), or with the last level won: every ending counts at the score
  // the last run ended with.
  const gameplay::Replay& last = *previous;
  if (last.result.score != score)
    return refuse("the replays end at score " + std::to_string(last.result.score) + ", not " + std::to_string(score));
  return {true, {}};
}

}  // namespace server
