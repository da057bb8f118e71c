// A web host's answer to a map upload, or to the question after it: the first byte picks
// the status. Whatever the body, the reasons stay few, short, printable and whole UTF-8,
// and a number comes only with a job or a map.
#include "editor/publish.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr long kStatuses[] = {200, 202, 400, 404, 410, 413, 429, 500, 503, 301};
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const editor::PublishAnswer a =
      editor::parsePublishAnswer(status, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  using editor::PublishAnswerKind;
  const bool numbered = a.kind == PublishAnswerKind::Queued || a.kind == PublishAnswerKind::Published;
  FUZZ_REQUIRE(numbered ? a.number > 0 : a.number == 0);
  FUZZ_REQUIRE(a.reasons.size() <= editor::kMaxPublishReasons);
  FUZZ_REQUIRE(a.kind != PublishAnswerKind::Refused || !a.reasons.empty());
  FUZZ_REQUIRE(a.kind == PublishAnswerKind::Refused || a.kind == PublishAnswerKind::Dropped || a.reasons.empty());
  FUZZ_REQUIRE(a.text.size() <= editor::kPublishReasonMax);
  for (const std::string& r : a.reasons) {
    FUZZ_REQUIRE(!r.empty() && r.size() <= editor::kPublishReasonMax);
    for (char c : r) FUZZ_REQUIRE(uint8_t(c) >= 0x20 && c != 0x7F);
    // Whole characters: the cut never leaves half of one.
    size_t i = r.size();
    while (i > 0 && (uint8_t(r[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0) {
      const auto lead = uint8_t(r[i - 1]);
      const size_t want = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      FUZZ_REQUIRE(r.size() - (i - 1) == want);
    }
  }
  return 0;
}
