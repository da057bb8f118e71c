#pragma once
// The custom list's map pictures on screen: a small one left of every visible row and
// the selected map's at full size right of the list. A row's texture is made the first
// time the row shows (from the cache in the player's folder, see map_picture.h), so a long
// list costs only what was looked at, and all are freed when the list closes; no pixels
// are kept once uploaded.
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
  std::vector<uint32_t> textures;  // a GL texture per row, 0 where the map gave none (yet)
  std::vector<uint64_t> versions;  // each texture's upload, counted over the run
  std::vector<uint8_t> looked;     // the row's picture was looked up
  bool made = false;
};

// The custom game screen's pictures, each made on the first frame that shows its row. They
// are drawn with the screen's widgets, so the menu layer keeps them while they stay.
void drawCustomPictures(Game& game);
// Frees the textures and forgets the rows; a frame outside the custom list calls it.
void releaseCustomPictures(CustomPictures& pictures);

}  // namespace shell
