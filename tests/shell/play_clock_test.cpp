// The game clock of pause and fast-forward: the steps a run of drawn frames takes, and
// the clocks it hands them. A pause takes out time without a jump, so a paused run steps
// the world exactly as the same run without the pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/play_clock.h"

namespace {

using shell::PlayClock;

constexpr float kScale = 1.0f;  // 70 frames a second: a frame is 14 ms of game time

// One drawn frame: what happens before it, then its real clock.
struct Frame {
  uint32_t realMs;
  bool togglePause = false;
  bool fast = false;
};

// The clocks of every step the frames take, in order.
std::vector<uint32_t> stepClocks(const std::vector<Frame>& frames, PlayClock clock = {}) {
  std::vector<uint32_t> steps;
  for (const Frame& f : frames) {
    if (f.togglePause) clock.pauseToggled = !clock.pauseToggled;
    clock.fastForward = f.fast;
    const shell::FrameClock planned = shell::advanceClock(clock, f.realMs, kScale);
    EXPECT_EQ(planned.fast, f.fast && !clock.paused);
    for (int i = 0; i < planned.steps; ++i) steps.push_back(planned.stepMs[static_cast<size_t>(i)]);
    if (planned.steps > 0) {
      EXPECT_EQ(planned.nowMs, steps.back());
    }
  }
  return steps;
}

TEST(PlayClock, APauseTakesNoStepsAndResumesWithoutAJump) {
  // 14 ms frames from 1000; P before the frame at 1042, P again before the frame at 5046.
  std::vector<Frame> paused;
  for (uint32_t t = 1000; t <= 6000; t += 14) {
    Frame f{t};
    f.togglePause = t == 1042 || t == 5046;
    paused.push_back(f);
  }
  const std::vector<uint32_t> steps = stepClocks(paused);
  // Three frames before the pause, then nothing for four seconds, then one step a frame,
  // the first one frame after the last before the pause.
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ((std::vector<uint32_t>(steps.begin(), steps.begin() + 4)), (std::vector<uint32_t>{1000, 1014, 1028, 1042}));
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 14u) << "step " << i;
  EXPECT_EQ(steps.size(), paused.size() - (5046 - 1042) / 14);

  // The same run without the pause, started where the game clock stands: the same steps.
  std::vector<Frame> straight;
  for (uint32_t t = 1000; t < 1000 + 14 * steps.size(); t += 14) straight.push_back({t});
  EXPECT_EQ(stepClocks(straight), steps);
}

TEST(PlayClock, FastForwardRunsThreeFramesOfStepsPerFrame) {
  std::vector<Frame> frames{{1000}, {1014, false, true}, {1028, false, true}, {1042}, {1056}};
  const std::vector<uint32_t> steps = stepClocks(frames);
  // Each fast frame gains two frames of game time, and its steps stand a frame apart.
  EXPECT_EQ(steps, (std::vector<uint32_t>{1000, 1014, 1028, 1042, 1056, 1070, 1084, 1098, 1112}));
}

TEST(PlayClock, HoldsWhilePausedAndFastForwardWaitsForTheResume) {
  PlayClock clock;
  shell::advanceClock(clock, 500, kScale);
  clock.pauseToggled = true;
  clock.fastForward = true;
  const shell::FrameClock first = shell::advanceClock(clock, 514, kScale);
  EXPECT_EQ(first.steps, 0);
  EXPECT_FALSE(first.fast);
  EXPECT_EQ(first.nowMs, 514u);
  // The clock every menu action and the release timer read holds too.
  EXPECT_EQ(shell::gameClockAt(clock, 9000), 514u);
  EXPECT_EQ(shell::advanceClock(clock, 9000, kScale).steps, 0);
  // Leaving the level ends the pause: the clock goes on from where it stood.
  shell::resumeClock(clock, 9100);
  EXPECT_FALSE(clock.paused);
  EXPECT_EQ(shell::gameClockAt(clock, 9100), 514u);
  clock.fastForward = false;
  EXPECT_EQ(shell::advanceClock(clock, 9114, kScale).stepMs[0], 528u);
}

