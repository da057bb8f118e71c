#pragma once
// The web host's checks of a score submission, apart from HTTP and storage, so they
// can be tested and fuzzed on their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

inline constexpr size_t kMaxNameLength = 30;

// Names the game can type: letters, digits and blanks, 1 to 30 of them.
bool validName(const std::string& name);

// A positive decimal score that fits in 32 bits, digits only.
bool parseScore(const std::string& text, int32_t& score);

// Why a request with these query values is refused ("unknown action", "bad name",
// "bad score", "bad hash"), or nullptr when it is a put to accept; score then holds
// its value. The digest is compared without regard to case.
const char* checkPutRequest(const std::string& action, const std::string& name, const std::string& scoreText,
                            const std::string& hash, int32_t& score);

// A published map's name on the wire: the SHA-1 of its file, 40 lowercase hex digits.
bool validMapDigest(std::string_view text);

}  // namespace server
