// info, pack, list and extract.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "common/safe_file.h"
#include "levelfiles/dpack.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"

namespace tools {
namespace {

// Each input to pack is read whole, and a file over 256 MiB is refused.
constexpr size_t kMaxPackedFileBytes = 256u << 20;

}  // namespace

int runInfo(CommandArgs args) {
  const char* path = args[0];
  levelfiles::MapData map;
  if (!readMapFile(path, map)) return 1;
  // A cell counts once for each layer whose value is non-zero, so one cell can add to several of
  // these counts.
  int floor = 0, wall = 0, arrow = 0, car = 0;
  for (const levelfiles::MapCell& c : map.cells) {
    floor += c.floor != 0;
    wall += c.wall != 0;
    arrow += c.arrow != 0;
    car += c.car != 0;
  }
  std::printf("convicts %d\n", int(map.convictsPerCar));
  std::printf("speed %d\n", int(map.escapeSpeedMs));
  std::printf("cells floor %d wall %d arrow %d car %d\n", floor, wall, arrow, car);
  std::printf("walls %zu\n", map.walls.size());
  // The metadata after the map's stream; a line for each field it has.
  if (const auto meta = levelfiles::readMapMetaFile(path)) {
    if (!meta->title.empty()) std::printf("title %s\n", meta->title.c_str());
    if (!meta->author.empty()) std::printf("author %s\n", meta->author.c_str());
    if (!meta->hint.empty()) std::printf("hint %s\n", meta->hint.c_str());
  }
  return 0;
}

// Each entry gets the input's file name without its directories, and a second name from its place
// among the inputs: the first map after OUT.lev becomes level1, the next level2.
int runPack(CommandArgs args) {
  const std::filesystem::path out = args[0];
  std::vector<levelfiles::PackInput> entries;
  for (size_t i = 1; i < args.size(); ++i) {
    auto bytes = common::readWholeFile(args[i], kMaxPackedFileBytes);
    if (!bytes) {
      std::fprintf(stderr, "korvana-level: cannot read %s\n", args[i]);
      return 1;
    }
    entries.push_back({std::filesystem::path(args[i]).filename().string(), "level" + std::to_string(i),
                       std::move(*bytes)});
  }
  // The encoding is tried first so that an over-long name or an oversized total is reported apart
  // from a write failure; its bytes are not kept, and writePack works from the same entries.
  if (!levelfiles::encodePack(entries)) {
    std::fprintf(stderr, "korvana-level: cannot pack these files (a name over 255 bytes or over 2 GiB in all)\n");
    return 1;
  }
  if (!levelfiles::writePack(out, entries)) {
    std::fprintf(stderr, "korvana-level: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int runList(CommandArgs args) {
  levelfiles::DPackDirectory dir;
  // Every status ends the command with 1 except Ok, which goes on to the listing.
  switch (levelfiles::readPackDirectory(args[0], dir)) {
    case levelfiles::PackStatus::Ok: break;
    case levelfiles::PackStatus::CannotOpen:
      std::fprintf(stderr, "korvana-level: cannot open %s\n", args[0]);
      return 1;
    case levelfiles::PackStatus::NotAccepted:
      std::fputs("not an accepted dPack archive\n", stderr);
      return 1;
    case levelfiles::PackStatus::Damaged:
      std::fprintf(stderr, "korvana-level: %s: the directory ends before its last entry\n", args[0]);
      return 1;
  }
  for (const levelfiles::DPackEntry& e : dir.entries) {
    // fwrite with the stored length prints the whole name even if it holds zero bytes, which %s
    // would stop at.
    std::fwrite(e.secondName.data(), 1, e.secondName.size(), stdout);
    std::printf(" %d\n", int(e.size));
  }
  return 0;
}

int runExtract(CommandArgs args) {
  // Writes the archive entry named by the second argument to the path given as the third; any
  // failure is one message and exit status 1.
  if (!levelfiles::extractPackEntry(args[0], args[1], args[2], 0)) {
    std::fprintf(stderr, "korvana-level: cannot extract %s from %s to %s\n", args[1], args[0], args[2]);
    return 1;
  }
  return 0;
}

}  // namespace tools
