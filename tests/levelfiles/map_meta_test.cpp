#include "levelfiles/map_meta.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/bytes.h"
#include "levelfiles/catalogue.h"
#include "levelfiles/dpack.h"
#include "temp_dir.h"
#include "test_maps.h"

namespace {

using levelfiles::MapData;
using levelfiles::MapMeta;

// A map with arrows, so the load turn and the cells show any difference.
MapData arrowMap() {
  MapData m = sampleMap(3, 2500, 2);
  m.at(4, 5).arrow = 1;
  m.at(4, 5).arrowKind = 0;
  m.at(4, 5).heading = 2;
  m.at(10, 3).car = 1;
  m.at(10, 3).colour = levelfiles::Red;
  return m;
}

const MapMeta kMeta{"First Arrow", "One arrow: click it so each convict takes the way to its own colour.",
                    "Zoë Ñandú ✓"};

// What a reader that follows the map format alone does: inflate one zlib stream
// (stopping at its end) and read the records.
bool plainReader(const std::vector<uint8_t>& file, std::vector<uint8_t>& inflated) {
  inflated.assign(1 << 20, 0);
  uLongf outLen = uLongf(inflated.size());
  uLong inLen = uLong(file.size());
  if (uncompress2(inflated.data(), &outLen, file.data(), &inLen) != Z_OK) return false;
  inflated.resize(outLen);
  return true;
}

TEST(MapMeta, RoundTripsAndTheMapReadsTheSameCells) {
  const std::vector<uint8_t> plain = compress(levelfiles::serializeMapData(arrowMap()));
  const std::vector<uint8_t> withMeta = levelfiles::withMapMeta(plain, kMeta);
  ASSERT_GT(withMeta.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), withMeta.begin()));  // the map's bytes come first, untouched
  EXPECT_EQ(levelfiles::readMapMeta(withMeta), kMeta);
  EXPECT_FALSE(levelfiles::readMapMeta(plain));  // none on a map without a block

  // A reader that knows nothing of the block: same inflated bytes from both files.
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(plainReader(plain, a));
  ASSERT_TRUE(plainReader(withMeta, b));
  EXPECT_EQ(a, b);
  // The project's loader, in memory and from a file: same map.
  MapData fromPlain, fromMeta, fromFile;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(plain, fromPlain));
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(withMeta, fromMeta));
  EXPECT_TRUE(sameMap(fromPlain, fromMeta));
  TempDir dir;
  writeText(dir / "m.lvx", std::string(withMeta.begin(), withMeta.end()));
  ASSERT_TRUE(levelfiles::loadLevelMap(dir / "m.lvx", fromFile));
  EXPECT_TRUE(sameMap(fromPlain, fromFile));
  EXPECT_EQ(levelfiles::readMapMetaFile(dir / "m.lvx"), kMeta);
  EXPECT_FALSE(levelfiles::readMapMetaFile(dir / "missing.lvx"));
}

TEST(MapMeta, RewritingReplacesTheBlockAndEmptyAddsNothing) {
  const std::vector<uint8_t> plain = compress(levelfiles::serializeMapData(arrowMap()));
  const auto first = levelfiles::withMapMeta(plain, kMeta);
  const MapMeta second{"Other", "", ""};
  const auto rewritten = levelfiles::withMapMeta(first, second);
  EXPECT_EQ(levelfiles::readMapMeta(rewritten), second);
  EXPECT_EQ(rewritten, levelfiles::withMapMeta(plain, second));
  EXPECT_EQ(levelfiles::withMapMeta(first, MapMeta{}), plain);
  EXPECT_EQ(levelfiles::encodeMapMetaBlock(MapMeta{}).size(), 0u);
}

// Fields are kept within 4 KiB on whole characters; bytes that are not UTF-8 become '?'.
TEST(MapMeta, WriterKeepsFieldsBoundedAndUtf8) {
  const std::vector<uint8_t> plain = compress(levelfiles::serializeMapData(arrowMap()));
  MapMeta big;
  big.title = std::string(4095, 'a') + "é";      // the 2-byte character would pass 4096
  big.hint = std::string("ok \xff\xfe end");
  big.author = std::string(10000, 'z');
  const auto got = levelfiles::readMapMeta(levelfiles::withMapMeta(plain, big));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->title, std::string(4095, 'a'));
  EXPECT_EQ(got->hint, "ok ?? end");
  EXPECT_EQ(got->author, std::string(4096, 'z'));
}

