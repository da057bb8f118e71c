#pragma once
// compile and decompile: text maps to map files and back, through the editor's own
// map writer and reader, so a compiled map is byte for byte what the editor saves.
#include "commands.h"

namespace tools {

int runCompile(CommandArgs args);    // compile MAP.txt OUT.lvx
int runDecompile(CommandArgs args);  // decompile MAP.lvx (text on standard output)

}  // namespace tools
