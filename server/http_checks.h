#pragma once
// Checks of the web host on request bytes and settings: pure functions, no sockets.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Where a request's head ends in the bytes received so far: the offset just past its
// blank line ("\r\n\r\n"), or npos while that has not come.
std::size_t requestHeadEnd(std::string_view received);

// How many body bytes follow a complete head: its Content-Length when that is a plain
// decimal number up to maxBody, else 0 (no body, a chunked one, or one too large, which
// the HTTP library refuses or reads by itself under the request's deadline).
std::size_t expectedBodyBytes(std::string_view head, std::size_t maxBody);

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

}  // namespace server
