#pragma once
// What the custom list's map pictures keep while the list shows. Part of shell::Game; no
// module's header.
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Places on the 1024 x 768 virtual screen (y down), clear of the rows' text and counts.
// The row pictures stand in a framed column of their own between the difficulty panel
// (right edge 248) and the list (left edge 292), a few pixels clear of both even when
// the screen is drawn at 640 x 480.
inline constexpr int kRowPictureX = 261;     // the row pictures' left edge
inline constexpr int kRowPictureSide = 15;   // on the list's 16-pixel rows
inline constexpr int kRowColumnLeft = 258;   // the column's frame
inline constexpr int kRowColumnRight = 279;
inline constexpr int kPreviewX = 756;        // the selected map's picture, 1:1
inline constexpr int kPreviewY = 250;
// The caption under the preview: lines of the list font at scale 1, as wide as the
// picture, down to the key help along the screen's bottom.
inline constexpr int kCaptionTop = 412;
inline constexpr int kCaptionLineStep = 18;
inline constexpr int kCaptionColumns = 15;
inline constexpr int kCaptionRows = 12;

// One line of the preview's caption and what it tells.
struct CaptionLine {
  enum class Kind { Title, Author, Hint };
  Kind kind = Kind::Title;
  std::string text;
  bool operator==(const CaptionLine&) const = default;
};

struct CustomPictures {
  std::vector<std::string> items;  // the rows the textures were made for, in order
  std::vector<uint32_t> textures;  // a GL texture per row, 0 where the map gave none (yet)
  std::vector<uint64_t> versions;  // each texture's upload, counted over the run
  std::vector<uint8_t> looked;     // the row's picture was looked up
  bool made = false;
  // The selected row's caption, read from its map file when the selection moves there.
  int captionRow = -1;
  std::vector<CaptionLine> caption;
};

}  // namespace shell
