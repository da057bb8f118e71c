#include "map_commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/map_io.h"
#include "editor/text_map.h"

namespace tools {
namespace {

// A text map is about 700 bytes; anything far larger is not one.
constexpr std::streamsize kMaxTextMapBytes = 1 << 20;

bool readText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.resize(kMaxTextMapBytes + 1);
  in.read(text.data(), kMaxTextMapBytes + 1);
  if (in.bad()) return false;
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

int runCompile(CommandArgs args) {
  const char* source = args[0];
  const char* target = args[1];
  std::string text;
  if (!readText(source, text)) {
    std::fprintf(stderr, "korvana-level: cannot read %s\n", source);
    return 1;
  }
  if (text.size() > static_cast<size_t>(kMaxTextMapBytes)) {
    std::fprintf(stderr, "korvana-level: %s is too large for a text map\n", source);
    return 1;
  }
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::parseTextMap(text, grid, settings, error)) {
    std::fprintf(stderr, "korvana-level: %s: %s\n", source, error.c_str());
    return 1;
  }
  if (!editor::saveMap(target, grid, settings, &error)) {
    std::fprintf(stderr, "korvana-level: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int runDecompile(CommandArgs args) {
  const char* source = args[0];
  editor::EditorGrid grid;
  editor::MapSettings settings;
  std::string error;
  if (!editor::loadMap(source, grid, settings, &error)) {
    std::fprintf(stderr, "korvana-level: %s\n", error.c_str());
    return 1;
  }
  const std::string text = editor::writeTextMap(grid, settings);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "korvana-level: cannot write the text map\n");
    return 1;
  }
  return 0;
}

}  // namespace tools
