// The published-text rule on any bytes (the first picks the field): text it takes is
// UTF-8 within the field's length, with no control byte but a hint's line breaks and no
// blank at either end; text it refuses gets a reason naming the field.
#include "fuzz_support.h"
#include "levelfiles/published_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto field = static_cast<levelfiles::PublishedField>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string problem = levelfiles::publishedTextProblem(text, field);
  const std::string name = levelfiles::publishedFieldName(field);
  if (!problem.empty()) {
    FUZZ_REQUIRE(problem == "no " + name || problem.starts_with("bad " + name + ": ") ||
                 problem.starts_with(name + " longer than "));
    return 0;
  }
  FUZZ_REQUIRE(text.size() <= 4 * levelfiles::publishedFieldMax(field));
  size_t points = 0;
  for (char c : text) {
    const auto b = uint8_t(c);
    FUZZ_REQUIRE(b >= 0x20 || (b == '\n' && field == levelfiles::PublishedField::Hint));
    FUZZ_REQUIRE(b != 0x7F && b != 0xC0 && b != 0xC1 && b < 0xF5);
    points += (b & 0xC0) != 0x80;
  }
  FUZZ_REQUIRE(points <= levelfiles::publishedFieldMax(field));
  if (!text.empty()) FUZZ_REQUIRE(text.front() != ' ' && text.back() != ' ' && text.back() != '\n');
  FUZZ_REQUIRE(!text.empty() || field == levelfiles::PublishedField::Hint);
  return 0;
}
