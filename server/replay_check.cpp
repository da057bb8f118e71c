#include "replay_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "gameplay/replay.h"
#include "levelfiles/dpack.h"

namespace server {
namespace {

GameVerdict refuse(std::string reason) {
  GameVerdict v;
  v.reason = std::move(reason);
  return v;
}

std::string nth(size_t i) { return "replay " + std::to_string(i + 1); }

}  // namespace

int64_t checkWork(const GameVerdict& v) {
  return kWorkPerJob + int64_t(v.frames) + int64_t(v.replays) * kWorkPerReplay +
         int64_t(v.inflated) / kInflatedBytesPerWork;
}

GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score) {
  CheckBudget budget;
  return checkCampaignGame(bundle, archive, score, budget);
}

GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score,
                              CheckBudget& budget) {
  std::vector<std::span<const uint8_t>> files;
  std::string error;
  if (!gameplay::decodeReplayBundle(bundle, gameplay::kMaxBundleReplays, files, error)) return refuse(error);
  if (files.empty()) return refuse("no replays");
  const int levels = levelfiles::countPackEntries(archive);
  if (levels == 0) return refuse("the host's campaign archive cannot be read");

  std::map<int, std::vector<uint8_t>> maps;  // the archive's entries, read once each
  std::optional<gameplay::Replay> previous;
  gameplay::Replay r;
  GameVerdict verdict;
  verdict.ok = true;
  verdict.replays = files.size();
  // Refusals count the work done up to them.
  const auto fail = [&verdict](std::string reason) {
    GameVerdict v = refuse(std::move(reason));
    v.frames = verdict.frames;
    v.replays = verdict.replays;
    v.inflated = verdict.inflated;
    return v;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    // The reader stops at what is left of the budget, so a replay past it costs no more
    // than the budget to refuse.
    gameplay::ReplayBounds bounds;
    bounds.bodyBytes = budget.bodyBytes;
    bounds.frames = budget.frames;
    bounds.clicks = budget.clicks;
    const bool decoded = gameplay::decodeReplay(files[i], r, error, bounds);
    budget.bodyBytes -= std::min(budget.bodyBytes, bounds.inflated);
    verdict.inflated += bounds.inflated;
    if (!decoded) {
      if (bounds.inflated >= bounds.bodyBytes || error.rfind("replay too long", 0) == 0) {
        GameVerdict v = fail(nth(i) + ": more to play than the host plays for one game (" + error + ")");
        v.overBudget = true;
        return v;
      }
      return fail(nth(i) + ": " + error);
    }
    budget.frames -= r.frames();
    budget.clicks -= r.clicks.size();
    const gameplay::ReplayStart& s = r.start;
    const std::string which = nth(i) + " (level " + std::to_string(s.campaignLevel) + ")";
    if (s.customMode) return fail(nth(i) + " is a custom level");

    if (!previous) {
      if (s.score != 0) return fail("the game starts at score " + std::to_string(s.score) + ", not 0");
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
        return fail(which + " follows level " + std::to_string(p.start.campaignLevel) + " " +
                      gameplay::replayEndName(p.result.end) + ": level " + std::to_string(level) + " was next");
      if (s.score != start && !restarted)
        return fail(which + " starts at score " + std::to_string(s.score) + ", the game stood at " +
                      std::to_string(start));
      if (s.difficulty != p.start.difficulty) return fail(which + " changes the difficulty");
    }

    if (s.campaignLevel < 1 || s.campaignLevel > levels)
      return fail(which + ": the campaign has levels 1 to " + std::to_string(levels));
    auto entry = maps.find(s.campaignLevel);
    if (entry == maps.end()) {
      auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(s.campaignLevel));
      if (!bytes) return fail(which + ": the host cannot read that level");
      entry = maps.emplace(s.campaignLevel, std::move(*bytes)).first;
    }
    if (s.mapFile != entry->second) return fail(which + " is not played on the host's map of that level");

    gameplay::World world;
    const gameplay::ReplayVerdict played = gameplay::playReplay(r, world);
    verdict.frames += r.frames();
    if (!played.reproduced)
      return fail(which + " diverges at frame " + std::to_string(played.frame) + ": " + played.reason);
    if (r.result.end == gameplay::ReplayEnd::Won) {
      const uint32_t ms = gameplay::runTimeMs(r);
      verdict.won.push_back({s.campaignLevel, int64_t(r.result.score) - s.score, int64_t(r.clicks.size()),
                             int64_t(ms), files[i]});
    }
    previous = std::move(r);
  }

  // A game ends when the player leaves a level, or on the results panel after any level
  // won or lost (its Menu), or with the last level won: every ending counts at the score
  // the last run ended with.
  const gameplay::Replay& last = *previous;
  if (last.result.score != score)
    return fail("the replays end at score " + std::to_string(last.result.score) + ", not " + std::to_string(score));
  return verdict;
}

}  // namespace server
