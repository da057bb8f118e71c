/*
 * Compares SHA-1 digests of known inputs through the three entry points: sha1Hex on a string,
 * sha1Hex on a pointer and length, and the raw sha1 digest turned into text by toHex. A further
 * test checks that the raw digest bytes come in the same order as the hex text.
 */
#include "common/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A test input with its expected digest in lowercase hex.
struct Vector {
  std::string input;
  const char* hex;
};

// FIPS 180-1 vectors and lengths around the padding boundaries (55/56 and 63/64 bytes per block).
const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
    {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
    {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
    {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
    {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    {"level3", "3fe20b56c02c6e5c7830a463a6a76a63a2989355"},
};

// SHA-1 padding adds one 0x80 byte and an 8-byte length to each message. A 55-byte input therefore
// just fills one 64-byte block (55 + 1 + 8 = 64), and 56 bytes need a second block; 119 and 120
// sit on the same edge one block later.
TEST(Sha1, KnownDigests) {
  for (const Vector& v : kVectors) {
    // The trace names each case by its input size, since inputs such as the million-character one
    // are too long to print.
    SCOPED_TRACE(v.input.size());
    EXPECT_EQ(common::sha1Hex(v.input), v.hex);
    EXPECT_EQ(common::sha1Hex(v.input.data(), v.input.size()), v.hex);
    EXPECT_EQ(common::toHex(common::sha1(v.input.data(), v.input.size())), v.hex);
  }
}

TEST(Sha1, RawDigestBytesInOrder) {
  const common::Sha1Digest d = common::sha1("abc", 3);
  // The first byte is the first two hex digits of the "abc" digest, and byte 19 is the last two,
  // so the digest bytes are in the same order as the hex text.
  EXPECT_EQ(d[0], 0xa9);
  EXPECT_EQ(d[1], 0x99);
  EXPECT_EQ(d[19], 0x9d);
}

}  // namespace
