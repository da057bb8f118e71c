#pragma once
// The five convict and car colours and the patterns that tell them apart without hue.
#include "image.h"

namespace content {

inline constexpr int kColourCount = 5;
// Order of the map's colour codes: Blue, Black, Green, Red, Yellow.
inline constexpr const char* kColourNames[kColourCount] = {"Blue", "Black", "Green", "Red", "Yellow"};
// File numbers that the game's slot tables give each colour code:
// colour 0 -> vezen2 / Auto_002, 1 -> 5, 2 -> 1, 3 -> 3, 4 -> 4.
inline constexpr int kFileNumber[kColourCount] = {2, 5, 1, 3, 4};

Rgb colourBase(int colour);
Rgb colourAccent(int colour);
// 0..1: how much of the accent shows at picture point (x, y) for a pattern of the given
// period (pixels). Blue horizontal stripes, Black dots, Green chevrons, Red diagonal
// stripes, Yellow checks.
float patternAt(int colour, float x, float y, float period);

}  // namespace content
