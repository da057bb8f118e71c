/*
 * Checks how the editor writes and reads its compressed map files. The content is an 8-byte header
 * of two 32-bit values, then 12 bytes for each of the 625 cells at offset 8 + 12 * cellIndex(x,
 * y), then wall data. saveMap builds the content with mapContent and deflates it into the file.
 * loadMap inflates a file and hands the bytes to applyMapContent, which fills an EditorGrid and
 * MapSettings. The tests build grids, save or encode them, and then compare raw bytes, round
 * trips, failure handling and what the game's own reader sees.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

#include "editor/brushes.h"
#include "editor/map_io.h"
#include "editor/wall_mesh.h"
#include "levelfiles/arrows.h"
#include "levelfiles/map_file.h"
#include "temp_dir.h"

namespace {

using editor::EditorGrid;
using editor::MapSettings;

// A file that cannot be opened yields an empty vector, which the size and equality checks below
// then report.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
// Output is capped at 16 MiB; a failed inflate is recorded as a test failure, but whatever was
// produced is still returned.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  EXPECT_EQ(levelfiles::inflateMemory(packed, out, 1u << 24), Z_OK);
  return out;
}
int32_t i32At(const std::vector<uint8_t>& d, size_t off) {
  int32_t v;
  std::memcpy(&v, d.data() + off, 4);
  return v;
}
// Points at the 12-byte record of cell (x, y), just past the 8-byte header; for example, cell (3,
// 3) at index 78 starts at byte 8 + 12 * 78 = 944.
const uint8_t* cellAt(const std::vector<uint8_t>& d, int x, int y) {
  return d.data() + 8 + 12 * levelfiles::cellIndex(x, y);
}

// Every brush somewhere, walls that join, and settings off their defaults.
EditorGrid busyGrid() {
  // Puts each brush code c at (c, 1). A wall row at y = 6 from x = 2 to 8 crosses a wall column at
  // x = 5 from y = 6 to 11, so the walls join at (5, 6).
  EditorGrid g;
  for (int code = 0; code < editor::kBrushCount; ++code) g.at(code, 1) = static_cast<uint8_t>(code);
  for (int x = 2; x < 9; ++x) g.at(x, 6) = editor::kWallCode;
  for (int y = 6; y < 12; ++y) g.at(5, y) = editor::kWallCode;
  return g;
}

// The folder counts in these tests hold only if dir_ starts empty for each test; path() names
// files inside it.
class MapFiles : public TempDirTest {};

TEST_F(MapFiles, FreshGridSavesTheDocumentedBytes) {
  const std::string file = path("fresh.lvx");
  ASSERT_TRUE(editor::saveMap(file, EditorGrid{}, MapSettings{}));
  const auto packed = readFile(file);
  ASSERT_GE(packed.size(), 2u);
  // 0x78 0xDA is the zlib header for a deflate stream at the highest compression level, so the
  // file is one zlib stream from its first byte.
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0xDA);
  const auto data = inflated(packed);
  // 7508 = 8 header bytes + 625 cells * 12 bytes; an empty grid adds no wall data.
  ASSERT_EQ(data.size(), 7508u);
  // Both settings indices are 0, which the header stores as convicts 0 + 1 = 1 and speed 1000 +
  // 500 * 0 = 1000.
  EXPECT_EQ(i32At(data, 0), 1);
  EXPECT_EQ(i32At(data, 4), 1000);
  // Jail cells and the gate are stored as plain open floor.
  const uint8_t plainFloor[12] = {1, 0, 0, 0, 0, 50, 0, 0, 0x00, 0x00, 0x80, 0x3F};
  // The jail block spans x 8..16 and y 23..24, which is 18 cells in all.
  for (int x = 8; x <= 16; ++x)
    for (int y = 23; y <= 24; ++y) EXPECT_EQ(std::memcmp(cellAt(data, x, y), plainFloor, 12), 0) << x << "," << y;
  // No temporary left beside the map.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(MapFiles, EveryBrushWritesItsRecordAndReadsBack) {
  struct Row {
    uint8_t code;
    uint8_t bytes[8];
  };
  // Each row holds the first 8 bytes of a cell record. The last 4 bytes, checked separately below,
  // always hold the float 1.0.
  const Row rows[] = {
      {0, {1, 0, 0, 0, 0, 50, 0, 0}},  {1, {1, 0, 1, 0, 0, 0, 0, 0}},  {5, {1, 0, 1, 0, 0, 4, 0, 0}},
      {10, {1, 0, 1, 0, 0, 9, 0, 0}},  {11, {0, 1, 0, 0, 0, 50, 0, 0}}, {12, {0, 0, 0, 1, 0, 50, 0, 0}},
      {16, {0, 0, 0, 1, 4, 50, 0, 0}}, {17, {1, 0, 1, 0, 0, 16, 2, 0}}, {18, {1, 0, 1, 0, 0, 17, 3, 0}},
      {19, {1, 0, 1, 0, 0, 18, 0, 0}}, {20, {1, 0, 1, 0, 0, 19, 1, 0}}, {21, {1, 0, 0, 0, 0, 50, 0, 0}},
  };
  for (const Row& r : rows) {
    EditorGrid g;
    g.at(3, 3) = r.code;
    const auto data = editor::mapContent(g, MapSettings{});
    EXPECT_EQ(std::memcmp(cellAt(data, 3, 3), r.bytes, 8), 0) << "code " << int(r.code);
    float shift;
    std::memcpy(&shift, cellAt(data, 3, 3) + 8, 4);
    EXPECT_EQ(shift, 1.0f);
  }
  // Mapping each code to a cell and back gives the same code, except the jail, which comes back as
  // 0 because it is stored like code 0.
  for (int code = 0; code < editor::kPictureCount; ++code) {
    const uint8_t expected = code == editor::kJailCode ? 0 : static_cast<uint8_t>(code);
    EXPECT_EQ(editor::codeForCell(editor::cellForCode(static_cast<uint8_t>(code)), 7), expected);
  }
}

TEST_F(MapFiles, OneLoneWallAddsOnePost) {
  EditorGrid g;
  g.at(10, 10) = editor::kWallCode;
  // A single wall with no neighbours adds 460 bytes after the cells; an empty grid adds none.
  EXPECT_EQ(editor::mapContent(g, MapSettings{}).size(), 7508u + 460u);
}

TEST_F(MapFiles, LoadThenSaveReproducesTheFile) {
  const std::string first = path("first.lvx"), second = path("second.lvx");
  const MapSettings settings{6, 4};
  ASSERT_TRUE(editor::saveMap(first, busyGrid(), settings));
  EditorGrid g;
  MapSettings s;
  ASSERT_TRUE(editor::loadMap(first, g, s));
  EXPECT_EQ(g.codes, busyGrid().codes);
  EXPECT_EQ(s, settings);
  ASSERT_TRUE(editor::saveMap(second, g, s));
  // Loading and then saving again gives identical bytes, so the encoding and the compression
  // depend only on the grid and the settings.
  EXPECT_EQ(readFile(first), readFile(second));
}

TEST_F(MapFiles, HeaderOffTheListsPicksTheNearestEntry) {
  struct Row {
    int32_t convicts, speed;
    int convictsIndex, speedIndex;
  };
  // Out-of-range values go to the nearest end: convicts 9 or more give index 8, anything at or
  // below 1 gives 0. Speeds above 4000 give 6, and speeds at or below 1000 give 0. 2750 lies
  // halfway between 2500 (index 3) and 3000 (index 4) and gives 3. The INT32 extremes check that
  // the mapping does not overflow.
  const Row rows[] = {{1, 1000, 0, 0},   {9, 4000, 8, 6},       {0, 999, 0, 0},
                      {10, 4001, 8, 6},  {-5, -2000000000, 0, 0}, {2147483647, 2147483647, 8, 6},
                      {-2147483647 - 1, 1499, 0, 0}, {4, 2750, 3, 3}};
  for (const Row& r : rows) {
    EditorGrid base;
    auto data = editor::mapContent(base, MapSettings{});
    // Writing over the header of valid content makes the cells the only part that is valid.
    std::memcpy(data.data(), &r.convicts, 4);
    std::memcpy(data.data() + 4, &r.speed, 4);
    EditorGrid g;
    MapSettings s{5, 5};
    // Starting from {5, 5} shows that every row overwrites both indices, even the rows whose
    // result is 0.
    editor::applyMapContent(data.data(), data.size(), g, s);
    EXPECT_EQ(s.convictsIndex, r.convictsIndex) << r.convicts;
    EXPECT_EQ(s.speedIndex, r.speedIndex) << r.speed;
    // And the next save writes those entries.
    const auto again = editor::mapContent(g, s);
    EXPECT_EQ(i32At(again, 0), r.convictsIndex + 1);
    EXPECT_EQ(i32At(again, 4), 1000 + 500 * r.speedIndex);
  }
}

TEST_F(MapFiles, ShortOrOddContentKeepsWhatItCannotRead) {
  const auto full = editor::mapContent(busyGrid(), MapSettings{3, 2});
  EditorGrid before;
  before.at(20, 20) = editor::kWallCode;  // index 520, past the cut below

  // Cut inside the grid: cells after the cut keep their codes; the header is read.
  EditorGrid g = before;
  MapSettings s;
  // The cut keeps the header, cells 0..299 in full, and 5 bytes of cell 300. That partial cell is
  // skipped in the checks below.
  const size_t cut = 8 + 12 * 300 + 5;
  editor::applyMapContent(full.data(), cut, g, s);
  EXPECT_EQ(s, (MapSettings{3, 2}));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(g.codes[i], busyGrid().codes[i]) << i;
  // Protected cells are left out because the load sets the jail block itself, whatever the data or
  // the earlier grid hold.
  for (int i = 301; i < 625; ++i)
    if (!editor::isProtectedCell(i / 25, i % 25)) {
      EXPECT_EQ(g.codes[i], before.codes[i]) << i;
    }

  // Fewer than 8 bytes: only what is there of the header.
  g = before;
  s = MapSettings{4, 4};
  // Five bytes cover the convicts value (index 3) but not the speed value, so the speed index
  // stays 4 and no cell is touched.
  editor::applyMapContent(full.data(), 5, g, s);
  EXPECT_EQ(s, (MapSettings{3, 4}));
  EXPECT_EQ(g.codes, before.codes);

  // Records the brushes never write.
  struct Odd {
    uint8_t bytes[6];
    uint8_t expected;
  };
  const Odd odd[] = {
      {{1, 0, 1, 0, 0, 12}, 0},   // arrow kind between the turnable and fixed ones
      {{1, 0, 1, 0, 0, 20}, 0},   // past the fixed ones (would name the jail)
      {{1, 0, 1, 0, 0, 255}, 0},  // far past any code
      {{0, 0, 0, 1, 7, 50}, 0},   // car of no colour
      {{0, 0, 0, 0, 3, 9}, 11},   // nothing set: the cell keeps its code
      {{1, 1, 0, 1, 2, 50}, 0},   // floor wins over wall and car
      {{0, 1, 0, 1, 2, 50}, 11},  // wall wins over car
  };
  for (const Odd& o : odd) {
    auto data = full;
    // Only the first 6 bytes of the record are replaced, so the remaining bytes and the 1.0 float
    // stay as the brush wrote them.
    std::memcpy(data.data() + 8 + 12 * levelfiles::cellIndex(2, 2), o.bytes, 6);
    // The cell starts as a wall each time, so a record that sets nothing shows up as 11, the wall
    // code it keeps.
    g = EditorGrid{};
    g.at(2, 2) = editor::kWallCode;
    editor::applyMapContent(data.data(), data.size(), g, s);
    EXPECT_EQ(g.at(2, 2), o.expected) << int(o.bytes[5]);
  }
}

TEST_F(MapFiles, LoadRestoresTheJailBlock) {
  auto data = editor::mapContent(EditorGrid{}, MapSettings{});
  const uint8_t wall[4] = {0, 1, 0, 0};
  // Writing the jail cells as walls shows that the load ignores what the file holds there and
  // restores the fresh grid's block.
  for (int x = 8; x <= 16; ++x)
    for (int y = 23; y <= 24; ++y) std::memcpy(data.data() + 8 + 12 * levelfiles::cellIndex(x, y), wall, 4);
  EditorGrid g;
  MapSettings s;
  editor::applyMapContent(data.data(), data.size(), g, s);
  EXPECT_EQ(g.codes, EditorGrid{}.codes);
}

TEST_F(MapFiles, BadFilesChangeNothing) {
  std::vector<uint8_t> packed;
  // A real, complete stream, used to make the truncated and trailer-less variants.
  ASSERT_EQ(levelfiles::deflateMemory(editor::mapContent(busyGrid(), MapSettings{1, 1}), packed, 9), Z_OK);
  std::vector<uint8_t> dictionaryStream = {0x78, 0xBB, 0, 0, 0, 1};  // asks for a preset dictionary
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"empty", {}},
      {"text", {'c', 'o', 'n', 'v', 'i', 'c', 't', 's', ' ', '1'}},
      {"truncated", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)},
      {"no_trailer", std::vector<uint8_t>(packed.begin(), packed.end() - 4)},
      {"dictionary", dictionaryStream},
  };
  // For each bad file, loadMap must return false, fill the error text, and leave the grid and the
  // settings as they were.
  for (const auto& [name, bytes] : files) {
    const std::string file = path(name);
    writeFile(file, bytes);
    EditorGrid g;
    g.at(1, 1) = editor::kWallCode;
    const EditorGrid before = g;
    MapSettings s{7, 3};
    std::string error;
    EXPECT_FALSE(editor::loadMap(file, g, s, &error)) << name;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(g.codes, before.codes) << name;
    EXPECT_EQ(s, (MapSettings{7, 3})) << name;
  }
  EditorGrid g;
  MapSettings s;
  EXPECT_FALSE(editor::loadMap(path("missing.lvx"), g, s));
}

TEST_F(MapFiles, HugeInflatedContentIsReadWithoutKeepingIt) {
  // 20 MiB of zeros after a valid map: the load keeps only header and cells.
  auto content = editor::mapContent(busyGrid(), MapSettings{2, 2});
  // The padding comes after the walls, so the cells and the header decode exactly as before.
  content.resize(content.size() + (20u << 20), 0);
  std::vector<uint8_t> packed;
  ASSERT_EQ(levelfiles::deflateMemory(content, packed, 9), Z_OK);
  writeFile(path("big.lvx"), packed);
  EditorGrid g;
  MapSettings s;
  ASSERT_TRUE(editor::loadMap(path("big.lvx"), g, s));
  EXPECT_EQ(g.codes, busyGrid().codes);
  std::vector<uint8_t> out;
  // With a 1 MiB cap, inflating fails with Z_BUF_ERROR, which proves the stream really expands
  // past that size, so the successful load above did not depend on small content.
  EXPECT_EQ(levelfiles::inflateMemory(packed, out, 1u << 20), Z_BUF_ERROR);
}

// A failed save keeps the previous map: the process may not grow files past a few
// bytes (a real write failure from the kernel), the folder is missing, or the
// target is a folder.
TEST_F(MapFiles, FailedSaveLeavesThePreviousFile) {
  const std::string file = path("keep.lvx");
  ASSERT_TRUE(editor::saveMap(file, EditorGrid{}, MapSettings{}));
  const auto original = readFile(file);
  writeFile(path("plain"), editor::mapContent(busyGrid(), MapSettings{}));

  {
    // Without this, going past RLIMIT_FSIZE raises SIGXFSZ and kills the test process. Ignored,
    // the write fails and the save has to report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // 64 bytes is smaller than any compressed map here, so both the save and deflateFile fail
    // partway through a write.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string error;
    const bool saved = editor::saveMap(file, busyGrid(), MapSettings{8, 6}, &error);
    const int deflated = editor::deflateFile(path("plain"), path("packed"), 9);
    // The limit is restored before any EXPECT, so the later writes in this test and gtest's own
    // output are not cut off.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(deflated, -1);
  }
  EXPECT_EQ(readFile(file), original);
  EXPECT_FALSE(std::filesystem::exists(path("packed")));
  // Two entries remain, keep.lvx and plain: neither the failed save nor deflateFile left a partial
  // or temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // no temporaries

  std::filesystem::create_directory(path("folder"));
  // A directory as the target, or a missing parent folder, fails without replacing or creating
  // anything. Only the folder made above is added, giving three entries.
  EXPECT_FALSE(editor::saveMap(path("folder"), EditorGrid{}, MapSettings{}));
  EXPECT_FALSE(editor::saveMap(path("no/such/folder/map.lvx"), EditorGrid{}, MapSettings{}));
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3);
}

TEST_F(MapFiles, FileHelpersReturnCodes) {
  const auto content = editor::mapContent(busyGrid(), MapSettings{});
  writeFile(path("plain"), content);
  // deflateFile and inflateFile return 0 on success, -1 when a file cannot be opened or created,
  // and a zlib code otherwise.
  EXPECT_EQ(editor::deflateFile(path("plain"), path("packed"), 9), 0);
  EXPECT_EQ(editor::inflateFile(path("packed"), path("back")), 0);
  EXPECT_EQ(readFile(path("back")), content);
  // The streaming helper and the save produce the same stream.
  ASSERT_TRUE(editor::saveMap(path("saved.lvx"), busyGrid(), MapSettings{}));
  // At level 9 the streaming helper and saveMap produce the same bytes.
  EXPECT_EQ(readFile(path("packed")), readFile(path("saved.lvx")));

  writeFile(path("back"), {'o', 'l', 'd'});
  EXPECT_EQ(editor::inflateFile(path("plain"), path("back")), Z_DATA_ERROR);  // not a stream
  auto packed = readFile(path("packed"));
  packed.resize(packed.size() - 10);
  writeFile(path("cut"), packed);
  EXPECT_EQ(editor::inflateFile(path("cut"), path("back")), Z_DATA_ERROR);  // incomplete
  // Both failed inflates left the existing target untouched, rather than truncating it or writing
  // partial output.
  EXPECT_EQ(readFile(path("back")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(editor::inflateFile(path("none"), path("back")), -1);
  EXPECT_EQ(editor::deflateFile(path("none"), path("back"), 9), -1);
  EXPECT_EQ(editor::deflateFile(path("plain"), path("no/dir/x"), 9), -1);
  // zlib accepts only compression levels 0 to 9, so 42 is rejected with Z_STREAM_ERROR.
  EXPECT_EQ(editor::deflateFile(path("plain"), path("bad_level"), 42), Z_STREAM_ERROR);
}

// The game's own reader takes the editor's file as it is: cells as the brushes say
// (turnable arrows one step on, as every load does), and the wall quads in order.
TEST_F(MapFiles, GameReaderReadsTheEditorsFile) {
  const EditorGrid grid = busyGrid();
  ASSERT_TRUE(editor::saveMap(path("game.lvx"), grid, MapSettings{4, 5}));
  levelfiles::MapData map;
  ASSERT_TRUE(levelfiles::loadLevelMap(path("game.lvx"), map));
  // The header stores the indices {4, 5} as convicts 4 + 1 = 5 and speed 1000 + 500 * 5 = 3500 ms.
  EXPECT_EQ(map.convictsPerCar, 5);
  EXPECT_EQ(map.escapeSpeedMs, 3500);
  for (int i = 0; i < levelfiles::kCellCount; ++i) {
    levelfiles::MapCell expected = editor::cellForCode(grid.codes[i]);
    // The expected cell is turned once because the game's loader turns every turnable arrow one
    // step.
    levelfiles::turnArrow(expected, true);
    EXPECT_EQ(std::memcmp(&map.cells[i], &expected, sizeof expected), 0) << i;
  }
  const auto quads = editor::buildWallMesh(grid).quads;
  ASSERT_EQ(map.walls.size(), quads.size());
  // Wall quads must match those of buildWallMesh in count and in order, byte for byte.
  EXPECT_EQ(std::memcmp(map.walls.data(), quads.data(), quads.size() * sizeof(levelfiles::WallQuad)), 0);
}

}  // namespace

namespace {

// A map's title, hint and author go after its stream: the same stream as without them,
// read back by the editor's load; a damaged block costs the metadata, never the map.
TEST_F(MapFiles, MetadataFollowsTheMapAndComesBack) {
  const levelfiles::MapMeta meta{"Wide Loop", "Turn the first arrow late", "Ann"};
  const std::string plain = path("plain.lvx"), named = path("named.lvx");
  ASSERT_TRUE(editor::saveMap(plain, busyGrid(), MapSettings{2, 3}));
  ASSERT_TRUE(editor::saveMap(named, busyGrid(), MapSettings{2, 3}, meta));
  const auto plainBytes = readFile(plain), namedBytes = readFile(named);
  ASSERT_GT(namedBytes.size(), plainBytes.size());
  // The map stream comes first and is unchanged; the metadata is only appended after it.
  EXPECT_TRUE(std::equal(plainBytes.begin(), plainBytes.end(), namedBytes.begin()));
  EXPECT_EQ(inflated(namedBytes), inflated(plainBytes));

  EditorGrid g;
  MapSettings s;
  levelfiles::MapMeta read;
  ASSERT_TRUE(editor::loadMap(named, g, s, &read));
  EXPECT_EQ(read, meta);
  EXPECT_EQ(g.codes, busyGrid().codes);
  ASSERT_TRUE(editor::loadMap(plain, g, s, &read));
  EXPECT_TRUE(read.empty());

  // Saved again without metadata, nothing of the old block stays.
  ASSERT_TRUE(editor::saveMap(named, g, s));
  // Saving without metadata writes the shorter file again, with no trailing bytes left from the
  // longer one.
  EXPECT_EQ(readFile(named), plainBytes);

  auto damaged = namedBytes;
  // Changing the last byte damages only the metadata block; the stream in front of it still
  // inflates.
  damaged.back() ^= 0x5a;
  writeFile(named, damaged);
  // read is filled beforehand to show that the load clears it when the block cannot be read.
  read = meta;
  ASSERT_TRUE(editor::loadMap(named, g, s, &read));
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(g.codes, busyGrid().codes);
}

}  // namespace
