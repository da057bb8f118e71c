#pragma once
// compile and decompile: text maps to map files and back, through the editor's own
// map writer and reader, so a compiled map is byte for byte what the editor saves.
#include "commands.h"

namespace tools {

int runCompile(CommandArgs args);    // compile MAP.txt OUT.lvx
int runDecompile(CommandArgs args);  // decompile MAP.lvx (text on standard output)
// check MAP.lvx: the map's problems, one a line, then the built-in player's result at
// each difficulty. 0 when there is no problem and it wins at hard, 1 otherwise, 2 when
// the file cannot be read.
int runCheck(CommandArgs args);

}  // namespace tools
