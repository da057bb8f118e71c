// The custom list's map pictures: drawn from the cells the way round the editor shows
// them, cached by the map file's content, damaged cache files drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "common/sha1.h"
#include "editor/editor_grid.h"
#include "levelfiles/map_file.h"
#include "levelfiles/map_meta.h"
#include "shell/map_picture.h"
#include "temp_dir.h"
#include "test_maps.h"

namespace {

namespace fs = std::filesystem;
using shell::MapPicture;

// Cars far off the diagonal, so a picture drawn turned or mirrored puts them elsewhere.
levelfiles::MapData fixtureMap() {
  levelfiles::MapData map = testmaps::makeFullMap({});
  map.at(3, 20) = testmaps::cellFor('B');
  map.at(20, 3) = testmaps::cellFor('R');
  map.at(21, 3) = testmaps::cellFor('K');
  for (int x = 4; x <= 19; ++x) map.at(x, 12) = testmaps::cellFor('.');
  map.at(6, 12) = testmaps::cellFor('>');  // fixed, pointing to x + 1
  map.at(9, 12) = testmaps::cellFor('^');  // fixed, pointing to y - 1 (up in the editor)
  map.at(12, 12) = testmaps::cellFor('4');
  map.at(12, 12).heading = 3;
  for (int x = 8; x <= 16; ++x)
    for (int y = 23; y <= 24; ++y) map.at(x, y) = testmaps::cellFor('J');
  map.convictsPerCar = 2;
  return map;
}

std::vector<uint8_t> mapFileBytes(const levelfiles::MapData& map) {
  std::vector<uint8_t> packed;
  EXPECT_EQ(levelfiles::deflateMemory(levelfiles::serializeMapData(map), packed, 9), 0);
  return packed;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(common::writeFileAtomically(path, bytes));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  return common::readWholeFile(path, 1 << 24).value_or(std::vector<uint8_t>{});
}

// The middle of a cell in the picture: where the editor's window shows that cell's middle,
// scaled from its grid to the picture (the editor's own hit test names the cell).
std::pair<int, int> pictureSpotOfEditorCell(int x, int y) {
  const int px = editor::kGridOrigin + editor::kCellPixels * x + editor::kCellPixels / 2;
  const int py = editor::kGridOrigin + editor::kCellPixels * y + editor::kCellPixels / 2;
  EXPECT_EQ(editor::hitTestCell(px, py), levelfiles::cellIndex(x, y));
  const int grid = editor::kCellPixels * levelfiles::kGridSize;
  return {(px - editor::kGridOrigin) * shell::kMapPictureSide / grid,
          (py - editor::kGridOrigin) * shell::kMapPictureSide / grid};
}

TEST(MapPicture, CellsShowWhereTheEditorShowsThem) {
  const MapPicture picture = shell::drawMapPicture(fixtureMap());
  ASSERT_EQ(picture.width, shell::kMapPictureSide);
  ASSERT_EQ(picture.height, shell::kMapPictureSide);
  ASSERT_EQ(picture.rgba.size(), size_t(150 * 150 * 4));
  const struct {
    int x, y;
    uint32_t rgb;
    const char* what;
  } kCells[] = {
      {3, 20, shell::kPictureCarBody[0], "blue car, left and low"},
      {20, 3, shell::kPictureCarBody[3], "red car, right and high"},
      {21, 3, shell::kPictureCarBody[1], "black car"},
      {3, 3, shell::kPictureWall, "wall"},
      {15, 12, shell::kPictureFloor, "floor"},
      {12, 12, shell::kPictureArrowMark, "turning arrow's middle"},
      {9, 24, shell::kPictureJail, "jail"},
  };
  for (const auto& c : kCells) {
    const auto [px, py] = pictureSpotOfEditorCell(c.x, c.y);
    // The middle pixel of a car or an arrow's mark, one off the jail's cross.
    const int dx = c.rgb == shell::kPictureJail ? 1 : 0;
    EXPECT_EQ(picture.rgbAt(px + dx, py), c.rgb) << c.what;
  }
  // Every car pixel of the picture lies in the car's own cell.
  for (int py = 0; py < picture.height; ++py)
    for (int px = 0; px < picture.width; ++px) {
      const int x = px / shell::kPictureCellPixels, y = py / shell::kPictureCellPixels;
      if (picture.rgbAt(px, py) == shell::kPictureCarBody[3]) {
        EXPECT_TRUE(x == 20 && y == 3) << px << "," << py;
      }
      if (picture.rgbAt(px, py) == shell::kPictureCarBody[0]) {
        EXPECT_TRUE(x == 3 && y == 20) << px << "," << py;
      }
    }
  // The arrows' prongs point the ways they can turn: the fixed '>' to the right edge of its
  // cell only, '^' to the top edge only, kind 4 (left and right) to both sides.
  const auto mark = [&](int x, int y, int i, int j) {
    return picture.rgbAt(x * 6 + i, y * 6 + j) == shell::kPictureArrowMark;
  };
  EXPECT_TRUE(mark(6, 12, 5, 2) && !mark(6, 12, 0, 2) && !mark(6, 12, 2, 0) && !mark(6, 12, 2, 5));
  EXPECT_TRUE(mark(9, 12, 2, 0) && !mark(9, 12, 2, 5) && !mark(9, 12, 0, 2) && !mark(9, 12, 5, 2));
  EXPECT_TRUE(mark(12, 12, 0, 2) && mark(12, 12, 5, 2) && !mark(12, 12, 2, 0) && !mark(12, 12, 2, 5));
  EXPECT_EQ(picture.rgbAt(6 * 6, 12 * 6), shell::kPictureFixedArrow);
  EXPECT_EQ(picture.rgbAt(12 * 6, 12 * 6), shell::kPictureTurningArrow);
  // The same cells draw the same bytes.
  EXPECT_EQ(shell::drawMapPicture(fixtureMap()).rgba, picture.rgba);
}

TEST(MapPicture, CacheFollowsTheContentNotTheFileTime) {
  TempDir dir;
  const fs::path mapFile = dir / "first_try.lvx";
  const fs::path cache = dir / "map_pictures";
  levelfiles::MapData map = fixtureMap();
  levelfiles::MapMeta meta;
  meta.title = "First try";
  writeBytes(mapFile, levelfiles::withMapMeta(mapFileBytes(map), meta));
  const auto stamp = fs::last_write_time(mapFile);

  const shell::MapPictureLookup first = shell::lookUpMapPicture(mapFile, cache);
  ASSERT_TRUE(first.picture);
  EXPECT_FALSE(first.fromCache);
  EXPECT_TRUE(first.written);
  EXPECT_EQ(first.cacheName, common::sha1Hex(readBytes(mapFile).data(), readBytes(mapFile).size()) + ".kvp");
  EXPECT_EQ(shell::mapPictureNameOf(mapFile), first.cacheName);
  EXPECT_EQ(fs::file_size(cache / first.cacheName), shell::kMapPictureFileBytes);
  EXPECT_EQ(listFolder(cache), std::vector<std::string>{first.cacheName});  // no temporary left

  const shell::MapPictureLookup again = shell::lookUpMapPicture(mapFile, cache);
  EXPECT_TRUE(again.fromCache);
  EXPECT_FALSE(again.written);
  EXPECT_EQ(again.picture->rgba, first.picture->rgba);

  // The red car moves; the file gets its old time stamp back.
  map.at(20, 3) = testmaps::cellFor('#');
  map.at(20, 4) = testmaps::cellFor('R');
  writeBytes(mapFile, levelfiles::withMapMeta(mapFileBytes(map), meta));
  fs::last_write_time(mapFile, stamp);
  ASSERT_EQ(fs::last_write_time(mapFile), stamp);
  const shell::MapPictureLookup changed = shell::lookUpMapPicture(mapFile, cache);
  ASSERT_TRUE(changed.picture);
  EXPECT_FALSE(changed.fromCache);
  EXPECT_NE(changed.cacheName, first.cacheName);
  EXPECT_EQ(changed.picture->rgbAt(20 * 6 + 2, 3 * 6 + 2), shell::kPictureWall);
  EXPECT_EQ(changed.picture->rgbAt(20 * 6 + 2, 4 * 6 + 2), shell::kPictureCarBody[3]);

  // Pruning keeps the pictures in use and files that are not the cache's.
  writeText(cache / "notes.txt", "mine");
  writeText(cache / ("." + first.cacheName + ".tmp-AbC123"), "half");
  EXPECT_EQ(shell::pruneMapPictures(cache, {changed.cacheName}), 2u);
  std::vector<std::string> left = listFolder(cache);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{changed.cacheName, "notes.txt"}));
  EXPECT_EQ(shell::pruneMapPictures(dir / "missing", {}), 0u);
}

