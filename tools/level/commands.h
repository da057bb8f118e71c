#pragma once
// The subcommands of korvana-level. Each gets the arguments after its name and
// returns the exit status: 0 done, 1 failed (message on standard error).
#include <span>

namespace tools {

using CommandArgs = std::span<char* const>;

int runInfo(CommandArgs args);
int runPack(CommandArgs args);
int runList(CommandArgs args);
int runExtract(CommandArgs args);

}  // namespace tools
