/*
 * Plays uploaded replays again to decide jobs: a campaign game bundle, a map upload with its
 * proof, or a run on a published map. Each check builds gameplay::ReplayBounds from the caller's
 * CheckBudget and decodes within them. It then subtracts from the budget what decoding and playing
 * used, refused or not, and records frames, replays and inflated bytes in the verdict so checkWork
 * can price the job. Campaign games must also chain level to level and score to score, with each
 * level's map read from the host's archive at most once per call.
 */
#include "replay_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "editor/publish.h"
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

// Example: 1000 frames, 2 replays and 6400 inflated bytes cost 4096 + 1000 + 8192 + 100 = 13388.
int64_t work(size_t frames, size_t replays, size_t inflated) {
  return kWorkPerJob + int64_t(frames) + int64_t(replays) * kWorkPerReplay + int64_t(inflated) / kInflatedBytesPerWork;
}

// Whether a refused replay asked for more than the bounds let be played, and what its
// inflation cost: the reader gives back nothing of a body past its bound (inflated 0),
// yet it inflated up to the bound to find out.
struct BoundedDecode {
  bool overBudget = false;
  size_t inflated = 0;
};
// bounds.inflated is what the reader reports it inflated; a decode that succeeded is never over
// budget.
BoundedDecode judgeDecode(bool decoded, const std::string& error, const gameplay::ReplayBounds& bounds) {
  BoundedDecode d;
  d.inflated = bounds.inflated;
  if (decoded) return d;
  // rfind at position 0 is a starts-with test on the reader's error text, so these checks rely on
  // the exact opening words of its messages.
  const bool tooLarge = error.rfind("replay too large when inflated", 0) == 0;
  // A body refused for size is charged the bound it was stopped at, capped by kMaxReplayBodyBytes.
  // With 1 MiB of budget left, such a body counts 1 MiB even though the reader reports less.
  if (tooLarge) d.inflated = std::max(d.inflated, std::min(bounds.bodyBytes, gameplay::kMaxReplayBodyBytes));
  // Over budget when the body was refused for size, when inflation reached the byte bound, or when
  // the replay was refused as too long.
  d.overBudget = tooLarge || bounds.inflated >= bounds.bodyBytes || error.rfind("replay too long", 0) == 0;
  return d;
}

gameplay::ReplayBounds boundsOf(const CheckBudget& budget) {
  gameplay::ReplayBounds bounds;
  bounds.bodyBytes = budget.bodyBytes;
  bounds.frames = budget.frames;
  bounds.clicks = budget.clicks;
  return bounds;
}

}  // namespace

int64_t checkWork(const GameVerdict& v) { return work(v.frames, v.replays, v.inflated); }
int64_t checkWork(const MapVerdict& v) { return work(v.frames, 1, v.inflated); }
int64_t checkWork(const MapRunVerdict& v) { return work(v.frames, 1, v.inflated); }

MapVerdict checkMapUpload(std::span<const uint8_t> bytes, CheckBudget& budget) {
  MapVerdict v;
  editor::PublishUpload upload;
  std::string error;
  if (!editor::decodePublishUpload(bytes, upload, error)) {
    v.reason = "damaged upload: " + error;
    return v;
  }
  gameplay::ReplayBounds bounds = boundsOf(budget);
  editor::PublicationCheck check = editor::checkPublication(upload, bounds);
  // checkPublication counts a body past its bound as inflated to the bound already.
  v.inflated = check.inflated;
  v.frames = check.frames;
  v.overBudget = check.overBudget;
  // Each subtraction stops at zero instead of wrapping the unsigned count.
  budget.bodyBytes -= std::min(budget.bodyBytes, check.inflated);
  budget.frames -= std::min(budget.frames, check.frames);
  budget.clicks -= std::min(budget.clicks, check.clicks);
  if (!check.ok) {
    // All reasons are joined one per line, and an empty list still yields a reason.
    for (const std::string& r : check.reasons) v.reason += (v.reason.empty() ? "" : "\n") + r;
    if (v.reason.empty()) v.reason = "refused";
    return v;
  }
  v.ok = true;
  v.digest = std::move(check.digest);
  v.meta = std::move(check.meta);
  v.map = std::move(upload.map);
  v.proof = std::move(upload.proof);
  return v;
}

