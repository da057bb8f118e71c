#pragma once
// SHA-1 (FIPS 180-1) and its 40-digit lower-case hex form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1(const void* data, size_t len);
std::string sha1Hex(const void* data, size_t len);
std::string sha1Hex(std::string_view text);
// Digest bytes as "%02x" each, in digest order.
std::string toHex(const Sha1Digest& digest);

}  // namespace common
