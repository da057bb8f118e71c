#pragma once
// The custom list's map pictures on screen: a small one left of every visible row and
// the selected map's at full size right of the list. The textures are made when the list
// first shows (from the cache in the player's folder, see map_picture.h) and freed when
// the list closes; no pixels are kept once uploaded.
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct Game;

// Places on the 1024 x 768 virtual screen (y down), clear of the rows' text and counts.
inline constexpr int kRowPictureX = 272;     // the row pictures' left edge; the list starts at 292
inline constexpr int kRowPictureSide = 15;   // on the list's 16-pixel rows
inline constexpr int kPreviewX = 756;        // the selected map's picture, 1:1
inline constexpr int kPreviewY = 250;

struct CustomPictures {
  std::vector<std::string> items;  // the rows the textures were made for, in order
  std::vector<uint32_t> textures;  // a GL texture per row, 0 where the map gave none
  bool made = false;
};

// The custom game screen's pictures, made on the first frame that shows the list.
void drawCustomPictures(Game& game);
// Frees the textures and forgets the rows; a frame outside the custom list calls it.
void releaseCustomPictures(CustomPictures& pictures);

}  // namespace shell