MapRunVerdict checkMapRun(std::span<const uint8_t> replay, std::span<const uint8_t> mapBytes, CheckBudget& budget) {
  MapRunVerdict v;
  // An empty map means the worker found no map row for the job.
  if (mapBytes.empty()) {
    v.reason = "no such map";
    return v;
  }
  gameplay::Replay r;
  std::string error;
  gameplay::ReplayBounds bounds = boundsOf(budget);
  const bool decoded = gameplay::decodeReplay(replay, r, error, bounds);
  const BoundedDecode d = judgeDecode(decoded, error, bounds);
  v.inflated = d.inflated;
  // Inflation is charged before the decode's outcome is looked at, so a refused replay pays for
  // it.
  budget.bodyBytes -= std::min(budget.bodyBytes, d.inflated);
  if (!decoded) {
    v.overBudget = d.overBudget;
    v.reason = d.overBudget ? "more to play than the host plays for one run (" + error + ")" : error;
    return v;
  }
  // Frames and clicks are taken before playing, and stay taken when the run is refused afterwards.
  budget.frames -= std::min(budget.frames, r.frames());
  budget.clicks -= std::min(budget.clicks, r.clicks.size());
  if (!std::equal(r.start.mapFile.begin(), r.start.mapFile.end(), mapBytes.begin(), mapBytes.end()))
    return v.reason = "the run was played on other map bytes", v;
  if (r.start.difficulty != editor::kPublishDifficulty) return v.reason = "the run is not at hard", v;
  gameplay::World world;
  const gameplay::ReplayVerdict played = gameplay::playReplay(r, world);
  // frames is set only once the run has been played, so earlier refusals leave it 0.
  v.frames = r.frames();
  if (!played.reproduced) return v.reason = gameplay::replayDivergence(played), v;
  if (r.result.end != gameplay::ReplayEnd::Won)
    return v.reason = std::string("the run is not won (") + gameplay::replayEndName(r.result.end) + ")", v;
  v.ok = true;
  // The score the run added is the end score minus the start score, in 64 bits.
  v.levelScore = int64_t(r.result.score) - r.start.score;
  v.clicks = int64_t(r.clicks.size());
  v.timeMs = int64_t(gameplay::runTimeMs(r));
  return v;
}

GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score) {
  CheckBudget budget;
  // The short form checks against a full budget of its own.
  return checkCampaignGame(bundle, archive, score, budget);
}

