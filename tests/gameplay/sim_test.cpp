// korvana-sim as level designers use it: text maps compiled by korvana-level, played
// headless, the output compared line by line with stored results; and the autoplayer
// winning maps that need arrow turns.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gameplay/replay.h"

namespace {

namespace fs = std::filesystem;

#if defined(KORVANA_SIM_PATH) && defined(KORVANA_LEVEL_PATH)

// Fixture folder holding the text maps, sim_cases.txt, the stored .out files and any file an @
// option names.
const fs::path kFixtures = KORVANA_GAMEPLAY_FIXTURES;

// Reads in binary mode so stored outputs are compared byte for byte, line endings included.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// status is the raw value pclose returns, not an exit code: comparing it with 0 holds only for a
// normal exit with code 0, and the tests that expect other codes decode it with WIFEXITED and
// WEXITSTATUS. It stays -1 when popen fails.
struct Output {
  int status;
  std::string out;
};

// Runs cmd through the shell and gathers only its standard output, read in 4096-byte chunks until
// end of file; callers add 2>&1 or 2>/dev/null to the command to capture or drop standard error.
Output runCommand(const std::string& cmd) {
  Output r{-1, {}};
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  // pclose comes after the pipe is drained, so the child has finished writing and its wait status
  // is final.
  r.status = ::pclose(pipe);
  return r;
}

// Each test gets its own fresh temporary folder; compiled maps and recorded replays live there and
// are removed in TearDown.
class Sim : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random_device draws make the folder name, so test processes running at the same time do
    // not share a folder.
    dir_ = fs::temp_directory_path() / ("korvana_sim_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  // The map file of a text fixture, compiled with the editor's own writer.
  fs::path compiled(const std::string& map) {
    // Compiles a fixture only on its first use in a test; later calls with the same name reuse the
    // .lvx already in dir_.
    const fs::path out = dir_ / (map + ".lvx");
    if (!fs::exists(out)) {
      const Output r = runCommand(std::string("'") + KORVANA_LEVEL_PATH + "' compile '" +
                               (kFixtures / (map + ".txt")).string() + "' '" + out.string() + "' 2>&1");
      // EXPECT rather than ASSERT: the path is still returned, and the simulator run that follows
      // fails with its own message.
      EXPECT_EQ(r.status, 0) << r.out;
    }
    return out;
  }
  // Runs in the temp folder, so no grafika/ is found and the dying model defaults to 1 frame.
  Output sim(const fs::path& map, const std::string& options) {
    // Only standard output is captured here, so the golden files and result searches see no error
    // text.
    return runCommand("cd '" + dir_.string() + "' && '" + KORVANA_SIM_PATH + "' '" + map.string() + "' " + options);
  }
  fs::path dir_;
};

// Each non-blank line of sim_cases.txt not starting with # gives a case name, a fixture map and
// options; the expected output is the file name.out.
TEST_F(Sim, GoldenOutputs) {
  std::ifstream cases(kFixtures / "sim_cases.txt");
  ASSERT_TRUE(cases);
  std::string line;
  int count = 0;
  while (std::getline(cases, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, map, options, word;
    fields >> name >> map;
    while (fields >> word) {
      // A word starting with @ names a fixture file and becomes its full path, e.g. @x.clicks
      // becomes kFixtures/x.clicks; every option is single-quoted for the shell.
      if (word[0] == '@') word = (kFixtures / word.substr(1)).string();
      options += " '" + word + "'";
    }
    const Output r = sim(compiled(map), options);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, readText(kFixtures / (name + ".out"))) << name;
    ++count;
  }
  // Keeps an empty or unread case list from passing with nothing checked.
  EXPECT_GT(count, 0);
}

TEST_F(Sim, AutoplayWinsMapsThatNeedArrowTurns) {
  struct Case {
    std::string map, options;
  };
  const std::vector<Case> cases = {
      {"fork", "--fps 70"},  {"fork", "--fps 35 --seed 3"}, {"fork", "--fps 60 --seed 11"},
      {"tree", "--fps 70"},  {"tree", "--fps 140 --seed 5"}, {"tree", "--fps 35 --seed 9"},
      {"tree", "--fps 144 --seed 2"},
      {"ring", "--fps 70"},  {"ring", "--fps 35 --seed 8"},
  };
  for (const Case& k : cases) {
    const fs::path map = compiled(k.map);
    // The run without autoplay must not win, which shows each map really needs arrow turns; with
    // autoplay it must win and print no line containing " shot ".
    const Output without = sim(map, "--difficulty 3 " + k.options);
    EXPECT_EQ(without.out.find("result won"), std::string::npos) << k.map << ": won without turning arrows";
    const Output with = sim(map, "--difficulty 3 --autoplay " + k.options);
    EXPECT_NE(with.out.find("result won"), std::string::npos) << k.map << " " << k.options << "\n" << with.out;
    EXPECT_EQ(with.out.find(" shot "), std::string::npos) << k.map << " " << k.options;
  }
}

// Every argument list must exit with code 2 and print nothing on standard output: an out-of-range
// difficulty, zero fps, an option without its value, bad frame lists, an unreadable or missing
// clicks file, a file that is not a map, a missing map and no arguments at all.
TEST_F(Sim, RefusesBadInput) {
  const fs::path map = compiled("straight");
  std::ofstream(dir_ / "bad.clicks") << "12 4 4 middle\n";
  std::ofstream(dir_ / "junk.lvx") << "not a map";
  const std::vector<std::string> bad = {
      "'" + map.string() + "' --difficulty 4",
      "'" + map.string() + "' --fps 0",
      "'" + map.string() + "' --frames",
      "'" + map.string() + "' --counters-at 5,x",
      "'" + map.string() + "' --counters-at ''",
      "'" + map.string() + "' --clicks '" + (dir_ / "bad.clicks").string() + "'",
      "'" + map.string() + "' --clicks '" + (dir_ / "none.clicks").string() + "'",
      "'" + (dir_ / "junk.lvx").string() + "'",
      "'" + (dir_ / "missing.lvx").string() + "'",
      "",
  };
  for (const std::string& args : bad) {
    const Output r = runCommand("'" + std::string(KORVANA_SIM_PATH) + "' " + args + " 2>/dev/null");
    // WIFEXITED is checked first so a run killed by a signal is not read as an exit code.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

TEST_F(Sim, CountersAtTheAskedFramesOfARunAndOfItsReplay) {
  const fs::path map = compiled("fork");
  const fs::path replay = dir_ / "fork.kvr";
  // The frames are asked out of order and include 100000, past the run's end, to check that the
  // output is sorted and that unreached frames are left out.
  const Output run = sim(map, "--difficulty 2 --autoplay --record-replay '" + replay.string() +
                                  "' --counters-at 100000,300,0");
  ASSERT_EQ(run.status, 0) << run.out;
  std::vector<std::string> counters;
  std::istringstream lines(run.out);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 only matches at the start, so this is a prefix test.
    if (line.rfind("counters ", 0) == 0) counters.push_back(line);
    if (line.rfind("result ", 0) == 0) result = line;
  }
  // Frames past the end are not reached; the others come in frame order, frame 0 first.
  ASSERT_EQ(counters.size(), 2u) << run.out;
  EXPECT_EQ(counters[0].rfind("counters frame 0 released 0 jail ", 0), 0u) << counters[0];
  EXPECT_NE(counters[0].find(" walking 0 escaped 0 dead 0 "), std::string::npos) << counters[0];
  EXPECT_EQ(counters[1].rfind("counters frame 300 ", 0), 0u) << counters[1];
  // The replay of the run gives the same lines, and the counters at its last frame agree
  // with its result line.
  const std::string frames = result.substr(result.find("frames ") + 7, result.find(" released") - result.find("frames ") - 7);
  const Output back = runCommand("'" + std::string(KORVANA_SIM_PATH) + "' --replay '" + replay.string() +
                                 "' --counters-at 0,300," + frames);
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_NE(back.out.find(counters[0] + "\n"), std::string::npos);
  EXPECT_NE(back.out.find(counters[1] + "\n"), std::string::npos);
  EXPECT_NE(back.out.find("counters frame " + frames + " released "), std::string::npos) << back.out;
  EXPECT_NE(back.out.find(result + "\n"), std::string::npos) << back.out;
}

// The first campaign level's winning run, recorded by the simulator, taken over: with no
// clicks the new run loses and plays again as a replay; with the original's later clicks,
// counted from the take-over, it wins as the original did. Bad combinations are refused.
TEST_F(Sim, TakesOverAReplayAndRecordsTheWholeRun) {
  const fs::path level = fs::path(KORVANA_LEVEL_SOURCES) / "campaign" / "01_first_arrow";
  const fs::path map = dir_ / "level1.lvx";
  const Output compiled = runCommand("'" + std::string(KORVANA_LEVEL_PATH) + "' compile '" + level.string() + ".txt' '" +
                                     map.string() + "' 2>&1");
  ASSERT_EQ(compiled.status, 0) << compiled.out;
  const fs::path original = dir_ / "original.kvr";
  const Output won = sim(map, "--difficulty 3 --clicks '" + level.string() + ".clicks' --record-replay '" +
                                  original.string() + "'");
  ASSERT_EQ(won.status, 0) << won.out;
  const std::string wonLine = won.out.substr(won.out.rfind("result "));
  ASSERT_EQ(wonLine.rfind("result won frames ", 0), 0u) << wonLine;
  // Offset 18 skips "result won frames "; stoi stops at the space after the number.
  const int frames = std::stoi(wonLine.substr(18));
  // The original's clicks after frame 100 (141, 455, 735, 1015), counted from it.
  std::ofstream(dir_ / "later.clicks") << "41 12 14 left\n355 12 14 left\n635 12 14 left\n915 12 14 left\n";
  const std::string simPath = KORVANA_SIM_PATH;
  // Captures standard error with standard output, so error messages also appear in out.
  const auto run = [&](const std::string& args) { return runCommand("'" + simPath + "' " + args + " 2>&1"); };

  struct Case {
    int frame;
    std::string more;
    const char* result;
  };
  // With no clicks, taking over at 0 or 100 loses; the shifted clicks from 100 reproduce the won
  // result line exactly, as does taking over at the last frame. wonLine outlives the loop, so its
  // c_str pointers stay valid.
  const Case cases[] = {
      {0, "", "result lost "},
      {100, "", "result lost "},
      {100, "--clicks '" + (dir_ / "later.clicks").string() + "'", wonLine.c_str()},
      {frames - 1, "", wonLine.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("take over at " + std::to_string(c.frame) + " " + c.more);
    const fs::path taken = dir_ / ("taken" + std::to_string(c.frame) + ".kvr");
    const Output out = run("--replay '" + original.string() + "' --take-over " + std::to_string(c.frame) + " " + c.more +
                           " --record-replay '" + taken.string() + "'");
    ASSERT_EQ(out.status, 0) << out.out;
    const std::string line = out.out.substr(out.out.rfind("result "));
    EXPECT_EQ(line.rfind(c.result, 0), 0u) << line;
    // The newly recorded replay, played alone, must print exactly what the take-over run printed.
    const Output again = run("--replay '" + taken.string() + "'");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out, out.out) << "the replay of the new run prints the same events and result";
  }

  const std::string replay = "--replay '" + original.string() + "' ";
  const std::string out = " --record-replay '" + (dir_ / "out.kvr").string() + "'";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {replay + "--take-over 5", "--take-over needs --record-replay"},
      {"--take-over 5" + out, "--take-over needs --replay"},
      {"'" + map.string() + "' " + replay + "--take-over 5" + out, "the replay holds its own"},
      {replay + "--clicks '" + (dir_ / "later.clicks").string() + "'" + out, "not --clicks"},
      {replay + "--take-over 5 --autoplay" + out, "not --autoplay"},
      {replay + "--take-over 5 --difficulty 1" + out, "not --difficulty"},
      {replay + "--take-over 5 --take-over 6" + out, "--take-over given twice"},
      {replay + "--take-over -1" + out, "--take-over takes a frame number"},
      {replay + "--take-over 5x" + out, "--take-over takes a frame number"},
      {replay + "--take-over " + std::to_string(frames) + out,
       "it has " + std::to_string(frames) + " frames and was won, so the last frame to take over at is " +
           std::to_string(frames - 1)},
      {replay + "--take-over 5 --clicks '" + (dir_ / "none.clicks").string() + "'" + out, "cannot read clicks file"},
  };
  for (const auto& [args, message] : bad) {
    SCOPED_TRACE(args);
    // 2>&1 before >/dev/null sends standard error into the pipe and drops standard output, so only
    // the error message is compared.
    const Output r = runCommand("'" + simPath + "' " + args + " 2>&1 >/dev/null");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
  // No refused combination may leave a recording behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.kvr"));

  // A replay that leaves its recording before the frame is not taken over: exit 1, as a
  // replay that diverges.
  gameplay::Replay doctored;
  std::string error;
  ASSERT_TRUE(gameplay::readReplayFile(original.string(), doctored, error)) << error;
  // Flipping the low bit of the second check makes the recording disagree with the world at that
  // check; taking over at 200 means replaying past it, so the run stops with exit 1 and records
  // nothing.
  doctored.checks[1] ^= 1;
  const std::vector<uint8_t> bytes = gameplay::encodeReplay(doctored);
  std::ofstream(dir_ / "doctored.kvr", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const Output diverged = runCommand("'" + simPath + "' --replay '" + (dir_ / "doctored.kvr").string() +
                                     "' --take-over 200" + out + " 2>&1 >/dev/null");
  EXPECT_TRUE(WIFEXITED(diverged.status) && WEXITSTATUS(diverged.status) == 1) << diverged.out;
  EXPECT_NE(diverged.out.find("replay diverges at frame 127: the world differs"), std::string::npos) << diverged.out;
  EXPECT_FALSE(fs::exists(dir_ / "out.kvr"));
}

TEST_F(Sim, DyingFramesComeFromTheGameFolderModel) {
  // A model file whose first object has 5 frames: the death lines move as with --dying-frames 5.
  fs::create_directories(dir_ / "grafika");
  // The model is built in memory: 25 zero bytes, a material count of 0 and an object count of 1
  // written by put32 least significant byte first, then one 100-byte object.
  std::vector<uint8_t> model(25, 0);
  auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) model.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(0);  // materials
  put32(1);  // objects
  std::vector<uint8_t> object(100, 0);
  object[81] = 1;
  object[82] = 5;
  model.insert(model.end(), object.begin(), object.end());
  std::ofstream(dir_ / "grafika" / "postava_smrt.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(model.data()), static_cast<std::streamsize>(model.size()));
  const fs::path map = compiled("fork");
  // The output equals the --dying-frames 5 run and differs from the --dying-frames 1 run, which
  // shows grafika/postava_smrt.dat in the working folder was read, since without it the dying
  // model has 1 frame.
  EXPECT_EQ(sim(map, "--difficulty 1 --score 2000").out, sim(map, "--difficulty 1 --score 2000 --dying-frames 5").out);
  EXPECT_NE(sim(map, "--difficulty 1 --score 2000").out, sim(map, "--difficulty 1 --score 2000 --dying-frames 1").out);
}

#else

// Builds without both tool paths defined still list this test, shown as skipped.
TEST(Sim, NeedsTheTools) { GTEST_SKIP() << "korvana-sim or korvana-level is not part of this build"; }

#endif

}  // namespace
