#pragma once
// What the overlays over a level in play keep: which one shows, the level run as they see
// it, the results of the level that ended. Part of shell::Game; no module's header.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "gameplay/level_flow.h"
#include "gameplay/world.h"
#include "levelfiles/map_meta.h"

namespace shell {

enum class PlayOverlay : uint8_t { None, Card, Results, Pause, ConfirmEnd };

// A button of an overlay, in the 1024 x 768 virtual screen.
struct OverlayButton {
  int x = 0, y = 0, w = 0, h = 0;
  std::string label;
  bool contains(int vx, int vy) const { return vx >= x && vx < x + w && vy >= y && vy < y + h; }
};

// The level in play as the overlays see it, noted where it starts.
struct LevelRun {
  bool campaign = false;
  int level = 0;               // campaign level number
  std::string customItem;      // custom: the map's file name
  std::string title;           // the map's title, or the archive's name, or the file name
  std::string startBanner;     // the world's banner as the level started (a custom map's file name)
  levelfiles::MapMeta meta;    // what the map file carries
  int convicts = 0;            // in the jail at the start
  int32_t startScore = 0;
  uint32_t playStartMs = 0;    // game clock of the level's start, where a run's time begins
  int clicks = 0;              // arrows turned
};

// What the results panel shows and what its buttons do.
struct LevelResults {
  bool won = false;
  int escaped = 0, needed = 0, convicts = 0;
  int stillOut = 0;  // lost: the convicts still walking when it was lost
  int32_t levelScore = 0, total = 0;
  uint32_t timeMs = 0;
  int clicks = 0;
  bool newBest = false;
  int32_t bestScore = 0, bestClicks = -1;
  uint32_t bestMs = 0;
  bool bestWon = false;
  gameplay::LevelRequest next;      // what Retry or Next loads
  bool sequenceOver = false;        // custom: the marked maps are done (Next ends the run)
  std::string replayPath;           // the run just written
  bool sendRun = false;             // won at hard on a published map: Send run is offered
  gameplay::OrbitCamera camera;     // the pose the level ended with, kept for a retry
};

// Where the name entry's Back goes: the paused level or the results panel.
enum class NameEntryFrom : uint8_t { Nothing, PauseMenu, ResultsPanel };
// What the name entry's Send sends: the campaign game's score to the top ten, or the won
// custom run to its published map's records.
enum class NameEntryFor : uint8_t { Score, MapRun };

struct PlayOverlays {
  PlayOverlay shown = PlayOverlay::None;
  LevelRun run;
  LevelResults results;
  std::optional<uint32_t> cardShownSinceMs;  // the frame clock of the card's first frame
  NameEntryFrom nameEntryFrom = NameEntryFrom::Nothing;
  NameEntryFor nameEntryFor = NameEntryFor::Score;
  bool optionsFromPause = false;     // the options screen returns to the pause menu
  bool tutorialShowing = false;      // the first levels' pointers are up
  // The cells the pointers show: the arrow the first convict comes to, and a car.
  std::optional<std::pair<int, int>> pointerArrow, pointerCar;
  bool pointersChosen = false;
  // What the arrow's pointer said in the frame last drawn (TutorialAdvice) and where its
  // ring was on the virtual screen; None when no pointer was drawn.
  int arrowAdvice = 0;
  std::pair<int, int> arrowAdviceAt{0, 0};
  int selected = 0;                  // keyboard choice in a menu
};

}  // namespace shell
