// A map upload as the web host reads one: decoded, and when it decodes, checked for
// publication within small bounds (a fuzzing step plays no long proof). What decodes is
// exactly what the writer writes; a check is refused with reasons or passes with none.
#include "editor/publish.h"
#include "fuzz_support.h"
#include "levelfiles/published_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  editor::PublishUpload upload;
  std::string error;
  if (!editor::decodePublishUpload(input, upload, error)) {
    FUZZ_REQUIRE(!error.empty());
    FUZZ_REQUIRE(upload.map.empty() && upload.proof.empty());
    return 0;
  }
  FUZZ_REQUIRE(!upload.map.empty() && upload.map.size() <= editor::kMaxPublishedMapBytes);
  FUZZ_REQUIRE(!upload.proof.empty() && upload.proof.size() <= editor::kMaxProofBytes);
  const std::vector<uint8_t> again = editor::encodePublishUpload(upload);
  FUZZ_REQUIRE(std::equal(again.begin(), again.end(), input.begin(), input.end()));

  gameplay::ReplayBounds bounds;
  bounds.bodyBytes = size_t(1) << 20;
  bounds.frames = 4000;
  bounds.clicks = 1000;
  const editor::PublicationCheck check = editor::checkPublication(upload, bounds);
  FUZZ_REQUIRE(check.ok == check.reasons.empty());
  FUZZ_REQUIRE(check.digest.size() == 40);
  FUZZ_REQUIRE(check.frames <= bounds.frames && check.clicks <= bounds.clicks);
  if (check.ok) FUZZ_REQUIRE(levelfiles::publishedMetaProblems(check.meta).empty());
  for (const std::string& reason : check.reasons) FUZZ_REQUIRE(!reason.empty());
  return 0;
}
