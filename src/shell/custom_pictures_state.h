#pragma once
// What the custom list's map pictures keep while the list shows. Part of shell::Game; no
// module's header.
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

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

}  // namespace shell
