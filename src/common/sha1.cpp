/*
 * Computes SHA-1 of a byte range: sha1 feeds each whole 64-byte block to processBlock, which folds
 * it into five running state words, then pads the leftover bytes into one or two last blocks. The
 * state is written out big-endian, and toHex and the sha1Hex overloads turn the 20 bytes into 40
 * lower-case digits.
 */
#include "common/sha1.h"

#include <cstring>

namespace common {
namespace {

// Only shifts of 1, 5 and 30 are passed, so neither shift ever reaches 32.
constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void processBlock(uint32_t h[5], const uint8_t* block) {
  uint32_t w[80];
  // Each 4 bytes of the block form one big-endian word.
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
           (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

Sha1Digest sha1(const void* data, size_t len) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const auto* p = static_cast<const uint8_t*>(data);
  size_t rest = len;
  while (rest >= 64) {
    processBlock(h, p);
    p += 64;
    rest -= 64;
  }
  // Final one or two blocks: the tail, 0x80, zeros, then the bit length big-endian.
  uint8_t tail[128] = {};
  if (rest > 0) std::memcpy(tail, p, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes fit after a tail shorter than 56 bytes; e.g. rest 60
  // needs a second block, and the length fills bytes 120 to 127.
  const size_t tailLen = (rest < 56) ? 64 : 128;
  const uint64_t bits = uint64_t(len) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLen - 1 - i] = uint8_t(bits >> (8 * i));
  processBlock(h, tail);
  if (tailLen == 128) processBlock(h, tail + 64);

  Sha1Digest out{};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
  return out;
}

std::string toHex(const Sha1Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(40);
  for (uint8_t b : digest) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

std::string sha1Hex(const void* data, size_t len) { return toHex(sha1(data, len)); }
std::string sha1Hex(std::string_view text) { return sha1Hex(text.data(), text.size()); }

}  // namespace common
