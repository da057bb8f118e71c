/*
 * Checks the dPack format: a banner, two 16-bit fields (zero, then the entry count), a 32-bit data
 * base, a directory of records with two length-prefixed names and three 32-bit fields, then the
 * entry bytes. rawPack builds files by hand so tests can vary the banner and patch fields, and
 * encodePack must reproduce its bytes exactly. Readers are then tried on case-blind lookups by
 * second name, bad banners, reads past an entry's end, extraction modes, truncation and entries
 * pointing outside the file.
 */
#include "levelfiles/dpack.h"

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "temp_dir.h"

namespace {

using levelfiles::PackInput;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Lays out an archive by hand with any banner: header, directory, then the data in order.
std::vector<uint8_t> rawPack(const std::string& banner, const std::vector<PackInput>& entries) {
  // Each record is two length bytes, both names and three 32-bit fields, so a.lvx/level1 takes 2 +
  // 5 + 6 + 12 = 25 bytes.
  size_t dirBytes = 0;
  for (const auto& e : entries) dirBytes += 2 + e.firstName.size() + e.secondName.size() + 12;
  std::vector<uint8_t> out;
  common::ByteWriter w(out);
  w.writeText(banner);
  w.writeU16(0);
  w.writeU16(uint16_t(entries.size()));
  // The data base counts the banner, the two 16-bit fields and this 32-bit field (8 bytes), then
  // the directory, so the data follows it directly.
  w.writeI32(int32_t(banner.size() + 8 + dirBytes));
  // Offsets are relative to the data base: entry 0 sits at 0 and each next one right after the
  // previous size.
  int32_t offset = 0;
  for (const auto& e : entries) {
    w.writeU8(uint8_t(e.firstName.size()));
    w.writeU8(uint8_t(e.secondName.size()));
    w.writeText(e.firstName);
    w.writeText(e.secondName);
    w.writeI32(0);
    w.writeI32(offset);
    w.writeI32(int32_t(e.bytes.size()));
    offset += int32_t(e.bytes.size());
  }
  for (const auto& e : entries) w.writeBytes(e.bytes.data(), e.bytes.size());
  return out;
}

void save(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  writeText(p, std::string(bytes.begin(), bytes.end()));
}

// LEVEL2 is upper case, level9 is only a first name, the second level2 is shadowed by LEVEL2, and
// zero is empty.
const std::vector<PackInput> kEntries = {
    {"a.lvx", "level1", bytesOf("first entry")},
    {"b.lvx", "LEVEL2", bytesOf("second entry, upper-case name")},
    {"level9", "other", bytesOf("found only as other")},
    {"c.lvx", "level2", bytesOf("shadowed by the earlier LEVEL2")},
    {"empty", "zero", {}},
};

TEST(DPack, WriterLayout) {
  auto encoded = levelfiles::encodePack(kEntries);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, rawPack("dPack v1.546. by Tessark software", kEntries));
  // 256 characters in either name makes encodePack fail; 255 in both still works.
  EXPECT_FALSE(levelfiles::encodePack({{std::string(256, 'x'), "n", {}}}));
  EXPECT_FALSE(levelfiles::encodePack({{"f", std::string(256, 'x'), {}}}));
  EXPECT_TRUE(levelfiles::encodePack({{std::string(255, 'x'), std::string(255, 'y'), {}}}));
}

TEST(DPack, BannerAndVersionRule) {
  TempDir dir;
  // A banner passes when its words match and the two version numbers, each cut to its low 16 bits,
  // reach at least 1 and 546; e.g. v2.0 fails on the second number alone.
  const struct {
    const char* banner;
    bool accepted;
  } kCases[] = {
      {"dPack v1.546. by Tessark software", true},
      {"dPack v1.545. by Tessark software", false},
      {"dPack v0.999. by Tessark software", false},
      {"dPack v2.0. by Tessark software", false},        // each number is checked on its own
      {"dPack v3.600. by Tessark software", true},
      {"dPack v 1. 546.by\t\nTessark   software", true},  // blanks match any run, even none
      {"dPack v1 .546. by Tessark software", false},     // no blank in the pattern there
      {"dPack v65537.546. by Tessark software", true},   // low 16 bits: 1
      {"dPack v65536.546. by Tessark software", false},  // low 16 bits: 0
      {"dPack v1.-1. by Tessark software", true},        // -1 has low 16 bits 65535
      {"dPack v.546. by Tessark software", false},
      {"dPack v1.546. by Tessark softwarX", false},
      {"dpack v1.546. by Tessark software", false},
      {"", false},
  };
  // Each archive holds kEntries, so acceptance shows as 5 entries, a stream and level1's bytes,
  // and refusal as 0, null and no data.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.banner);
    save(dir / "a.lev", rawPack(c.banner, kEntries));
    EXPECT_EQ(levelfiles::countPackEntries(dir / "a.lev"), c.accepted ? 5 : 0);
    EXPECT_EQ(levelfiles::openPackEntry(dir / "a.lev", "level1") != nullptr, c.accepted);
    auto data = levelfiles::readPackEntryToMemory(dir / "a.lev", "level1");
    EXPECT_EQ(data.has_value(), c.accepted);
    if (data) {
      EXPECT_EQ(*data, kEntries[0].bytes);
    }
  }
  EXPECT_EQ(levelfiles::countPackEntries(dir / "absent.lev"), 0);
  EXPECT_EQ(levelfiles::openPackEntry(dir / "absent.lev", "level1"), nullptr);
}

