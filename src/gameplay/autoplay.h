#pragma once
// A built-in player: before each frame it sets the arrows so that every convict on the
// grid walks to a car of its colour. It plans with the game's own rules: for each
// convict a search over the arrows it can reach and the headings they allow, the
// earlier convicts' passages reserved, then each arrow set for the next convict to
// reach it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gameplay/world.h"

namespace gameplay {

struct ArrowClick {
  int x, y;
  bool forward;
};

class AutoPlayer {
 public:
  AutoPlayer();
  ~AutoPlayer();
  AutoPlayer(const AutoPlayer&) = delete;
  AutoPlayer& operator=(const AutoPlayer&) = delete;

  // The clicks to make before this frame's release and updates. The arrow in cell (0, 0)
  // is never clicked (that click turns every arrow), so it counts as fixed.
  std::vector<ArrowClick> decide(const World& world, float timeScale);

  // How much planning the games so far took: the walks between two decisions that were
  // simulated (each is remembered, so a walk counts once per map).
  uint64_t walksSimulated() const;

  // Asked every few thousand simulated updates while planning; true stops the planning
  // at once: decide then returns no clicks and interrupted() says so.
  void setInterrupt(std::function<bool()> interrupt);
  bool interrupted() const;

 private:
  struct Planner;
  std::unique_ptr<Planner> planner_;
};

}  // namespace gameplay
