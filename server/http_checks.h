#pragma once
// Checks of the web host on request bytes and settings: pure functions, no sockets.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Where a request's head ends in the bytes received so far: the offset just past its
// blank line ("\r\n\r\n"), or npos while that has not come.
std::size_t requestHeadEnd(std::string_view received);

// How a complete head says its body comes. Refused (Bad, 400 and the connection closed):
// Content-Length together with Transfer-Encoding, two Content-Lengths that differ, one
// that is not a decimal number, a Transfer-Encoding other than "chunked". TooLarge (413):
// a Content-Length over maxBody.
struct BodyFraming {
  enum Kind { None, Length, Chunked, Bad, TooLarge } kind = None;
  std::size_t length = 0;  // Length: the body's bytes
};
BodyFraming bodyFraming(std::string_view head, std::size_t maxBody);

// The body bytes that follow a complete head when their length is known and allowed:
// bodyFraming's length for Length, else 0.
std::size_t expectedBodyBytes(std::string_view head, std::size_t maxBody);

// Reading a chunked body as it arrives, without decoding it: where the next chunk's size
// line starts (from the body's first byte) and how many data bytes came so far. Each
// call goes on from where the last stopped, so a body is scanned once however it comes.
struct ChunkCursor {
  std::size_t next = 0;
  std::size_t data = 0;
};
enum class ChunkScan { More, Done, Bad, TooLarge };
// Done sets end to the offset just past the body (its last chunk and trailer). Bad: a size
// line that is not hexadecimal or longer than 1 KB, a chunk not followed by CRLF, a
// trailer over 8 KB. TooLarge: more than maxData data bytes.
ChunkScan scanChunkedBody(std::string_view body, ChunkCursor& cursor, std::size_t maxData, std::size_t& end);

// The path of a request head's target, without its query ("" when the line is malformed),
// and its method.
std::string_view requestPath(std::string_view head);
std::string_view requestMethod(std::string_view head);

// What a Range header asks of a reply of `size` bytes. One range of bytes is honoured:
// Part with its offset and length, cut to the end where it runs past it; Unsatisfiable
// when it starts at or past the end (416 with "bytes */SIZE"). Anything else (no header,
// another unit, several ranges, a malformed one) gets the whole reply.
struct ByteRange {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::size_t offset = 0, length = 0;
};
ByteRange resolveRange(std::string_view header, std::size_t size);

// The host's public address as the update reply names it: "http://" or "https://", a
// host, an optional port and path, nothing blank or unprintable (the reply is one word).
bool validPublicUrl(std::string_view url);

// The public address when none is configured: the address the host listens on.
std::string defaultPublicUrl(const std::string& bindAddress, int port);

// The patch URL of the update reply: a full URL in update.cfg as it is, a file name
// under the public address's /download/.
std::string patchUrl(const std::string& patch, std::string_view publicUrl);

// Whether an If-None-Match header names the entity tag etag (given quoted, as sent in
// ETag): "*", or a comma-separated list of tags compared weakly (W/"x" matches "x").
// A malformed header matches nothing.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

// Whether the query of a request target carries the parameter name exactly once and its
// value holds no '=' ("level=1=2" or "level=1&level=2" name no level).
bool singleQueryValue(std::string_view target, std::string_view name);

// s as a JSON string, quotes included: control bytes, '<', '>' and '&' as \uXXXX, so that
// the text stays inert wherever a page puts it.
std::string jsonString(std::string_view s);

}  // namespace server
