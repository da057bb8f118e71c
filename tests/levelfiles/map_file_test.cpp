/*
 * Exercises the map loader and the inflate helpers. Maps from sampleMap are serialized, deflated,
 * then loaded back from a file or from memory. Raw map bytes cut at chosen lengths are parsed
 * field by field. Damaged or absent files must leave the target map as it was. inflateFile and
 * inflateMemory are checked for their result codes, for keeping the destination on failure and for
 * honouring a size cap.
 */
#include "levelfiles/map_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "temp_dir.h"
#include "test_maps.h"

namespace {

using levelfiles::MapData;

// Copies each byte into a std::string so the text writer can store the bytes unchanged.
void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  writeText(p, std::string(bytes.begin(), bytes.end()));
}

TEST(MapFile, LoadsHeaderCellsAndWalls) {
  TempDir dir;
  const MapData original = sampleMap(4, 2500, 3);
  writeBytes(dir / "m.lvx", compress(levelfiles::serializeMapData(original)));
  MapData loaded;
  ASSERT_TRUE(levelfiles::loadLevelMap(dir / "m.lvx", loaded));
  EXPECT_TRUE(sameMap(loaded, original));  // no arrows, so the load turn changes nothing
  ASSERT_EQ(loaded.walls.size(), 3u);
  // 222.25 = 2 * 100 + 22 + 0.25, the 23rd and last float that sampleMap puts in wall 2.
  EXPECT_EQ(loaded.walls[2].pos[3][2], 222.25f);
  EXPECT_EQ(listFolder(dir.path), std::vector<std::string>{"m.lvx"});  // no scratch file
}

// Inflated data of various lengths: the header and cells are read as far as the
// data goes, walls are the complete records only and always replace the old list.
TEST(MapFile, ShortAndPartialData) {
  // The lengths below follow the layout: an 8-byte header of two int32 fields, 625 cells of 12
  // bytes (8 + 7500 = 7508), then walls of 92 bytes (23 floats of 4 bytes) each.
  const MapData full = sampleMap(7, 3000, 2);
  const std::vector<uint8_t> raw = levelfiles::serializeMapData(full);
  struct Case {
    size_t length;
    int32_t convicts, speed;
    int cellsRead;   // complete cells taken from the data
    size_t walls;
  };
  // Fields: data length, the two header values expected, the count of complete cells, and the wall
  // count expected.
  const Case kCases[] = {
      {0, -1, -1, 0, 0},
      {6, 7, -1, 0, 0},                         // the second field is cut
      {8, 7, 3000, 0, 0},
      {8 + 12 * 10 + 5, 7, 3000, 10, 0},        // the eleventh cell cut inside
      {7508, 7, 3000, 625, 0},                  // a map without walls
      {7508 + 92, 7, 3000, 625, 1},
      {7508 + 92 + 91, 7, 3000, 625, 1},        // a partial last wall record
      {7508 + 184, 7, 3000, 625, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    MapData m;
    // Sentinel values that no parse produces, so every field the parser did not reach still shows
    // them.
    m.convictsPerCar = -1;
    m.escapeSpeedMs = -1;
    for (auto& cell : m.cells) {
      cell.floor = 9;
      cell.arrowKind = 50;
      cell.carShift = -2.0f;
    }
    // Five stale walls: the expected counts of 0 to 2 show the list is replaced, even when the
    // data holds no wall bytes at all.
    m.walls.resize(5);
    levelfiles::parseMapData(std::span(raw.data(), c.length), m);
    EXPECT_EQ(m.convictsPerCar, c.convicts);
    EXPECT_EQ(m.escapeSpeedMs, c.speed);
    EXPECT_EQ(m.walls.size(), c.walls);
    for (int i = 0; i < levelfiles::kCellCount; ++i) {
      if (i < c.cellsRead) {
        ASSERT_EQ(m.cells[i].floor, full.cells[i].floor) << i;
        ASSERT_EQ(m.cells[i].carShift, 1.0f) << i;
      } else if (i == c.cellsRead && c.length == 8 + 12 * 10 + 5) {
        EXPECT_EQ(m.cells[i].floor, full.cells[i].floor);  // bytes present
        EXPECT_EQ(m.cells[i].carShift, -2.0f);             // float cut: kept
      } else {
        ASSERT_EQ(m.cells[i].floor, 9) << i;
      }
    }
  }
}

TEST(MapFile, LoadTurnForEveryTurnableKind) {
  // Stored heading 0 comes out as the first allowed heading after 0; stored 2
  // comes out one forward step further; fixed arrows and cars keep theirs.
  const struct {
    uint8_t kind, stored, loaded;
  } kCases[] = {
      {0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 1}, {4, 0, 3}, {5, 0, 2}, {6, 0, 1}, {7, 0, 2}, {8, 0, 3},
      {9, 0, 2}, {0, 2, 3}, {3, 2, 0}, {4, 3, 1}, {16, 2, 2}, {17, 3, 3}, {18, 0, 0}, {19, 1, 1}, {50, 1, 1},
  };
  // No walls, so the serialized data is just header and cells.
  MapData m = sampleMap(1, 1000, 0);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Each case gets its own cell on row 5, so one load checks all 18 kinds at once.
    auto& cell = m.at(int(i), 5);
    cell.arrow = 1;
    cell.arrowKind = kCases[i].kind;
    cell.heading = kCases[i].stored;
  }
  MapData loaded;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(compress(levelfiles::serializeMapData(m)), loaded));
  for (size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(loaded.at(int(i), 5).heading, kCases[i].loaded) << "kind " << int(kCases[i].kind);
}

