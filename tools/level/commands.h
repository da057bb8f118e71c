#pragma once
// The subcommands of korvana-level. Each gets the arguments after its name and
// returns the exit status: 0 done, 1 failed (message on standard error).
#include <span>

#include "levelfiles/map_format.h"

namespace tools {

using CommandArgs = std::span<char* const>;

// Reads a map file as the game does (arrows given their load turn). A file that cannot
// be read, is no complete zlib stream or is shorter than a map's header and cells
// fails with a message on standard error.
bool readMapFile(const char* path, levelfiles::MapData& map);

int runInfo(CommandArgs args);
int runPack(CommandArgs args);
int runList(CommandArgs args);
int runExtract(CommandArgs args);
// publish MAP.lvx --host URL (--replay FILE | --clicks FILE) [--wait SECONDS]: 0 published,
// 1 refused (here or by the host, the reasons on standard error), 2 usage, 3 no host or no
// decision in time.
int runPublish(CommandArgs args);

}  // namespace tools
