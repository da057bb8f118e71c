// The web host's front on the bytes a client sends: where the head ends, how its body
// comes (length, chunked, refused), the chunked body read piece by piece as the front
// does, and the Range header of the head as the library parses it and the downloads
// judge it against a file's size. The promises: the head's end, the body's end and a
// range's bytes all lie inside what they were computed from, reading a chunked body in
// pieces ends where reading it whole does, and no range reaches past the file. The same
// bytes as a validator list and as a query for the pages' own checks.
#include <httplib.h>

#include "fuzz_support.h"
#include "http_checks.h"

namespace {

// The value of the first Range header of a head, as the library keeps it (trimmed).
std::string rangeHeader(std::string_view head) {
  httplib::Request req;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", at + 2);
    if (end == std::string_view::npos) break;
    const std::string_view line = head.substr(at + 2, end - at - 2);
    if (line.size() > 6 && (line.substr(0, 6) == "Range:" || line.substr(0, 6) == "range:"))
      return httplib::detail::trim_copy(std::string(line.substr(6)));
    at = end;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::text({data, size});
  // The bytes as an If-None-Match header and as a request target: a tag matches itself,
  // weak or not, and a parameter named once is found whatever precedes it.
  (void)server::etagMatches(bytes, "\"abc\"");
  (void)server::singleQueryValue(bytes, "level");
  if (bytes.find('"') == std::string_view::npos && bytes.size() < 64) {
    const std::string tag = "\"" + std::string(bytes) + "\"";
    FUZZ_REQUIRE(server::etagMatches(tag, tag) && server::etagMatches("W/" + tag, tag));
  }
  if (bytes.find_first_of("?&=#") == std::string_view::npos && bytes != "level")
    FUZZ_REQUIRE(server::singleQueryValue("/x?" + std::string(bytes) + "&level=1", "level"));
  const std::size_t headEnd = server::requestHeadEnd(bytes);
  if (headEnd == std::string_view::npos) return 0;
  FUZZ_REQUIRE(headEnd >= 4 && headEnd <= bytes.size());
  const std::string_view head = bytes.substr(0, headEnd);
  (void)server::requestMethod(head);
  const std::string_view path = server::requestPath(head);
  FUZZ_REQUIRE(path.size() < head.size());

  constexpr std::size_t kMaxBody = 4096;
  const server::BodyFraming framing = server::bodyFraming(head, kMaxBody);
  if (framing.kind == server::BodyFraming::Length) FUZZ_REQUIRE(framing.length > 0 && framing.length <= kMaxBody);
  if (framing.kind == server::BodyFraming::TooLarge) FUZZ_REQUIRE(framing.length > kMaxBody);
  FUZZ_REQUIRE(server::expectedBodyBytes(head, kMaxBody) ==
               (framing.kind == server::BodyFraming::Length ? framing.length : 0));

  if (framing.kind == server::BodyFraming::Chunked) {
    const std::string_view body = bytes.substr(headEnd);
    server::ChunkCursor whole;
    std::size_t wholeEnd = 0;
    const server::ChunkScan all = server::scanChunkedBody(body, whole, kMaxBody, wholeEnd);
    if (all == server::ChunkScan::Done) FUZZ_REQUIRE(wholeEnd <= body.size() && whole.data <= kMaxBody);
    // The same body as it might arrive: in pieces of 7 bytes, going on where it stopped.
    server::ChunkCursor cursor;
    std::size_t end = 0;
    server::ChunkScan scan = server::ChunkScan::More;
    for (std::size_t n = std::min<std::size_t>(7, body.size()); scan == server::ChunkScan::More; n += 7) {
      scan = server::scanChunkedBody(body.substr(0, std::min(n, body.size())), cursor, kMaxBody, end);
      if (n >= body.size()) break;
    }
    if (all == server::ChunkScan::Done) FUZZ_REQUIRE(scan == server::ChunkScan::Done && end == wholeEnd);
    if (scan == server::ChunkScan::Done) FUZZ_REQUIRE(all == server::ChunkScan::Done && end == wholeEnd);
  }

  // The Range header against files of a few sizes, the library's parse beside it.
  const std::string range = rangeHeader(head);
  if (!range.empty()) {
    httplib::Ranges parsed;
    (void)httplib::detail::parse_range_header(range, parsed);
    for (std::size_t fileSize : {std::size_t(0), std::size_t(1), std::size_t(1000), bytes.size()}) {
      const server::ByteRange r = server::resolveRange(range, fileSize);
      if (r.kind == server::ByteRange::Part) {
        FUZZ_REQUIRE(r.length > 0 && r.offset < fileSize && r.length <= fileSize - r.offset);
      } else {
        FUZZ_REQUIRE(r.offset == 0 && r.length == 0);
      }
    }
  }
  return 0;
}
