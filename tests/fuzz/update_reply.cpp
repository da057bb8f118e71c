// The update check's reply "%d 0 %d %s" and the signature check that guards every
// file it fetches. The input is a signature (a length byte and that many bytes) and
// the signed data, which is also read as a version reply. A signature that holds
// must be the one the key's owner makes: nothing else may pass.
#include <sodium.h>

#include <cctype>
#include <cstring>

#include "fuzz_support.h"
#include "online/update.h"

namespace {

struct TestKey {
  online::PublicKey publicKey{};
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  TestKey() {
    FUZZ_REQUIRE(sodium_init() >= 0);
    // A fixed key, so the seed corpus can hold real signatures.
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (size_t i = 0; i < sizeof seed; ++i) seed[i] = uint8_t(i * 7 + 1);
    crypto_sign_seed_keypair(publicKey.data(), secretKey, seed);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TestKey key;
  std::span<const uint8_t> rest(data, size);
  const std::span<const uint8_t> signature = fuzz::takePart(rest);

  if (auto reply = online::parseVersionReply(fuzz::text(rest))) {
    FUZZ_REQUIRE(!reply->patchUrl.empty());
    for (char c : reply->patchUrl) FUZZ_REQUIRE(c != '\0' && !std::isspace(static_cast<unsigned char>(c)));
    (void)online::isNewerVersion(*reply);
  }

  if (online::verifySignature(rest, signature, key.publicKey)) {
    unsigned char genuine[crypto_sign_BYTES];
    crypto_sign_detached(genuine, nullptr, rest.data(), rest.size(), key.secretKey);
    FUZZ_REQUIRE(signature.size() == sizeof genuine && std::memcmp(signature.data(), genuine, sizeof genuine) == 0);
  }
  return 0;
}
