// A cached map picture (map_pictures/<sha1>.kvp) as the custom list reads it from the
// player's folder. Whatever the bytes, the reader stays in them; a picture it accepts has
// the one size the format allows and encodes back to the same bytes.
#include <algorithm>

#include "fuzz_support.h"
#include "shell/map_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The map digest the file names, so the decoder gets past its header checks.
  common::Sha1Digest mapDigest{};
  if (size >= 32) std::copy(data + 12, data + 32, mapDigest.begin());
  const auto picture = shell::decodeMapPicture({data, size}, mapDigest);
  if (!picture) return 0;
  FUZZ_REQUIRE(picture->width == shell::kMapPictureSide && picture->height == shell::kMapPictureSide);
  FUZZ_REQUIRE(picture->rgba.size() == size_t(shell::kMapPictureSide) * shell::kMapPictureSide * 4);
  const std::vector<uint8_t> again = shell::encodeMapPicture(*picture, mapDigest);
  FUZZ_REQUIRE(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}
