#pragma once
// The clock the world is stepped by. It is the real millisecond clock less the time
// spent paused and plus the time gained fast-forwarding, so it never jumps: a paused
// game takes no steps, and on resuming the next step comes one frame after the last.
#include <array>
#include <cstdint>

namespace shell {

inline constexpr int kFastForwardSteps = 3;

struct PlayClock {
  bool paused = false;
  bool pauseToggled = false;  // P was pressed: the next frame pauses or resumes
  bool fastForward = false;   // F is held
  bool held = false;          // a card, panel or menu over the level holds it still
  bool stopped = false;       // the game clock stands (pause or hold) since pausedAtMs
  uint32_t pausedAtMs = 0;    // the real clock when the clock stopped (pause or hold)
  uint32_t frameRealMs = 0;   // the real clock the latest frame was given
  uint32_t behindMs = 0;      // the real clock minus the game clock (wraps like the clock)
};

// What one drawn frame does with the world.
struct FrameClock {
  uint32_t nowMs = 0;  // the game clock of the frame
  int steps = 1;       // 0 while paused, kFastForwardSteps while fast-forwarding
  std::array<uint32_t, kFastForwardSteps> stepMs{};  // the game clock of each step
  bool fast = false;
};

// The game clock at a real clock reading (frozen while paused).
uint32_t gameClockAt(const PlayClock& clock, uint32_t realMs);

// A frame at realMs with the frame's timeScale: takes a pending pause or resume, then
// plans the frame's steps. Fast-forwarding, the three steps are one frame's worth of
// game time apart (timeScale / 70 s each) and the game clock gains two frames.
FrameClock advanceClock(PlayClock& clock, uint32_t realMs, float timeScale);

// How long a replay's viewer waits between two recorded frames whose clocks read fromMs
// and toMs: the recorded step, but no more than a second (a step no game frame takes,
// such as one of 2^32 - 1 ms in a damaged file, would otherwise hold the viewer for weeks).
uint32_t pacedStepMs(uint32_t fromMs, uint32_t toMs);

// Ends a pause at realMs (leaving the level, restarting it); nothing when not paused.
// A hold stays.
void resumeClock(PlayClock& clock, uint32_t realMs);

// A hold stops the game clock as a pause does, apart from it: a pause taken or ended
// during a hold keeps the clock still until the hold ends too. Both take effect at the
// next frame's reading, as P does, so the clock is keyed only to the readings the frames
// are given: a hold taken and released between two frames changes nothing.
void holdClock(PlayClock& clock);
void releaseClock(PlayClock& clock);

}  // namespace shell
