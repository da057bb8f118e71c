/*
 * Sequences levels and scores them on the World without touching files. The request functions
 * reset the view and return a LevelRequest. The caller loads that map, then calls
 * startRequestedLevel (which ends in startLoadedLevel) or levelMissing. During play scoreConvicts
 * removes faded convicts, scores them and decides won or lost, and afterLevelEnd picks the next
 * request. score is kept between 0 and the int32 maximum, and bankedScore is the campaign score
 * that losses and Back fall back to.
 */
#include "gameplay/level_flow.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace gameplay {
namespace {

void outcome(Events& events, EventType type) {
  Event e;
  e.type = type;
  events.push_back(e);
}

void scoreEvent(Events& events, EventType type, int colour, int32_t score) {
  Event e;
  e.type = type;
  e.colour = colour;
  e.score = score;
  events.push_back(e);
}

// A penalty larger than the score gives 0, not a negative score. A large reward stops at the int32
// maximum.
int32_t clampScore(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// "level%d": the number after the prefix; false when the text does not start so.
bool levelNumberOf(std::string_view text, int& n) {
  constexpr std::string_view prefix = "level";
  // "level 12" gives 12 and "level+3" gives 3, while "levels" is refused. Text after the digits is
  // ignored, so "level12x" gives 12.
  if (text.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = text.substr(prefix.size());
  size_t lead = 0;
  while (lead < rest.size() && (rest[lead] == ' ' || rest[lead] == '\t')) ++lead;
  rest.remove_prefix(lead);
  // from_chars does not accept a leading '+', so it is removed here.
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  return ec == std::errc() && ptr != rest.data();
}

}  // namespace

void resetLevelView(World& w) {
  w.camera = OrbitCamera{};
  w.camera.distance = w.cameraSetting;
  // Every caller sets bannerUntil first, so the first release falls when the new banner ends.
  w.nextReleaseMs = w.bannerUntil;
}

void startLoadedLevel(World& w, std::string bannerText, uint32_t nowMs, Events& events) {
  // Counting convicts and placing cars come first, then any walkers of the previous level are
  // dropped. levelStartScore is what restartLevel returns to.
  countConvicts(w, nowMs);
  placeCars(w);
  w.convicts.clear();
  w.deadCount = 0;
  w.escapedCount = 0;
  w.bannerText = std::move(bannerText);
  w.levelStartScore = w.score;
  Event started;
  started.type = EventType::LevelStarted;
  // A custom map reports level 0.
  started.level = w.customMode ? 0 : w.campaignLevel;
  started.text = w.bannerText;
  events.push_back(started);
  Event siren;
  siren.type = EventType::Siren;
  events.push_back(siren);
}

LevelRequest campaignLevelRequest(World& w, int n) {
  resetLevelView(w);
  LevelRequest r;
  r.kind = LevelRequest::Kind::Campaign;
  r.campaignLevel = n;
  return r;
}

LevelRequest customLevelRequest(World& w) {
  // customCount is refreshed from the list on every request.
  w.customCount = static_cast<uint16_t>(w.customMarked.size());
  if (w.customCount == 0) return {};
  // An index past the last marked map gives no request, which afterLevelEnd turns into CustomOver.
  if (w.customIndex >= w.customMarked.size()) return {};
  resetLevelView(w);
  LevelRequest r;
  r.kind = LevelRequest::Kind::Custom;
  r.customItem = w.customMarked[w.customIndex];
  return r;
}

void startRequestedLevel(World& w, const LevelRequest& request, uint32_t nowMs, Events& events) {
  if (request.kind == LevelRequest::Kind::Campaign) {
    char banner[32];
    std::snprintf(banner, sizeof banner, "Level %d", request.campaignLevel);
    startLoadedLevel(w, banner, nowMs, events);
  } else if (request.kind == LevelRequest::Kind::Custom) {
    const std::string& item = request.customItem;
    // The last four characters are dropped as the extension: "maze.map" becomes "maze", and a name
    // of four characters or fewer gives an empty banner.
    startLoadedLevel(w, item.size() > 4 ? item.substr(0, item.size() - 4) : std::string(), nowMs, events);
  }
}

void levelMissing(const LevelRequest& request, Events& events) {
  if (request.kind == LevelRequest::Kind::Campaign) outcome(events, EventType::CampaignOver);
  if (request.kind == LevelRequest::Kind::Custom) outcome(events, EventType::CustomOver);
}

LevelRequest campaignPlay(World& w, std::string_view selectedRow, uint32_t nowMs) {
  int n = 0;
  // With no row or a row that is not "level<n>", nothing in the world changes and no request comes
  // back.
  if (selectedRow.empty() || !levelNumberOf(selectedRow, n)) return {};
  w.bannerUntil = nowMs + kStartBannerMs;
  w.campaignLevel = static_cast<uint16_t>(n);
  w.customMode = 0;
  w.score = 0;
  w.bankedScore = 0;
  return campaignLevelRequest(w, n);
}

LevelRequest customPlay(World& w, const std::vector<std::string>& markedRows, uint32_t nowMs,
                        uint8_t difficulty) {
  // Any difficulty outside 1..3 becomes 3.
  w.difficulty = difficulty >= 1 && difficulty <= 3 ? difficulty : 3;
  w.customMarked = markedRows;
  w.customCount = static_cast<uint16_t>(markedRows.size());
  // With no marked rows the list and count are still replaced, but no level is requested.
  if (w.customCount == 0) return {};
  w.customIndex = 0;
  w.bannerUntil = nowMs + kStartBannerMs;
  w.campaignLevel = 0;
  w.customMode = 1;
  w.score = 0;
  return customLevelRequest(w);
}

LevelRequest backToLevel(World& w, uint32_t nowMs) {
  w.bannerUntil = nowMs + kStartBannerMs;
  w.customMode = 0;
  // Both scores end at the lower of the two: score 40 with bank 100 gives 40 and 40, and score 120
  // with bank 100 gives 100 and 100.
  if (w.score < w.bankedScore)
    w.bankedScore = w.score;
  else
    w.score = w.bankedScore;
  return campaignLevelRequest(w, w.campaignLevel);
}

LevelRequest restartLevel(World& w, uint32_t nowMs) {
  w.bannerUntil = nowMs + kStartBannerMs;
  // The score goes back to what it was when the level started, so the points won or lost in the
  // abandoned try are undone.
  w.score = w.levelStartScore;
  if (w.customMode) return customLevelRequest(w);
  return campaignLevelRequest(w, w.campaignLevel);
}

LevelEnd scoreConvicts(World& w, uint32_t nowMs, Events& events) {
  const int d = w.difficulty;
  int alive = 0;
  // alive falls with each escape below, so the loss test only counts walkers who can still escape.
  for (const Convict& c : w.convicts) alive += c.alive ? 1 : 0;

  // The end tests sit inside this loop, so with no convicts on the grid no level ends in this
  // frame. The tests are checked after every convict, whether or not it faded.
  for (size_t i = 0; i < w.convicts.size(); ++i) {
    const Convict& c = w.convicts[i];
    // A convict is treated as gone once its alpha has faded to 5 or less. Alive ones escape and
    // dead ones are counted as deaths.
    if (c.alpha <= 5) {
      const int colour = c.colour;
      if (c.alive) {
        w.escapedCount = static_cast<int16_t>(w.escapedCount + 1);
        w.score = clampScore(int64_t{w.score} + escapeReward(d));
        --alive;
        scoreEvent(events, EventType::Escape, colour, w.score);
      } else {
        w.deadCount = static_cast<int16_t>(w.deadCount + 1);
        w.score = clampScore(afterDeathPenalty(w.score, d));
        scoreEvent(events, EventType::Death, colour, w.score);
      }
      // The convict moving into this place is examined in the next frame.
      w.convicts.erase(w.convicts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Lost once the convicts still walking cannot bring the escapes to the target.
    if (w.jailCount == 0 && w.escapedCount + alive < w.targetCount) {
      // Loss example: target 5, escaped 2, 2 alive and an empty jail gives 4 < 5, so the level is
      // lost.
      w.bannerUntil = nowMs + kEndBannerMs;
      w.convicts.clear();
      // The loss costs the target count times one escape reward, floored at 0, and that score is
      // banked.
      w.score = clampScore(int64_t{w.score} - int64_t{w.targetCount} * escapeReward(d));
      w.bankedScore = w.score;
      scoreEvent(events, EventType::LevelLost, 0, w.score);
      // The event just pushed carries how many convicts were still walking.
      events.back().count = alive;
      return LevelEnd::Lost;
    }
    // Equality is the win, tested after the loss so that the loss test runs first.
    if (w.escapedCount == w.targetCount) {
      w.bannerUntil = nowMs + kEndBannerMs;
      w.convicts.clear();
      scoreEvent(events, EventType::LevelWon, 0, w.score);
      return LevelEnd::Won;
    }
  }
  return LevelEnd::None;
}

LevelRequest afterLevelEnd(World& w, LevelEnd end, Events& events) {
  if (end == LevelEnd::None) return {};
  if (w.customMode) {
    if (end == LevelEnd::Won) {
      // The score runs on through the marked maps; nothing is banked.
      if (w.customCount < w.customIndex) {
        outcome(events, EventType::CustomOver);
        return {};
      }
      // Only a win moves to the next marked map; a lost custom level requests the same index
      // again.
      w.customIndex = static_cast<uint16_t>(w.customIndex + 1);
    }
    // When the index has reached the end of the list this gives no request, and the sequence ends
    // with CustomOver.
    LevelRequest next = customLevelRequest(w);
    if (!next) outcome(events, EventType::CustomOver);
    return next;
  }
  // A lost campaign level is played again; scoreConvicts has already banked the reduced score.
  if (end == LevelEnd::Lost) return campaignLevelRequest(w, w.campaignLevel);
  // A won campaign level banks the score before the level number moves on.
  w.bankedScore = w.score;
  w.campaignLevel = static_cast<uint16_t>(w.campaignLevel + 1);
  LevelRequest next = campaignLevelRequest(w, w.campaignLevel);
  next.progressReached = w.campaignLevel;
  return next;
}

}  // namespace gameplay
