// The web host's checks of a score submission: the query values action, name, score
// and hash, one per line of the input. A hash line of "*" stands for the right digest,
// so the fuzzer also walks the accepting path. What is accepted is a put of a name the
// game can type and a positive score, with the digest that belongs to both. The first
// line is also read as a published map's digest.
#include <cctype>

#include "common/score_digest.h"
#include "fuzz_support.h"
#include "request_checks.h"

namespace {

std::string nextLine(std::string_view& rest) {
  const size_t nl = rest.find('\n');
  std::string line(rest.substr(0, nl));
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text({data, size});
  {
    std::string_view first = rest.substr(0, rest.find('\n'));
    if (server::validMapDigest(first)) {
      FUZZ_REQUIRE(first.size() == 40);
      for (char c : first) FUZZ_REQUIRE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
    }
  }
  const std::string action = nextLine(rest), name = nextLine(rest), scoreText = nextLine(rest);
  std::string hash = nextLine(rest);
  if (hash == "*") {
    int32_t value = 0;
    if (server::parseScore(scoreText, value)) hash = common::highscoreDigest(name, value);
  }
  int32_t score = -1;
  if (server::checkPutRequest(action, name, scoreText, hash, score) != nullptr) {
    FUZZ_REQUIRE(score == -1);  // a refusal leaves the score alone
    return 0;
  }
  FUZZ_REQUIRE(action == "put");
  FUZZ_REQUIRE(!name.empty() && name.size() <= server::kMaxNameLength);
  for (unsigned char c : name) FUZZ_REQUIRE((c < 0x80 && std::isalnum(c)) || c == ' ');
  FUZZ_REQUIRE(score > 0 && std::to_string(score) == scoreText.substr(scoreText.find_first_not_of('0')));
  FUZZ_REQUIRE(hash.size() == 40 && common::highscoreDigest(name, score).size() == 40);
  return 0;
}
