#include "http_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace server {

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value of the first header of this name in a head, or nothing.
bool headerValue(std::string_view head, std::string_view name, std::string_view& value) {
  std::size_t at = head.find('\n');  // past the request line
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const std::size_t start = at + 1;
    const std::size_t end = head.find('\n', start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameLetters(trimmed(line.substr(0, colon)), name)) {
      value = trimmed(line.substr(colon + 1));
      return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

std::size_t requestHeadEnd(std::string_view received) {
  const std::size_t at = received.find("\r\n\r\n");
  return at == std::string_view::npos ? at : at + 4;
}

std::size_t expectedBodyBytes(std::string_view head, std::size_t maxBody) {
  std::string_view value;
  if (headerValue(head, "Transfer-Encoding", value)) return 0;
  if (!headerValue(head, "Content-Length", value) || value.empty() || value.size() > 18) return 0;
  std::size_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    length = length * 10 + std::size_t(c - '0');
  }
  return length <= maxBody ? length : 0;
}

namespace {

// A run of decimal digits; a value past what size_t holds saturates (it lies past any end).
bool digitsValue(std::string_view text, std::size_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::size_t digit = std::size_t(c - '0');
    value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
  }
  return true;
}

}  // namespace

ByteRange resolveRange(std::string_view header, std::size_t size) {
  ByteRange whole;
  header = trimmed(header);
  if (header.size() < 6 || !sameLetters(header.substr(0, 6), "bytes=")) return whole;
  std::string_view spec = trimmed(header.substr(6));
  if (spec.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view firstText = trimmed(spec.substr(0, dash)), lastText = trimmed(spec.substr(dash + 1));
  std::size_t first = 0, last = 0;
  ByteRange r;
  if (firstText.empty()) {
    // The last N bytes.
    std::size_t suffix = 0;
    if (!digitsValue(lastText, suffix)) return whole;
    if (suffix == 0 || size == 0) return {ByteRange::Unsatisfiable, 0, 0};
    r.length = std::min(suffix, size);
    r.offset = size - r.length;
    r.kind = ByteRange::Part;
    return r;
  }
  if (!digitsValue(firstText, first)) return whole;
  if (lastText.empty()) {
    last = SIZE_MAX;
  } else if (!digitsValue(lastText, last) || last < first) {
    return whole;
  }
  if (first >= size) return {ByteRange::Unsatisfiable, 0, 0};
  r.kind = ByteRange::Part;
  r.offset = first;
  r.length = std::min(last, size - 1) - first + 1;
  return r;
}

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

}  // namespace server
