/*
 * Parses by hand the HTTP pieces the web host judges itself: the end of a request head, how its
 * body is framed, a chunked body as it arrives, the request line, a Range or If-None-Match header
 * and a query parameter. It also builds the public and patch addresses and quotes JSON text. Each
 * function reads string views of bytes already received and returns a verdict. Header names are
 * compared without regard to ASCII case.
 */
#include "http_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace server {

namespace {

// ASCII case-insensitive comparison; the cast to unsigned char keeps tolower defined for bytes
// above 0x7f.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A trailing CR is stripped too, because header lines are split on '\n' alone and keep their '\r'.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Calls f(value) for every header of this name in a head; stops early when f says false.
template <typename F>
void eachHeader(std::string_view head, std::string_view name, F f) {
  // The first line is skipped. A line without a colon, such as the closing "\r" of the blank line,
  // matches no name.
  std::size_t at = head.find('\n');  // past the request line
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const std::size_t start = at + 1;
    const std::size_t end = head.find('\n', start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameLetters(trimmed(line.substr(0, colon)), name) &&
        !f(trimmed(line.substr(colon + 1))))
      return;
    // When end is npos the loop stops after the last line.
    at = end;
  }
}

// A decimal number that fits: digits only, at most 18 of them.
bool decimal(std::string_view text, std::size_t& value) {
  // Eighteen digits keep the value below 10^18, so the running product cannot overflow a 64-bit
  // size_t.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + std::size_t(c - '0');
  }
  return true;
}

}  // namespace

std::size_t requestHeadEnd(std::string_view received) {
  const std::size_t at = received.find("\r\n\r\n");
  // The result counts the blank line. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the CRLF pair starts
  // at 23, so 27 is returned, the whole input.
  return at == std::string_view::npos ? at : at + 4;
}