TEST(DPack, LookupBySecondNameIgnoringCase) {
  TempDir dir;
  ASSERT_TRUE(levelfiles::writePack(dir / "a.lev", kEntries));
  // Matches are on the whole second name: level9 and a.lvx are first names, level and level10
  // differ in length, and the empty name matches nothing; zero finds its empty entry.
  const struct {
    const char* request;
    int entry;  // -1: not found
  } kCases[] = {
      {"level1", 0}, {"LEVEL1", 0}, {"Level2", 1}, {"level2", 1}, {"other", 2},
      {"level9", -1},  // a first name
      {"a.lvx", -1},   {"level", -1}, {"level10", -1}, {"", -1}, {"zero", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request);
    auto data = levelfiles::readPackEntryToMemory(dir / "a.lev", c.request);
    ASSERT_EQ(data.has_value(), c.entry >= 0);
    if (data) {
      EXPECT_EQ(*data, kEntries[size_t(c.entry)].bytes);
    }
  }
}

TEST(DPack, ReadsUpToTheEndAndNotOneBytePast) {
  TempDir dir;
  ASSERT_TRUE(levelfiles::writePack(dir / "a.lev", kEntries));
  auto s = levelfiles::openPackEntry(dir / "a.lev", "level1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size, 11);
  EXPECT_EQ(s->position, 0);
  char buf[16] = {};
  // Reads count items like fread: six 1-byte items return 6 and advance position to 6.
  EXPECT_EQ(levelfiles::readPackEntry(buf, 1, 6, *s), 6u);
  EXPECT_EQ(std::string(buf, 6), "first ");
  EXPECT_EQ(s->position, 6);
  // One 6-byte item would end at 6 + 6 = 12, past size 11, so it returns 0, sets bit 0 of flags
  // and leaves position alone.
  EXPECT_EQ(levelfiles::readPackEntry(buf, 6, 1, *s), 0u);  // one byte past
  EXPECT_EQ(s->flags & 1, 1);
  EXPECT_EQ(s->position, 6);
  EXPECT_EQ(std::string(buf, 6), "first ");  // nothing was read
  // One 5-byte item ends at 6 + 5 = 11, exactly the size, and returns 1.
  EXPECT_EQ(levelfiles::readPackEntry(buf, 5, 1, *s), 1u);  // exactly to the end
  EXPECT_EQ(std::string(buf, 5), "entry");
  EXPECT_EQ(s->position, 11);
  EXPECT_EQ(levelfiles::readPackEntry(buf, 1, 1, *s), 0u);
  // 2^62 × 8 is 2^65, which wraps to 0 in a 64-bit size_t; the read must still return 0 items.
  EXPECT_EQ(levelfiles::readPackEntry(buf, size_t(1) << 62, 8, *s), 0u);  // no overflow
  EXPECT_TRUE(s->close());
}

TEST(DPack, ExtractInBothModes) {
  TempDir dir;
  // 40,000 varying bytes: more than a signed 16-bit count holds, and patterned so a lost or
  // doubled chunk changes the output.
  std::vector<uint8_t> big(40000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31 + (i >> 8));
  std::vector<PackInput> entries = kEntries;
  entries.push_back({"big", "big", big});
  ASSERT_TRUE(levelfiles::writePack(dir / "a.lev", entries));
  const struct {
    const char* name;
    uint16_t mode;
    size_t entry;
  } kCases[] = {
      {"level1", 0, 0},      {"Level2", 0, 1},      {"zero", 0, 4},        {"zero", 0x11, 4},
      {"big", 0, 5},         {"big", 0x10, 5},      {"big", 0x11, 5},      {"big", 0x1001, 5},
      {"big", 0x1003, 5},    {"level1", 0x0011, 0}, {"level1", 0x0013, 0}, {"level1", 0x0043, 0},
      {"big", 0xFFF3, 5},  // remainder 40,000 does not fit a signed 16-bit count
      {"big", 0x8001, 5},    {"big", 0x9C41, 5},  // chunk 40,000: whole chunks only
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    // Removed first so a file left by an earlier case cannot pass for this one.
    std::filesystem::remove(dir / "out");
    ASSERT_TRUE(levelfiles::extractPackEntry(dir / "a.lev", c.name, dir / "out", c.mode));
    const std::string got = readText(dir / "out");
    EXPECT_EQ(got, std::string(entries[c.entry].bytes.begin(), entries[c.entry].bytes.end()));
  }
  EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"a.lev", "out"}));
}

