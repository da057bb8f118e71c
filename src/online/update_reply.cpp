// The update check's pure half: reading the version reply and checking a
// signature. No network and no files, so it can be tested and fuzzed alone.
#include "online/update.h"

#include <sodium.h>

#include <cctype>
#include <climits>

namespace online {
namespace {

void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// One "%d": optional blanks, an optional sign, at least one digit. Out-of-range
// values are held at the int limits instead of overflowing.
bool readInt(std::string_view s, size_t& i, int& out) {
  skipSpace(s, i);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i;
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (s[i] - '0');
  if (i == start) return false;
  if (value > INT_MAX) value = INT_MAX;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

}  // namespace

std::optional<VersionReply> parseVersionReply(std::string_view s) {
  VersionReply reply;
  size_t i = 0;
  if (!readInt(s, i, reply.major)) return std::nullopt;
  skipSpace(s, i);
  if (i >= s.size() || s[i] != '0') return std::nullopt;
  ++i;
  if (!readInt(s, i, reply.minor)) return std::nullopt;
  skipSpace(s, i);
  size_t start = i;
  // The reply is text up to its first zero byte, as a terminated C string would be.
  while (i < s.size() && s[i] != '\0' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i == start) return std::nullopt;
  reply.patchUrl = std::string(s.substr(start, i - start));
  return reply;
}

bool isNewerVersion(const VersionReply& reply) {
  return reply.major > kGameMajor || (reply.major == kGameMajor && reply.minor > kGameMinor);
}

bool verifySignature(std::span<const uint8_t> data, std::span<const uint8_t> signature, const PublicKey& key) {
  if (signature.size() != kSignatureSize) return false;
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(signature.data(), data.data(), data.size(), key.data()) == 0;
}

}  // namespace online