BodyFraming bodyFraming(std::string_view head, std::size_t maxBody) {
  BodyFraming f;
  bool bad = false, chunked = false, encoded = false, haveLength = false;
  eachHeader(head, "Transfer-Encoding", [&](std::string_view value) {
    encoded = true;
    // A second chunked header, or a list such as "gzip, chunked", leaves chunked false and so
    // marks the head Bad.
    chunked = sameLetters(value, "chunked") && !chunked;  // "chunked" once, nothing else
    bad = bad || !chunked;
    return !bad;
  });
  eachHeader(head, "Content-Length", [&](std::string_view value) {
    // A list of equal values counts as one; anything else is refused.
    while (!value.empty()) {
      const std::size_t comma = value.find(',');
      std::size_t n = 0;
      // "5, 5" gives length 5, while "5, 6", "5,,5" or "x" are Bad. Equality is also checked
      // across separate Content-Length headers.
      if (!decimal(trimmed(value.substr(0, comma)), n) || (haveLength && n != f.length)) {
        bad = true;
        return false;
      }
      haveLength = true;
      f.length = n;
      value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
    if (!haveLength) bad = true;  // an empty value
    return !bad;
  });
  // Conflicts are judged before anything else, so Chunked is only reported for a head without
  // Content-Length.
  if (bad || (encoded && haveLength)) return {BodyFraming::Bad, 0};
  if (encoded) return {BodyFraming::Chunked, 0};
  // A Content-Length of 0 means no body at all.
  if (!haveLength || f.length == 0) return {BodyFraming::None, 0};
  if (f.length > maxBody) return {BodyFraming::TooLarge, f.length};
  f.kind = BodyFraming::Length;
  return f;
}

// Chunked, Bad and TooLarge heads all give 0 here, so callers must ask bodyFraming to tell them
// apart.
std::size_t expectedBodyBytes(std::string_view head, std::size_t maxBody) {
  const BodyFraming f = bodyFraming(head, maxBody);
  return f.kind == BodyFraming::Length ? f.length : 0;
}

// The cursor only moves past a chunk once its data and closing CRLF are all present. A More result
// therefore re-reads the same size line on the next call. For "5\r\nhello\r\n0\r\n\r\n" the first
// pass sets data to 5 and next to 10; the second finds "0" and sets end to 15.
ChunkScan scanChunkedBody(std::string_view body, ChunkCursor& cursor, std::size_t maxData, std::size_t& end) {
  constexpr std::size_t kMaxSizeLine = 1024, kMaxTrailer = 8192;
  for (;;) {
    const std::size_t at = cursor.next;
    const std::size_t lineEnd = body.find("\r\n", at);
    // A size line still unterminated after 1 KB will never be valid, so waiting stops there.
    if (lineEnd == std::string_view::npos) return body.size() - at > kMaxSizeLine ? ChunkScan::Bad : ChunkScan::More;
    if (lineEnd - at > kMaxSizeLine) return ChunkScan::Bad;
    std::string_view line = body.substr(at, lineEnd - at);
    line = line.substr(0, line.find(';'));  // extensions are ignored
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // At most 15 hex digits keep size below 16^15, so the accumulation cannot overflow.
    if (line.empty() || line.size() > 15) return ChunkScan::Bad;
    std::size_t size = 0;
    for (char c : line) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return ChunkScan::Bad;
      size = size * 16 + std::size_t(digit);
    }
    const std::size_t data = lineEnd + 2;
    if (size == 0) {
      // The trailer: header lines up to an empty one.
      if (body.substr(data, 2) == "\r\n") {
        end = data + 2;
        return ChunkScan::Done;
      }
      const std::size_t blank = body.find("\r\n\r\n", data);
      if (blank == std::string_view::npos)
        return body.size() - data > kMaxTrailer ? ChunkScan::Bad : ChunkScan::More;
      if (blank - data > kMaxTrailer) return ChunkScan::Bad;
      end = blank + 4;
      return ChunkScan::Done;
    }
    // The right side is the allowance still left, and min keeps it from wrapping. With maxData 10,
    // data 6 and size 5, 5 > 4 gives TooLarge.
    if (size > maxData - std::min(maxData, cursor.data)) return ChunkScan::TooLarge;
    if (body.size() < data + size + 2) return ChunkScan::More;
    if (body.substr(data + size, 2) != "\r\n") return ChunkScan::Bad;
    cursor.data += size;
    cursor.next = data + size + 2;
  }
}

// The method is everything before the first space, for example GET.
std::string_view requestMethod(std::string_view head) {
  const std::size_t space = head.find(' ');
  return space == std::string_view::npos ? std::string_view{} : head.substr(0, space);
}

// "GET /a/b?x=1 HTTP/1.1" gives "/a/b". A target with no following space, '?' or line end gives
// "".
std::string_view requestPath(std::string_view head) {
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos) return {};
  const std::string_view rest = head.substr(space + 1);
  const std::size_t end = rest.find_first_of(" ?\r\n");
  return end == std::string_view::npos ? std::string_view{} : rest.substr(0, end);
}

namespace {

// A run of decimal digits; a value past what size_t holds saturates (it lies past any end).
bool digitsValue(std::string_view text, std::size_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::size_t digit = std::size_t(c - '0');
    // Past SIZE_MAX the value stays at SIZE_MAX, which any start comparison then treats as past
    // the end.
    value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
  }
  return true;
}

}  // namespace