TEST(DPack, FailedExtractLeavesTheOutputAlone) {
  TempDir dir;
  ASSERT_TRUE(levelfiles::writePack(dir / "a.lev", kEntries));
  writeText(dir / "out", "previous");
  EXPECT_FALSE(levelfiles::extractPackEntry(dir / "a.lev", "missing", dir / "out", 0));
  EXPECT_FALSE(levelfiles::extractPackEntry(dir / "a.lev", "level1", dir / "out", 1));  // a chunk of 0
  EXPECT_FALSE(levelfiles::extractPackEntry(dir / "a.lev", "level1", dir / "nofolder/out", 0));
  // All three failures keep the old contents, and the nofolder attempt creates no folder.
  EXPECT_EQ(readText(dir / "out"), "previous");
  EXPECT_EQ(listFolder(dir.path), (std::vector<std::string>{"a.lev", "out"}));
}

// Every prefix of an archive: nothing crashes, and an entry is only ever
// delivered whole, from a directory that is complete.
TEST(DPack, TruncatedArchives) {
  TempDir dir;
  const std::vector<uint8_t> full = *levelfiles::encodePack(kEntries);
  // The entry data are 11 + 29 + 19 + 30 + 0 bytes long, so the directory ends that far before the
  // file end.
  const size_t dirEnd = size_t(full.size()) - 11 - 29 - 19 - 30;  // where the data begins
  for (size_t len = 0; len <= full.size(); ++len) {
    save(dir / "a.lev", std::vector<uint8_t>(full.begin(), full.begin() + long(len)));
    // Any cut before the data base loses directory bytes, and the archive must then count as
    // empty.
    const bool directoryWhole = len >= dirEnd;
    ASSERT_EQ(levelfiles::countPackEntries(dir / "a.lev"), directoryWhole ? 5 : 0) << len;
    // A cut inside an entry's bytes may refuse it but must never return a partial copy, and
    // extraction must agree with the in-memory read.
    for (size_t e : {0, 1, 4}) {
      auto data = levelfiles::readPackEntryToMemory(dir / "a.lev", kEntries[e].secondName);
      if (data) {
        ASSERT_EQ(*data, kEntries[e].bytes) << len;
      }
      const bool ok = levelfiles::extractPackEntry(dir / "a.lev", kEntries[e].secondName, dir / "out", 0x11);
      ASSERT_EQ(ok, data.has_value()) << len;
      if (!directoryWhole) {
        ASSERT_FALSE(ok) << len;
      }
    }
    std::filesystem::remove(dir / "out");
  }
  // With the whole file the last entry is there.
  EXPECT_TRUE(levelfiles::readPackEntryToMemory(dir / "a.lev", "level2"));
}

TEST(DPack, EntriesPointingOutsideTheFile) {
  TempDir dir;
  const std::vector<uint8_t> good = rawPack("dPack v1.546. by Tessark software", {{"f", "e", bytesOf("abcd")}});
  const size_t fieldsAt = good.size() - 4 - 12;  // reserved, offset, size of the one entry
  // The entry starts at data base plus offset; start and start plus size must lie within the file,
  // so base + 0 + 4 ends exactly at the end while size 5 or offset 1 runs one byte past.
  const struct {
    const char* name;
    int32_t offset, size, dataBaseDelta;
    bool ok;
  } kCases[] = {
      {"as written", 0, 4, 0, true},
      {"size one past", 0, 5, 0, false},
      {"offset one past", 1, 4, 0, false},
      {"negative size", 0, -1, 0, false},
      {"negative start", -1000, 4, 0, false},
      {"huge offset", 0x7FFFFFF0, 4, 0, false},
      {"start wraps", 0x7FFFFFFF, 4, 100, false},
      {"header bytes", -4, 4, 0, true},  // inside the file, so it is read as it stands
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    std::vector<uint8_t> patch;
    common::ByteWriter w(patch);
    w.writeI32(c.offset);
    w.writeI32(c.size);
    std::copy(patch.begin(), patch.end(), bytes.begin() + long(fieldsAt + 4));
    // The data base field follows the 33-character banner and the two 16-bit fields; it is read,
    // shifted by dataBaseDelta and written back.
    const size_t baseAt = 33 + 4;
    std::vector<uint8_t> base;
    common::ByteReader r(std::span<const uint8_t>(bytes).subspan(baseAt, 4));
    common::ByteWriter wb(base);
    wb.writeI32(*r.readI32() + c.dataBaseDelta);
    std::copy(base.begin(), base.end(), bytes.begin() + long(baseAt));
    save(dir / "a.lev", bytes);
    // The directory stays readable in every case; only the entry's own range decides.
    EXPECT_EQ(levelfiles::countPackEntries(dir / "a.lev"), 1);
    EXPECT_EQ(levelfiles::openPackEntry(dir / "a.lev", "e") != nullptr, c.ok);
    EXPECT_EQ(levelfiles::extractPackEntry(dir / "a.lev", "e", dir / "out", 0), c.ok);
    // A refused entry creates no output file.
    EXPECT_EQ(std::filesystem::exists(dir / "out"), c.ok);
    std::filesystem::remove(dir / "out");
  }
}

}  // namespace