TEST(MapPicture, DamagedOrForeignCacheFilesAreDrawnAgain) {
  TempDir dir;
  const fs::path mapFile = dir / "m.lvx";
  const fs::path cache = dir / "map_pictures";
  writeBytes(mapFile, mapFileBytes(fixtureMap()));
  const shell::MapPictureLookup sound = shell::lookUpMapPicture(mapFile, cache);
  ASSERT_TRUE(sound.picture);
  const fs::path cached = cache / sound.cacheName;
  const std::vector<uint8_t> good = readBytes(cached);

  // Another map's picture file, under this map's name.
  levelfiles::MapData other = fixtureMap();
  other.at(3, 20) = testmaps::cellFor('#');
  const std::vector<uint8_t> foreignMap = mapFileBytes(other);
  const std::vector<uint8_t> foreign =
      shell::encodeMapPicture(shell::drawMapPicture(other), common::sha1(foreignMap.data(), foreignMap.size()));

  const auto changedAt = [&](size_t at) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x40;
    return b;
  };
  const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"empty", {}},
      {"header only", cut(shell::kMapPictureHeaderBytes)},
      {"one byte short", cut(good.size() - 1)},
      {"one byte long", longer},
      {"magic", changedAt(0)},
      {"version", changedAt(8)},
      {"map digest", changedAt(12)},
      {"width", changedAt(32)},
      {"pixel digest", changedAt(40)},
      {"a pixel", changedAt(good.size() - 7)},
      {"another map's", foreign},
  };
  for (const auto& c : kCases) {
    std::ofstream(cached, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    const shell::MapPictureLookup redrawn = shell::lookUpMapPicture(mapFile, cache);
    ASSERT_TRUE(redrawn.picture) << c.what;
    EXPECT_FALSE(redrawn.fromCache) << c.what;
    EXPECT_TRUE(redrawn.written) << c.what;
    EXPECT_EQ(redrawn.picture->rgba, sound.picture->rgba) << c.what;
    EXPECT_EQ(readBytes(cached), good) << c.what;  // replaced by a sound one
  }
  // A cache file in a folder of its own name's place: drawn, nothing breaks.
  fs::remove(cached);
  fs::create_directory(cached);
  const shell::MapPictureLookup blocked = shell::lookUpMapPicture(mapFile, cache);
  EXPECT_TRUE(blocked.picture && !blocked.fromCache && !blocked.written);
}

TEST(MapPicture, UnreadableMapsGetNoPictureAndNoCacheFile) {
  TempDir dir;
  const fs::path cache = dir / "map_pictures";
  writeText(dir / "junk.lvx", "not a map at all");
  const shell::MapPictureLookup junk = shell::lookUpMapPicture(dir / "junk.lvx", cache);
  EXPECT_FALSE(junk.picture);
  EXPECT_FALSE(junk.written);
  EXPECT_FALSE(fs::exists(cache) && !fs::is_empty(cache));
  EXPECT_FALSE(shell::lookUpMapPicture(dir / "missing.lvx", cache).picture);
  EXPECT_FALSE(shell::mapPictureNameOf(dir / "missing.lvx"));
}

}  // namespace