TEST(PlayClock, WrapsWithTheRealClock) {
  // The millisecond clock wraps after 49 days; the game clock wraps with it, step by step.
  const uint32_t start = 0xFFFFFFF0u;
  std::vector<Frame> frames{{start}, {start + 14, true}, {start + 2014, true}, {start + 2028}};
  EXPECT_EQ(stepClocks(frames), (std::vector<uint32_t>{start, start + 14, start + 28}));
}

}  // namespace

// A card, panel or menu holds the clock as a pause does, from the next frame's reading; a
// pause begun or ended under the hold does not start the clock early, and the steps after
// it follow on without a jump.
TEST(PlayClock, HoldsAndPausesOverlap) {
  PlayClock clock;
  const auto step = [&](uint32_t real) {
    const shell::FrameClock f = shell::advanceClock(clock, real, kScale);
    return f.steps == 0 ? std::optional<uint32_t>() : std::optional<uint32_t>(f.stepMs[0]);
  };
  EXPECT_EQ(step(1000), 1000u);
  shell::holdClock(clock);
  EXPECT_FALSE(step(1014));
  EXPECT_EQ(shell::gameClockAt(clock, 9999), 1014u);
  clock.pauseToggled = true;  // P under the hold
  EXPECT_FALSE(step(2000));
  shell::releaseClock(clock);
  EXPECT_FALSE(step(3100));   // still paused
  clock.pauseToggled = true;
  EXPECT_EQ(step(4000), 1014u);  // the clock stood still through hold and pause
  shell::holdClock(clock);
  shell::resumeClock(clock, 4200);  // leaving play ends a pause, never a hold
  EXPECT_FALSE(step(4300));
  shell::releaseClock(clock);
  EXPECT_EQ(step(5014), 1314u);
  EXPECT_EQ(step(5028), 1328u);
}

// Nothing of the hold reads the wall clock: a hold taken and let go between two frames
// changes no step, and one taken before the first frame keeps the level's start.
TEST(PlayClock, HoldFollowsTheFramesReadingsOnly) {
  std::vector<uint32_t> straight, held;
  for (std::vector<uint32_t>* out : {&straight, &held}) {
    PlayClock clock;
    for (uint32_t i = 0; i < 6; ++i) {
      if (out == &held && i == 3) {
        shell::holdClock(clock);
        shell::releaseClock(clock);
      }
      out->push_back(shell::advanceClock(clock, 2000 + 14 * i, kScale).stepMs[0]);
    }
  }
  EXPECT_EQ(held, straight);

  PlayClock clock;
  shell::holdClock(clock);  // the card of a level started at 10000
  EXPECT_EQ(shell::advanceClock(clock, 10000, kScale).steps, 0);
  EXPECT_EQ(shell::advanceClock(clock, 60000, kScale).nowMs, 10000u);
  shell::releaseClock(clock);
  EXPECT_EQ(shell::advanceClock(clock, 60014, kScale).stepMs[0], 10000u);
  EXPECT_EQ(shell::advanceClock(clock, 60028, kScale).stepMs[0], 10014u);
}

// A replay's viewer waits the recorded step between two frames, at most a second: a step
// of 2^32 - 1 ms in a damaged file does not hold it for weeks, and the clock's wrap is a
// step like any other.
TEST(PlayClock, ReplayStepsArePacedAtMostASecond) {
  EXPECT_EQ(shell::pacedStepMs(100, 114), 14u);
  EXPECT_EQ(shell::pacedStepMs(0, 0xFFFFFFFFu), 1000u);
  EXPECT_EQ(shell::pacedStepMs(0xFFFFFFF0u, 4), 20u);
  EXPECT_EQ(shell::pacedStepMs(5, 5), 0u);
}
