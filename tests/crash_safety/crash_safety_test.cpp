// Every writer of crash_writers.h, killed at random moments while it writes and held
// to a file-size limit. Set KORVANA_KILL_SEED to replay the kill moments of a failed run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "kill_loop.h"
#include "temp_dir.h"

namespace crash_safety {
namespace {

constexpr int kRounds = 100;

uint32_t killSeed() {
  if (const char* text = std::getenv("KORVANA_KILL_SEED")) return uint32_t(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

bool hasTemporaries(const fs::path& dir) {
  for (const auto& name : listFolder(dir))
    if (name.find(".tmp-") != std::string::npos) return true;
  return false;
}

class CrashSafety : public ::testing::TestWithParam<std::string> {
 protected:
  CrashWriter& writer() { return *findCrashWriter(GetParam()); }
};

TEST_P(CrashSafety, KilledWhileWritingLeavesTheLastOrTheNextVersionWhole) {
  TempDir dir;
  const uint32_t seed = killSeed();
  const KillLoopReport report = runKillLoop(KORVANA_CRASH_WRITER, writer(), dir.path, kRounds, seed);
  EXPECT_EQ(report.failure, "");
  EXPECT_EQ(report.rounds, kRounds);
  std::printf("%s: %d rounds (seed %u): the last version written %d times, the next one %d times\n",
              GetParam().c_str(), report.rounds, seed, report.heldLastWritten, report.heldNext);
}

TEST_P(CrashSafety, AWriteOverTheFileSizeLimitFailsAndKeepsTheOldFile) {
  TempDir dir;
  writer().prepare(dir.path);
  ASSERT_EQ(runOnce(KORVANA_CRASH_WRITER, GetParam(), dir.path, 1), 0);
  ASSERT_EQ(runOnce(KORVANA_CRASH_WRITER, GetParam(), dir.path, 2), 0);
  ASSERT_TRUE(writer().holds(dir.path, 2));

  // 8 bytes is less than any version of any of these files.
  EXPECT_EQ(runOnce(KORVANA_CRASH_WRITER, GetParam(), dir.path, 3, 8), 3) << "the writer did not report the failure";
  EXPECT_TRUE(writer().holds(dir.path, 2)) << "the old file is gone:" << describeFolder(dir.path);
  EXPECT_FALSE(hasTemporaries(dir.path)) << describeFolder(dir.path);

  // Without the limit the next write goes through again.
  EXPECT_EQ(runOnce(KORVANA_CRASH_WRITER, GetParam(), dir.path, 3), 0);
  EXPECT_TRUE(writer().holds(dir.path, 3));
}

std::vector<std::string> writerNames() {
  std::vector<std::string> names;
  for (const auto& w : crashWriters()) names.push_back(w->name());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashSafety, ::testing::ValuesIn(writerNames()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
});

}  // namespace
}  // namespace crash_safety