GameVerdict checkCampaignGame(std::span<const uint8_t> bundle, const std::filesystem::path& archive, int32_t score,
                              CheckBudget& budget) {
  std::vector<std::span<const uint8_t>> files;
  std::string error;
  if (!gameplay::decodeReplayBundle(bundle, gameplay::kMaxBundleReplays, files, error)) return refuse(error);
  // A bundle with no replays is refused before the archive is touched.
  if (files.empty()) return refuse("no replays");
  const int levels = levelfiles::countPackEntries(archive);
  // A count of zero levels is taken as an archive that cannot be read.
  if (levels == 0) return refuse("the host's campaign archive cannot be read");

  // Each level's map is read from the archive once and compared against every replay of that
  // level.
  std::map<int, std::vector<uint8_t>> maps;  // the archive's entries, read once each
  std::optional<gameplay::Replay> previous;
  gameplay::Replay r;
  GameVerdict verdict;
  verdict.ok = true;
  verdict.replays = files.size();
  // Refusals count the work done up to them.
  const auto fail = [&verdict](std::string reason) {
    // Refusals carry the frames, replays and inflated bytes counted so far, so checkWork charges
    // refused games too.
    GameVerdict v = refuse(std::move(reason));
    v.frames = verdict.frames;
    v.replays = verdict.replays;
    v.inflated = verdict.inflated;
    return v;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    // The reader stops at what is left of the budget, so a replay past it costs no more
    // than the budget to refuse.
    gameplay::ReplayBounds bounds = boundsOf(budget);
    // The bounds are rebuilt from what is left before each replay, so later replays meet smaller
    // bounds.
    const bool decoded = gameplay::decodeReplay(files[i], r, error, bounds);
    const BoundedDecode d = judgeDecode(decoded, error, bounds);
    budget.bodyBytes -= std::min(budget.bodyBytes, d.inflated);
    verdict.inflated += d.inflated;
    if (!decoded) {
      if (d.overBudget) {
        GameVerdict v = fail(nth(i) + ": more to play than the host plays for one game (" + error + ")");
        v.overBudget = true;
        return v;
      }
      return fail(nth(i) + ": " + error);
    }
    // Unlike the map checks, these subtractions are not held at zero.
    budget.frames -= r.frames();
    budget.clicks -= r.clicks.size();
    const gameplay::ReplayStart& s = r.start;
    const std::string which = nth(i) + " (level " + std::to_string(s.campaignLevel) + ")";
    if (s.customMode) return fail(nth(i) + " is a custom level");

    // Only the first replay is held to score 0; each later one is held to the game's score after
    // the previous run.
    if (!previous) {
      if (s.score != 0) return fail("the game starts at score " + std::to_string(s.score) + ", not 0");
    } else {
      const gameplay::Replay& p = *previous;
      const bool won = p.result.end == gameplay::ReplayEnd::Won;
      // A won level moves to the next one, and a lost or left level repeats. After level 3 won,
      // level 4 must follow; after level 3 lost, level 3 comes again.
      const int level = won ? p.start.campaignLevel + 1 : p.start.campaignLevel;
      const bool left = p.result.end == gameplay::ReplayEnd::Left;
      // Example: a level left after starting at 500 and ending at 620 lets the next run start at
      // 500. One that ended at 480 lets it start at 480, or at 500 as a restart.
      const int32_t start = left ? std::min(p.start.score, p.result.score) : p.result.score;
      // After a left level the game either went back to it from the name entry (the
      // smaller score) or restarted it at the score it had started with.
      const bool restarted = left && s.score == p.start.score;
      // The chain checks run before the level range check, so their message names the expected
      // level.
      if (s.campaignLevel != level)
        return fail(which + " follows level " + std::to_string(p.start.campaignLevel) + " " +
                      gameplay::replayEndName(p.result.end) + ": level " + std::to_string(level) + " was next");
      if (s.score != start && !restarted)
        return fail(which + " starts at score " + std::to_string(s.score) + ", the game stood at " +
                      std::to_string(start));
      if (s.difficulty != p.start.difficulty) return fail(which + " changes the difficulty");
    }

    // The range is checked against the archive's entry count.
    if (s.campaignLevel < 1 || s.campaignLevel > levels)
      return fail(which + ": the campaign has levels 1 to " + std::to_string(levels));
    auto entry = maps.find(s.campaignLevel);
    if (entry == maps.end()) {
      auto bytes = levelfiles::readPackEntryToMemory(archive, "level" + std::to_string(s.campaignLevel));
      if (!bytes) return fail(which + ": the host cannot read that level");
      entry = maps.emplace(s.campaignLevel, std::move(*bytes)).first;
    }
    // The map bytes must equal the archive's entry byte for byte.
    if (s.mapFile != entry->second) return fail(which + " is not played on the host's map of that level");

    gameplay::World world;
    const gameplay::ReplayVerdict played = gameplay::playReplay(r, world);
    verdict.frames += r.frames();
    if (!played.reproduced)
      return fail(which + " diverges at frame " + std::to_string(played.frame) + ": " + played.reason);
    // Only won runs become record candidates. Their file is a span into bundle and is valid only
    // while the caller's bundle lives.
    if (r.result.end == gameplay::ReplayEnd::Won) {
      const uint32_t ms = gameplay::runTimeMs(r);
      verdict.won.push_back({s.campaignLevel, int64_t(r.result.score) - s.score, int64_t(r.clicks.size()),
                             int64_t(ms), files[i]});
    }
    // The played replay becomes previous, and r is decoded into afresh on the next pass.
    previous = std::move(r);
  }

  // A game ends when the player leaves a level, or on the results panel after any level
  // won or lost (its Menu), or with the last level won: every ending counts at the score
  // the last run ended with.
  const gameplay::Replay& last = *previous;
  // previous is set here, because the bundle was not empty and every pass either returned or
  // stored its replay.
  if (last.result.score != score)
    return fail("the replays end at score " + std::to_string(last.result.score) + ", not " + std::to_string(score));
  return verdict;
}

}  // namespace server
