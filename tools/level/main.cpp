// korvana-level: map and archive tool.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "map_commands.h"

namespace {

// One row of the dispatch table: the handler, its argument rule and the usage line printed for it.
struct Command {
  const char* name;
  int (*run)(tools::CommandArgs);
  int argCount;       // arguments after the name; -1: at least minArgs
  int minArgs;
  const char* usage;
};

// The usage listing follows this order. pack needs the output and at least one map; check and
// publish take a map plus options that their own handlers check.
constexpr Command kCommands[] = {
    {"info", tools::runInfo, 1, 1, "info MAP.lvx"},
    {"pack", tools::runPack, -1, 2, "pack OUT.lev MAP..."},
    {"list", tools::runList, 1, 1, "list ARCHIVE"},
    {"extract", tools::runExtract, 3, 3, "extract ARCHIVE NAME OUT"},
    {"compile", tools::runCompile, 2, 2, "compile MAP.txt OUT.lvx"},
    {"decompile", tools::runDecompile, 1, 1, "decompile MAP.lvx"},
    {"check", tools::runCheck, -1, 1, "check MAP.lvx [--seconds N]"},
    {"publish", tools::runPublish, -1, 1,
     "publish MAP.lvx --host URL (--replay FILE.kvr | --clicks FILE.clicks) [--wait SECONDS]"},
};

void printUsage(FILE* out) {
  std::fputs("usage:\n", out);
  for (const Command& c : kCommands) std::fprintf(out, "  korvana-level %s\n", c.usage);
  std::fputs("  korvana-level --help\n", out);
}

int usage() {
  printUsage(stderr);
  return 2;
}

bool isHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

}  // namespace

int main(int argc, char** argv) {
  // Without a command name the full usage goes to standard error with exit status 2.
  if (argc < 2) return usage();
  if (isHelp(argv[1])) {
    printUsage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    const int given = argc - 2;
    // Help counts only as the sole argument after the name, so info -h prints info's usage instead
    // of reading a map called -h.
    if (given == 1 && isHelp(argv[2])) {
      std::printf("usage: korvana-level %s\n", c.usage);
      return 0;
    }
    // A fixed count must match exactly; for -1 only the minimum applies. pack OUT.lev gives 1
    // argument, under minArgs 2, so it exits with 2.
    if ((c.argCount >= 0 && given != c.argCount) || given < c.minArgs) {
      std::fprintf(stderr, "usage: korvana-level %s\n", c.usage);
      return 2;
    }
    // Handlers see only the arguments after the command name, from argv[2] on.
    return c.run(tools::CommandArgs(argv + 2, size_t(given)));
  }
  // A name that matches no row reports it, then prints the full usage and returns 2.
  std::fprintf(stderr, "korvana-level: unknown command '%s'\n", argv[1]);
  return usage();
}