// Hand-made blocks: a reader takes only a whole, checked block of its own version.
std::vector<uint8_t> block(uint8_t version, const std::vector<uint8_t>& body, bool goodCrc = true) {
  std::vector<uint8_t> out;
  common::ByteWriter w(out);
  w.writeText("KVMD");
  w.writeU8(version);
  w.writeU16(uint16_t(body.size()));
  w.writeBytes(body.data(), body.size());
  w.writeU32(uint32_t(crc32(0, out.data(), uInt(out.size()))) ^ (goodCrc ? 0u : 1u));
  return out;
}
std::vector<uint8_t> field(uint8_t tag, const std::string& text) {
  std::vector<uint8_t> out;
  common::ByteWriter w(out);
  w.writeU8(tag);
  w.writeU16(uint16_t(text.size()));
  w.writeText(text);
  return out;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MapMeta, ForeignOrDamagedBlocksGiveNothing) {
  const std::vector<uint8_t> plain = compress(levelfiles::serializeMapData(arrowMap()));
  const auto good = block(1, cat({field(1, "T"), field(9, "later field"), field(2, "H")}));
  const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> flipped = good;
  flipped[9] ^= 0x20;
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    std::optional<MapMeta> want;
  };
  const Case cases[] = {
      {"unknown field skipped", good, MapMeta{"T", "H", ""}},
      {"foreign bytes", {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"cut short", cut, std::nullopt},
      {"a byte changed", flipped, std::nullopt},
      {"checksum wrong", block(1, field(1, "T"), false), std::nullopt},
      {"newer version", block(2, field(1, "T")), std::nullopt},
      {"bytes after the block", cat({good, {0}}), std::nullopt},
      {"field past the body", block(1, {1, 50, 0, 'x'}), std::nullopt},
      {"field over 4 KiB", block(1, field(3, std::string(4097, 'a'))), std::nullopt},
      {"not UTF-8", block(1, field(1, "\xc3\x28")), std::nullopt},
      {"overlong UTF-8", block(1, field(1, "\xc0\xaf")), std::nullopt},
      {"empty body", block(1, {}), MapMeta{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = cat({plain, c.tail});
    EXPECT_EQ(levelfiles::readMapMeta(file), c.want);
    MapData loaded;
    EXPECT_TRUE(levelfiles::loadLevelMapFromMemory(file, loaded));  // the map itself always loads
  }
  // Not a map at all, or a stream cut short: nothing, and no crash.
  EXPECT_FALSE(levelfiles::readMapMeta(good));
  EXPECT_FALSE(levelfiles::readMapMeta(std::vector<uint8_t>(plain.begin(), plain.end() - 3)));
  EXPECT_FALSE(levelfiles::readMapMeta({}));
}

// The campaign archive holds each map with its block in the same entry: the entry
// count stays the level count, and the game's campaign load takes the cells.
TEST(MapMeta, ArchiveEntriesCarryTheBlock) {
  TempDir dir;
  std::filesystem::create_directory(dir / "levels");
  const MapData map = arrowMap();
  const auto plain = compress(levelfiles::serializeMapData(map));
  const auto entry = levelfiles::withMapMeta(plain, kMeta);
  ASSERT_TRUE(levelfiles::writePack(dir / "levels/levels.lev", {{"First Arrow", "level1", entry},
                                                                {"Second", "level2", plain}}));
  EXPECT_EQ(levelfiles::countPackEntries(dir / "levels/levels.lev"), 2);
  const auto read = levelfiles::readPackEntryToMemory(dir / "levels/levels.lev", "level1");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, entry);
  EXPECT_EQ(levelfiles::readMapMeta(*read), kMeta);

  levelfiles::LevelCatalogue catalogue;
  catalogue.root = dir.path;
  levelfiles::countCampaignLevels(catalogue);
  MapData loaded, expected;
  std::vector<uint8_t> fileBytes;
  ASSERT_TRUE(levelfiles::prepareCampaignLevel(catalogue, 1, loaded, &fileBytes));
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(plain, expected));
  EXPECT_TRUE(sameMap(loaded, expected));
  EXPECT_EQ(fileBytes, entry);

  ASSERT_TRUE(levelfiles::extractPackEntry(dir / "levels/levels.lev", "level1", dir / "out.lvx", 0));
  MapData extracted;
  ASSERT_TRUE(levelfiles::loadLevelMap(dir / "out.lvx", extracted));
  EXPECT_TRUE(sameMap(extracted, expected));
  EXPECT_EQ(levelfiles::readMapMetaFile(dir / "out.lvx"), kMeta);
}

}  // namespace
