#pragma once
// Where each material lies in the model textures: a 4 x 4 grid of tiles. Pictures
// paint the tiles, models point their texture coordinates into them.
namespace content::atlas {

inline constexpr int kTiles = 4;

struct Tile {
  int col, row;  // row 0 is the top of the picture
};

// Convict skins (vezen*.bmp): shade 0 lit, 1 mid, 2 dark.
inline constexpr Tile kUniform[3] = {{0, 0}, {1, 0}, {2, 0}};
inline constexpr Tile kSkin[3] = {{0, 1}, {1, 1}, {2, 1}};
inline constexpr Tile kHair[3] = {{0, 2}, {1, 2}, {2, 2}};
inline constexpr Tile kShoe[3] = {{0, 3}, {1, 3}, {2, 3}};
inline constexpr Tile kFace = {3, 0};     // front of the head
inline constexpr Tile kNumber = {3, 1};   // the chest number patch

// Car paints (Auto_*.bmp).
inline constexpr Tile kPaint[3] = {{0, 0}, {1, 0}, {2, 0}};
inline constexpr Tile kGlass[3] = {{0, 1}, {1, 1}, {2, 1}};
inline constexpr Tile kTyre[3] = {{0, 2}, {1, 2}, {2, 2}};
inline constexpr Tile kChrome[3] = {{0, 3}, {1, 3}, {2, 3}};
inline constexpr Tile kLamp = {3, 0};
inline constexpr Tile kTailLamp = {3, 1};
inline constexpr Tile kGrille = {3, 2};

// Jail (jail.bmp).
inline constexpr Tile kStone[3] = {{0, 0}, {1, 0}, {2, 0}};
inline constexpr Tile kRoof[3] = {{0, 1}, {1, 1}, {2, 1}};
inline constexpr Tile kWindow = {3, 0};
inline constexpr Tile kDoorway = {3, 1};
inline constexpr Tile kSign = {0, 2};     // spans two tiles: (0,2) and (1,2)
inline constexpr Tile kDark = {2, 2};
inline constexpr Tile kTowerTop = {3, 2};
inline constexpr Tile kPlinth[3] = {{0, 3}, {1, 3}, {2, 3}};

// Arrow (arrow.bmp): the top face is mapped over the left 3 x 4 tiles as a plan
// view, the sides use the right column.
inline constexpr Tile kArrowSide = {3, 0};

// Texture coordinates of a point (s, t) in 0..1 inside a tile, with a small inset
// so that filtering keeps to the tile. v grows upward: picture row 0 is v = 1.
inline void tileUv(const Tile& tile, float s, float t, float& u, float& v, int tilesWide = 1) {
  const float inset = 0.02f;
  s = inset + s * (1 - 2 * inset);
  t = inset + t * (1 - 2 * inset);
  u = (tile.col + s * tilesWide) / kTiles;
  v = 1.0f - (tile.row + t) / kTiles;
}

}  // namespace content::atlas
