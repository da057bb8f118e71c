/*
 * Builds the text a high score's digest covers and hashes it with SHA-1 to lower-case hex.
 */
#include "common/score_digest.h"

#include "common/sha1.h"

namespace common {

std::string highscoreDigestInput(std::string_view name, int32_t score) {
  return "name" + std::string(name) + ",score" + std::to_string(score);
}

std::string highscoreDigest(std::string_view name, int32_t score) { return sha1Hex(highscoreDigestInput(name, score)); }

}  // namespace common
