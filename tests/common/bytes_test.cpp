/*
 * Checks that the little-endian ByteWriter and ByteReader agree on every width they offer, that a
 * read longer than what remains fails and leaves the position where it was, and that an empty
 * buffer reads nothing but still accepts a zero-length copy.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Bytes, WriterAndReaderAgreeLittleEndian) {
  std::vector<uint8_t> buf;
  common::ByteWriter w(buf);
  w.writeU8(0xAB);
  w.writeU16(0x1234);
  w.writeI16(-2);
  w.writeU32(0xDEADBEEF);
  w.writeI32(-100000);
  w.writeF32(1.5f);
  w.writeText("hi");
  // Multi-byte values are stored low byte first, and the text is stored with no length or
  // terminator, so the buffer holds 19 bytes. For example, -2 as 16 bits is 0xFFFE, written FE FF.
  // -100000 is 0xFFFE7960, written 60 79 FE FF. 1.5f is 0x3FC00000, written 00 00 C0 3F.
  const std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 0x60, 0x79,
                                         0xFE, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 'h',  'i'};
  EXPECT_EQ(buf, expected);

  common::ByteReader r(buf);
  EXPECT_EQ(r.readU8(), 0xAB);
  EXPECT_EQ(r.readU16(), 0x1234);
  EXPECT_EQ(r.readI16(), -2);
  EXPECT_EQ(r.readU32(), 0xDEADBEEFu);
  EXPECT_EQ(r.readI32(), -100000);
  EXPECT_EQ(r.readF32(), 1.5f);
  char text[2];
  EXPECT_TRUE(r.readBytes(text, 2));
  EXPECT_TRUE(r.atEnd());
  // Once the reader is at the end, readU8 returns an empty optional rather than a value.
  EXPECT_FALSE(r.readU8());
}

// A read that does not fit consumes nothing, whatever its width.
TEST(Bytes, ShortReadsLeaveThePositionAlone) {
  const std::vector<uint8_t> three = {1, 2, 3};
  // Start runs from 0 to 3, so left runs from 3 to 0 and a 32-bit read never fits.
  for (size_t start = 0; start <= 3; ++start) {
    common::ByteReader r(three);
    ASSERT_TRUE(r.skip(start));
    const size_t left = 3 - start;
    EXPECT_EQ(r.readU32().has_value(), left >= 4);
    EXPECT_EQ(r.position(), start);
    // The 16-bit reads are only tried where they must fail; with two or more bytes left they would
    // succeed and move the position.
    if (left < 2) {
      EXPECT_FALSE(r.readU16());
      EXPECT_FALSE(r.readI16());
      EXPECT_EQ(r.position(), start);
    }
    uint8_t sink[4];
    // Asking for one byte more than remains is the smallest request that overflows; sink has room
    // for the largest such request, 4 bytes.
    EXPECT_EQ(r.readBytes(sink, left + 1), false);
    EXPECT_FALSE(r.readSpan(left + 1));
    EXPECT_FALSE(r.skip(left + 1));
    EXPECT_EQ(r.position(), start);
    EXPECT_EQ(r.remaining(), left);
  }
}

TEST(Bytes, EmptyBuffer) {
  common::ByteReader r(std::span<const uint8_t>{});
  EXPECT_FALSE(r.readU8());
  // A zero-length copy succeeds even with a null destination.
  EXPECT_TRUE(r.readBytes(nullptr, 0));
  EXPECT_TRUE(r.atEnd());
}

}  // namespace
