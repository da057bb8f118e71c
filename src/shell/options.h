#pragma once
// The player's settings and name, kept in the little-endian file "kv.cfg".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/log.h"

namespace shell {

inline constexpr size_t kMaxPlayerName = 50;
inline constexpr const char* kOptionsFile = "kv.cfg";

// Before the first load a field that the file does not hold keeps these values;
// defaultOptions() gives the values of a fresh file.
struct Options {
  uint16_t width = 1024;
  uint16_t height = 768;
  int16_t cameraSetting = 30;  // camera 1..4 as 30, 20, 10, 1
  uint8_t sound = 0;
  uint8_t music = 0;
  uint8_t particles = 0;
  int16_t resolutionIndex = 0;
  std::string playerName;  // at most kMaxPlayerName bytes
};

Options defaultOptions();

// The file's bytes: seven fields, the name length and the name (cut to kMaxPlayerName).
std::string encodeOptions(const Options& options, std::string_view name);

// What loadOptions does about a missing file: leaves it (the defaults are only used),
// creates it with the defaults, or leaves that to createOptionsFile with the log's
// "Loading options" section still open for its last line.
enum class MissingOptionsFile { Leave, Create, CreateLater };

// Reads the file into options as far as it goes; a missing file gets the defaults and is
// dealt with as missing says. Returns whether the file was missing and is still missing.
bool loadOptions(Options& options, common::Log& log, const std::filesystem::path& file = kOptionsFile,
                 MissingOptionsFile missing = MissingOptionsFile::Create);

// Writes the defaults file that loadOptions left to it (CreateLater) and ends that log
// section as loadOptions would have: the game does it once its first picture is up, a
// first start's wait for the disk no longer in front of it. A file made meanwhile stays.
bool createOptionsFile(const Options& options, common::Log& log, const std::filesystem::path& file = kOptionsFile);

// Writes options with nameFieldText as the name; the old file survives a failed write.
bool saveOptions(const Options& options, std::string_view nameFieldText, common::Log& log,
                 const std::filesystem::path& file = kOptionsFile);

}  // namespace shell
