/*
 * Carries out the map subcommands of korvana-level: reading a compiled map for inspection,
 * checking it, and converting between text maps and compiled maps through the editor's own readers
 * and writers. readMapFile reads the file whole, inflates it and passes it to parseMapData only
 * when it holds at least a fixed map's bytes. runCheck prints the editor's review lines, then one
 * trial line for each difficulty from 1 to 3, and fails unless no non-warning problem remains and
 * the run at difficulty 3 was won.
 */
#include "map_commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "common/safe_file.h"
#include "editor/map_check.h"
#include "editor/map_io.h"
#include "editor/map_trial.h"
#include "editor/text_map.h"
#include "levelfiles/map_file.h"

namespace tools {
namespace {

constexpr long kDefaultCheckSeconds = 60;

// A text map is about 700 bytes; anything far larger is not one.
constexpr std::streamsize kMaxTextMapBytes = 1 << 20;

// Reads at most one byte past the text-map limit, so runCompile can tell a file that fits from a
// larger one without loading all of it; only a read error returns false, and a file shorter than
// the limit is read in full.
bool readText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.resize(kMaxTextMapBytes + 1);
  in.read(text.data(), kMaxTextMapBytes + 1);
  if (in.bad()) return false;
  // gcount is the count actually read: a 700-byte file leaves text at 700 bytes.
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

bool readMapFile(const char* path, levelfiles::MapData& map) {
  auto bytes = common::readWholeFile(path, levelfiles::kMaxMapFileBytes);
  if (!bytes) {
    std::fprintf(stderr, "korvana-level: cannot read %s\n", path);
    return false;
  }
  std::vector<uint8_t> data;
  // The inflated size is capped at kMaxInflatedMapBytes, and any result other than kInflateOk is
  // refused.
  if (levelfiles::inflateMemory(*bytes, data, levelfiles::kMaxInflatedMapBytes) != levelfiles::kInflateOk) {
    std::fprintf(stderr, "korvana-level: %s is not a complete zlib stream\n", path);
    return false;
  }
  // parseMapData is reached only with at least kFixedMapBytes of inflated data, enough for a map's
  // header and cells.
  if (data.size() < size_t(levelfiles::kFixedMapBytes)) {
    std::fprintf(stderr, "korvana-level: %s holds %zu bytes, fewer than a map's %d\n", path, data.size(),
                 levelfiles::kFixedMapBytes);
    return false;
  }
  levelfiles::parseMapData(data, map);
  return true;
}

int runCheck(CommandArgs args) {
  // Each difficulty's run gets this long; a map the player cannot settle by then is
  // reported undecided instead of keeping the tool busy without end.
  long seconds = kDefaultCheckSeconds;
  // Only the form MAP --seconds N is accepted, and N must parse completely as a base-10 number
  // from 1 to 86400; --seconds 0, --seconds 5x and any other argument count all set -1, which
  // means a usage error.
  if (args.size() == 3 && std::strcmp(args[1], "--seconds") == 0) {
    char* end = nullptr;
    seconds = std::strtol(args[2], &end, 10);
    if (*end || seconds <= 0 || seconds > 86400) seconds = -1;
  } else if (args.size() != 1) {
    seconds = -1;
  }
  if (seconds < 0) {
    std::fprintf(stderr, "usage: korvana-level check MAP.lvx [--seconds N]\n");
    return 2;
  }
  levelfiles::MapData map;
  if (!readMapFile(args[0], map)) return 2;
  // The editor's panel lists the same lines; warnings do not fail the check.
  std::vector<editor::MapProblem> problems = editor::reviewMap(map);
  for (const editor::MapProblem& p : problems) std::printf("%s\n", editor::describeProblem(p).c_str());
  // The lines are printed before the warnings are dropped, so warnings show but only the other
  // problems affect the exit status.
  std::erase_if(problems, [](const editor::MapProblem& p) { return p.warning; });
  bool wonAtHard = false;
  for (int difficulty = 1; difficulty <= 3; ++difficulty) {
    editor::TrialControl control;
    // Each difficulty has two runs, each with a deadline taken when it starts, so with the default
    // 60 s the deadlines add up to 360 s over the whole check.
    control.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    editor::TrialResult trial = editor::tryMap(map, difficulty, control);
    // And once more with nobody clicking, as the editor's trial runs do.
    editor::TrialControl idle = control;
    idle.playerClicks = false;
    // The copied deadline was set before the first run, so it is taken again to give the idle run
    // its full time.
    idle.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const editor::TrialOutcome alone = editor::tryMap(map, difficulty, idle).outcome;
    // An undecided idle run leaves withoutClicks as the clicking trial set it.
    if (alone != editor::TrialOutcome::Undecided) trial.withoutClicks = alone;
    const std::string aloneText = editor::describeWithoutClicks(trial);
    std::printf("%s: %s%s%s\n", editor::difficultyLabel(difficulty).c_str(), editor::describeTrial(trial).c_str(),
                aloneText.empty() ? "" : "; ", aloneText.c_str());
    // Only the run at difficulty 3 decides the exit status; the earlier lines are for reading.
    if (difficulty == 3) wonAtHard = trial.outcome == editor::TrialOutcome::Won;
  }
  return problems.empty() && wonAtHard ? 0 : 1;
}

int runCompile(CommandArgs args) {
  const char* source = args[0];
  const char* target = args[1];
  std::string text;
  if (!readText(source, text)) {
    std::fprintf(stderr, "korvana-level: cannot read %s\n", source);
    return 1;
  }
  // A file of exactly kMaxTextMapBytes passes; the one extra byte that readText reads shows a
  // larger file.
  if (text.size() > static_cast<size_t>(kMaxTextMapBytes)) {
    std::fprintf(stderr, "korvana-level: %s is too large for a text map\n", source);
    return 1;
  }
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::parseTextMap(text, grid, settings, error)) {
    std::fprintf(stderr, "korvana-level: %s: %s\n", source, error.c_str());
    return 1;
  }
  // Title, hint and author ride after the map, as the editor saves them.
  if (!editor::saveMap(target, grid, settings, editor::parseTextMapMeta(text), &error)) {
    std::fprintf(stderr, "korvana-level: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int runDecompile(CommandArgs args) {
  const char* source = args[0];
  editor::EditorGrid grid;
  editor::MapSettings settings;
  levelfiles::MapMeta meta;
  std::string error;
  if (!editor::loadMap(source, grid, settings, &meta, &error)) {
    std::fprintf(stderr, "korvana-level: %s\n", error.c_str());
    return 1;
  }
  const std::string text = editor::writeTextMap(grid, settings, meta);
  // A short write and a failed flush both count as failure, so a text map that did not fully reach
  // its destination exits with 1, not 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "korvana-level: cannot write the text map\n");
    return 1;
  }
  return 0;
}

}  // namespace tools
