// Runs korvana-level as a user would, through the shell, and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

struct ToolRun {
  int status;
  std::string out, err;
};

inline std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// korvana-level with args; its output goes through files in dir, removed afterwards.
inline ToolRun runTool(const TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = shellQuoted(KORVANA_LEVEL_BIN);
  for (const auto& a : args) cmd += " " + shellQuoted(a);
  cmd += " >" + shellQuoted((dir / "stdout").string()) + " 2>" + shellQuoted((dir / "stderr").string());
  const int raw = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(dir / "stdout"), readText(dir / "stderr")};
  std::filesystem::remove(dir / "stdout");
  std::filesystem::remove(dir / "stderr");
  return r;
}

inline ToolRun publish(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "publish");
  return runTool(dir, args);
}

inline void saveBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  writeText(p, std::string(b.begin(), b.end()));
}
