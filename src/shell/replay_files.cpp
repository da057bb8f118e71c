/*
 * Names, writes and prunes the replay files of one folder. writeReplay tries names from
 * replayFileName with a rising counter until one is free, then writes it atomically. pruneReplays
 * deletes the oldest replay files beyond a count.
 */
#include "shell/replay_files.h"

#include <algorithm>
#include <system_error>

#include "common/safe_file.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Letters, digits, '-' and '.' stay; anything else in a map's name becomes '_'.
std::string fileNamePart(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    out.push_back(plain ? static_cast<char>(c) : '_');
  }
  // An empty result or one starting with '.' gets '_' in front, so the name is never empty or
  // hidden; then at most 64 characters are kept, and "My map!" becomes "My_map_".
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out.substr(0, 64);
}

}  // namespace

std::string replayFileName(const gameplay::Replay& replay, const std::tm& when, int counter) {
  const gameplay::ReplayStart& s = replay.start;
  const std::string level = s.customMode ? fileNamePart(s.levelName) : "level" + std::to_string(s.campaignLevel);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = level + "_" + stamp;
  // The first attempt carries no counter; the third ends in "_3" before the extension.
  if (counter > 1) name += "_" + std::to_string(counter);
  return name + gameplay::kReplayExtension;
}

fs::path writeReplay(const fs::path& folder, const gameplay::Replay& replay, const std::vector<uint8_t>& bytes,
                     std::time_t when) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::tm local{};
  localtime_r(&when, &local);
  for (int counter = 1; counter <= 1000; ++counter) {
    const fs::path path = folder / replayFileName(replay, local, counter);
    // A path whose existence cannot be checked counts as taken; after 1000 taken names, or a
    // failed write, the result is empty.
    if (fs::exists(path, ec) || ec) continue;
    return common::writeFileAtomically(path, bytes) ? path : fs::path();
  }
  return {};
}

void pruneReplays(const fs::path& folder, size_t keep) {
  struct Entry {
    fs::file_time_type time;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->path().extension() != gameplay::kReplayExtension || !it->is_regular_file(typeEc)) continue;
    std::error_code timeEc;
    const fs::file_time_type time = it->last_write_time(timeEc);
    // Files whose time cannot be read are left out, so they are never removed.
    if (!timeEc) entries.push_back({time, it->path()});
  }
  if (entries.size() <= keep) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.time != b.time ? a.time < b.time : a.path.filename() < b.path.filename();
  });
  // Sorted oldest first, with ties broken by file name: with 203 files and keep 200, the first
  // three go. Removal errors are ignored.
  for (size_t i = 0; i < entries.size() - keep; ++i) fs::remove(entries[i].path, ec);
}

}  // namespace shell
