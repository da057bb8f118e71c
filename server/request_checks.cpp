/*
 * Checks a score submission's query values with no HTTP or storage involved: the name, the decimal
 * score, the put action with its digest, and the shape of a published map's digest.
 */
#include "request_checks.h"

#include <cctype>
#include <climits>

#include "common/score_digest.h"

namespace server {

bool validName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // c < 0x80 keeps to ASCII letters and digits, whatever the locale's isalnum accepts above that.
  for (unsigned char c : name)
    if (!(std::isalnum(c) && c < 0x80) && c != ' ') return false;
  return true;
}

bool parseScore(const std::string& text, int32_t& score) {
  // Ten digits at most keep value within long long. "2147483648" still fails the range check
  // below, as do "0" and "000".
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value > INT32_MAX) return false;
  score = static_cast<int32_t>(value);
  return true;
}

const char* checkPutRequest(const std::string& action, const std::string& name, const std::string& scoreText,
                            const std::string& hash, int32_t& score) {
  if (action != "put") return "unknown action";
  if (!validName(name)) return "bad name";
  int32_t value = 0;
  if (!parseScore(scoreText, value)) return "bad score";
  std::string lowered = hash;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != common::highscoreDigest(name, value)) return "bad hash";
  score = value;
  return nullptr;
}

bool validMapDigest(std::string_view text) {
  // The text must be exactly 40 characters of lowercase hex; an uppercase digest is refused, not
  // folded.
  if (text.size() != 40) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace server