TEST(MapFile, BrokenFilesLeaveTheMapAsItWas) {
  TempDir dir;
  const std::vector<uint8_t> good = compress(levelfiles::serializeMapData(sampleMap(2, 1500, 4)));
  // Flipping the low bit of the last byte damages the 4-byte Adler-32 trailer that ends a zlib
  // stream, while the compressed body stays intact.
  std::vector<uint8_t> badChecksum = good;
  badChecksum.back() ^= 1;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"empty", {}},
      {"not zlib", {'h', 'e', 'l', 'l', 'o', ' ', 'm', 'a', 'p'}},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
      {"without trailer", std::vector<uint8_t>(good.begin(), good.end() - 4)},
      {"bad checksum", badChecksum},
  };
  // A map that differs from the good file's map, so a partial load would be caught by sameMap.
  const MapData before = sampleMap(3, 2000, 2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "m.lvx", c.bytes);
    MapData m = before;
    EXPECT_FALSE(levelfiles::loadLevelMap(dir / "m.lvx", m));
    EXPECT_TRUE(sameMap(m, before));
  }
  MapData m = before;
  EXPECT_FALSE(levelfiles::loadLevelMap(dir / "absent.lvx", m));
  EXPECT_TRUE(sameMap(m, before));
}

// Makes a valid zlib stream that needs a preset dictionary to inflate; the readers under test
// supply none, so they must report failure.
std::vector<uint8_t> streamWithDictionary() {
  z_stream zs{};
  deflateInit(&zs, 9);
  static const Bytef dict[] = "dictionary";
  deflateSetDictionary(&zs, dict, sizeof dict);
  Bytef in[] = "data", out[128];
  zs.next_in = in;
  // Four bytes, "data" without its terminating NUL.
  zs.avail_in = 4;
  zs.next_out = out;
  zs.avail_out = sizeof out;
  deflate(&zs, Z_FINISH);
  // Keeps only the bytes deflate wrote: the buffer size minus the space left.
  std::vector<uint8_t> v(out, out + (sizeof out - zs.avail_out));
  deflateEnd(&zs);
  return v;
}

TEST(MapFile, InflateFileResults) {
  TempDir dir;
  // Larger than one 16,384-byte piece in and out.
  std::vector<uint8_t> raw(100000);
  // A byte pattern that is not a single repeated value, so the compressed form still spans several
  // pieces.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t((i * 7919) >> 5);
  const std::vector<uint8_t> good = compress(raw);
  const struct {
    const char* name;
    std::vector<uint8_t> src;
    int code;
  } kCases[] = {
      {"good", good, 0},
      {"not zlib", {1, 2, 3, 4, 5}, -3},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 1000), -3},
      {"wants a dictionary", streamWithDictionary(), -3},
      {"empty", {}, -3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "src", c.src);
    // A known earlier content, which must survive every failed inflate.
    writeText(dir / "dst", "previous");
    EXPECT_EQ(levelfiles::inflateFile(dir / "src", dir / "dst"), c.code);
    const std::string dst = readText(dir / "dst");
    EXPECT_EQ(dst, c.code == 0 ? std::string(raw.begin(), raw.end()) : "previous");
    // Only the two named files remain afterwards, so no scratch file is left behind, on success or
    // on failure.
    EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"dst", "src"}));
  }
  // A missing source and a destination in a missing folder both give -1, which is distinct from
  // the -3 of bad data.
  EXPECT_EQ(levelfiles::inflateFile(dir / "absent", dir / "dst"), -1);
  EXPECT_EQ(levelfiles::inflateFile(dir / "src", dir / "no-folder/dst"), -1);
}

TEST(MapFile, InflateMemoryIsBounded) {
  const std::vector<uint8_t> raw(50000, 'a');
  const std::vector<uint8_t> z = compress(raw);
  std::vector<uint8_t> out;
  EXPECT_EQ(levelfiles::inflateMemory(z, out, 50000), 0);
  EXPECT_EQ(out, raw);
  // A cap one byte under the inflated size of 50000 fails with kInflateTooLarge and leaves the
  // output empty, not partly filled.
  EXPECT_EQ(levelfiles::inflateMemory(z, out, 49999), levelfiles::kInflateTooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(levelfiles::inflateMemory(streamWithDictionary(), out, 100), -3);
}

}  // namespace