ByteRange resolveRange(std::string_view header, std::size_t size) {
  ByteRange whole;
  header = trimmed(header);
  // The unit is matched case-insensitively; any other unit falls back to the whole reply.
  if (header.size() < 6 || !sameLetters(header.substr(0, 6), "bytes=")) return whole;
  std::string_view bounds = trimmed(header.substr(6));
  if (bounds.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = bounds.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view firstText = trimmed(bounds.substr(0, dash)), lastText = trimmed(bounds.substr(dash + 1));
  std::size_t first = 0, last = 0;
  ByteRange r;
  if (firstText.empty()) {
    // The last N bytes.
    std::size_t suffix = 0;
    if (!digitsValue(lastText, suffix)) return whole;
    // For a 100-byte file, "bytes=-30" gives offset 70 and length 30, and "bytes=-500" gives
    // offset 0 and length 100. "bytes=-0" or an empty file is unsatisfiable.
    if (suffix == 0 || size == 0) return {ByteRange::Unsatisfiable, 0, 0};
    r.length = std::min(suffix, size);
    r.offset = size - r.length;
    r.kind = ByteRange::Part;
    return r;
  }
  if (!digitsValue(firstText, first)) return whole;
  // An open end such as "bytes=10-" runs to the file's last byte.
  if (lastText.empty()) {
    last = SIZE_MAX;
  } else if (!digitsValue(lastText, last) || last < first) {
    return whole;
  }
  if (first >= size) return {ByteRange::Unsatisfiable, 0, 0};
  r.kind = ByteRange::Part;
  r.offset = first;
  // first < size is known here, so the subtraction cannot wrap. With size 100, "bytes=90-200"
  // gives offset 90 and length 10.
  r.length = std::min(last, size - 1) - first + 1;
  return r;
}

// The scheme must be lowercase. After it comes a non-empty host part, not starting with '/', of at
// most 1000 printable non-space ASCII bytes.
bool validPublicUrl(std::string_view url) {
  std::string_view rest;
  if (url.substr(0, 7) == "http://") rest = url.substr(7);
  else if (url.substr(0, 8) == "https://") rest = url.substr(8);
  else return false;
  if (rest.empty() || rest.front() == '/' || rest.size() > 1000) return false;
  for (unsigned char c : rest)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

std::string defaultPublicUrl(const std::string& bindAddress, int port) {
  const bool ipv6 = bindAddress.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + bindAddress + "]" : bindAddress) + ":" + std::to_string(port);
}

std::string patchUrl(const std::string& patch, std::string_view publicUrl) {
  if (patch.find("://") != std::string::npos) return patch;
  while (!publicUrl.empty() && publicUrl.back() == '/') publicUrl.remove_suffix(1);
  return std::string(publicUrl) + "/download/" + patch;
}

// Both sides lose a W/ prefix before comparison, so W/"x" and "x" match.
bool etagMatches(std::string_view header, std::string_view etag) {
  const auto opaque = [](std::string_view tag) {
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
  };
  const std::string_view mine = opaque(etag);
  size_t i = 0;
  const auto skip = [&] {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t' || header[i] == ',')) ++i;
  };
  skip();
  // "*" matches only when nothing but blanks follows it.
  if (header.substr(i) == "*" || (header.substr(i).starts_with("*") &&
                                  header.find_first_not_of(" \t", i + 1) == std::string_view::npos))
    return true;
  while (skip(), i < header.size()) {
    const size_t start = i;
    if (header.substr(i).starts_with("W/")) i += 2;
    // An unquoted item makes the whole header match nothing, even if a later item would.
    if (i >= header.size() || header[i] != '"') return false;
    const size_t close = header.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    if (opaque(header.substr(start, close + 1 - start)) == mine) return true;
    i = close + 1;
    // After a closing quote only a comma or blank may follow; "a"b ends the scan with false.
    if (i < header.size() && header[i] != ',' && header[i] != ' ' && header[i] != '\t') return false;
  }
  return false;
}

// Pairs are compared byte for byte, without percent-decoding. "level" without '=' counts as
// present, and empty pairs from "&&" are skipped.
bool singleQueryValue(std::string_view target, std::string_view name) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  const size_t fragment = query.find('#');
  if (fragment != std::string_view::npos) query = query.substr(0, fragment);
  int found = 0;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    if (++found > 1) return false;
    if (eq != std::string_view::npos && pair.find('=', eq + 1) != std::string_view::npos) return false;
  }
  return found == 1;
}

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace server
