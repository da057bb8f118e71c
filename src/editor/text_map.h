#pragma once
// The level designers' text form of a map:
//   optional lines "convicts N" (1..9) and "speed MS" (1000..4000, steps of 500),
//   ';' comment lines, then 25 rows of 25 characters, row y = 0 first.
//   The comments "; name: TITLE", "; hint: HINT" and "; author: AUTHOR" (the first of
//   each) are the map's metadata; a backslash and a line break in a value are written
//   "\\" and "\n".
//   .  Nothing          #  Wall / Fence        0-9  turnable arrow of that kind
//   ^ > v <  fixed arrows up, right, down, left
//   B K G R Y  cars Blue, Black, Green, Red, Yellow
//   J  jail cell: exactly the block x 8..16, y 23..24 except the gate (12, 23), which is '.'
#include <string>
#include <string_view>

#include "editor/editor_grid.h"
#include "levelfiles/map_meta.h"

namespace editor {

// Parses `text`. On success fills grid and settings and returns true; otherwise leaves
// both unchanged and puts "line L, column C: what" (1-based) into `error`.
bool parseTextMap(std::string_view text, EditorGrid& grid, MapSettings& settings, std::string& error);

// The text form of a grid, settings lines first; parseTextMap reads it back unchanged.
std::string writeTextMap(const EditorGrid& grid, const MapSettings& settings);
// The same with the metadata's comment lines first (none for an empty field).
std::string writeTextMap(const EditorGrid& grid, const MapSettings& settings, const levelfiles::MapMeta& meta);

// The metadata of a text map, from its "; name:", "; hint:" and "; author:" comments;
// values trimmed of blanks.
levelfiles::MapMeta parseTextMapMeta(std::string_view text);

// The legend: the character of a code at a cell, and the code of a character (-1 if none).
char textMapChar(uint8_t code, int x, int y);
int codeForTextMapChar(char c);

}  // namespace editor
