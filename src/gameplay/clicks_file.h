#pragma once
// Clicks files: the clicks of one headless run as text, one click a line,
// "<frame> <x> <y> left|right", with '#' comment lines. The level tools write them
// (korvana-content --solve and --write-clicks, the editor's Save solution) and
// korvana-sim --clicks, the level report and the tests play them again. Every reader and
// writer goes through this file; docs/clicks-format.md describes the text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/replay.h"

namespace gameplay {

inline constexpr const char* kClicksExtension = ".clicks";
// Bounds of what the reader takes, so that no file makes it work or allocate without end.
inline constexpr size_t kMaxClicksFileBytes = 32u << 20;
inline constexpr size_t kMaxClicksFileClicks = kMaxReplayClicks;
inline constexpr uint32_t kMaxClicksFrame = 0x7fffffff;  // the tools count frames in an int
// The comment the level tools write above a winning run at hard difficulty.
inline constexpr const char* kWinningClicksComment = "frame x y button: a winning run at hard difficulty";

// Why a clicks text was refused: the line (1 for the first) and what was wrong on it.
struct ClicksError {
  size_t line = 0;
  std::string message;
};

// "<frame> <x> <y> left|right" with its line end: left turns an arrow forward.
std::string formatClickLine(const ReplayClick& click);
// A whole file: each line of comment as a '#' line (none when empty), then a line per click.
std::string formatClicks(std::span<const ReplayClick> clicks, std::string_view comment = {});

// Reads a clicks text; the clicks come back in frame order, those of one frame in the
// order of their lines. false with the first bad line on anything else: never reads
// outside the text, and keeps within the bounds above.
bool parseClicks(std::string_view text, std::vector<ReplayClick>& clicks, ClicksError& error);
// Reads a file; false with "FILE:LINE: what" (or "cannot read clicks file FILE").
bool readClicksFile(const std::filesystem::path& path, std::vector<ReplayClick>& clicks, std::string& error);

}  // namespace gameplay
