#pragma once
// The digest that goes with a score sent to the top ten: the game computes it, the web
// host checks it.
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// "name<name>,score<score>", the text the digest is taken of.
std::string highscoreDigestInput(std::string_view name, int32_t score);
// Its SHA-1 as 40 lower-case hex digits.
std::string highscoreDigest(std::string_view name, int32_t score);

}  // namespace common
