/*
 * Turns replay clicks into a line-per-click text and back, and reads that text from a file.
 * formatClicks writes the optional comment as '#' lines, then one formatClickLine per click.
 * parseClicks splits each line into fields separated by blanks and checks every field against its
 * bound. It builds ReplayClick values and stable-sorts them by frame. readClicksFile bounds the
 * file's size, reads its bytes, hands them to parseClicks and puts the path and line in front of
 * the error. On any failure the click list is left empty.
 */
#include "gameplay/clicks_file.h"

#include <algorithm>
#include <cstdio>

#include "common/safe_file.h"
#include "levelfiles/map_format.h"

namespace gameplay {

namespace {

// The opening of every message for a line with the wrong number of fields.
constexpr const char* kLineForm = "expected <frame> <x> <y> left|right";

bool blank(char c) { return c == ' ' || c == '\t'; }

// A field as the message shows it: short, and anything unprintable as \xNN.
std::string shown(std::string_view field) {
  // Only the first 24 bytes are shown, followed by "..." when there are more. Quotes, backslashes
  // and unprintable bytes become \xNN, so a tab reads "\x09" and the message never breaks its own
  // quoting.
  std::string out = "\"";
  for (size_t i = 0; i < field.size() && i < 24; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (field.size() > 24) out += "...";
  return out + "\"";
}

// Decimal digits only (no sign, no spaces), at most max.
bool wholeNumber(std::string_view field, uint64_t max, uint64_t& value) {
  // Leading zeros are taken ("007" is 7), while a sign or an empty field is refused. The 20-digit
  // cap only bounds the work.
  if (field.empty() || field.size() > 20) return false;
  value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after every digit stops as soon as the bound is passed, so value never grows much
    // past max. With max 99, "123" runs 1, 12, 123 and is refused at the third digit.
    if (value > max) return false;
  }
  return true;
}

}  // namespace

std::string formatClickLine(const ReplayClick& click) {
  return std::to_string(click.frame) + " " + std::to_string(click.click.x) + " " + std::to_string(click.click.y) +
         (click.click.forward ? " left\n" : " right\n");
}

std::string formatClicks(std::span<const ReplayClick> clicks, std::string_view comment) {
  std::string out;
  // Each newline-separated piece becomes a "# " line. "a\nb" gives "# a\n# b\n", a trailing
  // newline adds no empty comment line, and "a\n\nb" keeps the blank middle line as "# ".
  while (!comment.empty()) {
    const size_t end = comment.find('\n');
    out += "# ";
    out += comment.substr(0, end);
    out += '\n';
    comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 1);
  }
  for (const ReplayClick& c : clicks) out += formatClickLine(c);
  return out;
}

bool parseClicks(std::string_view text, std::vector<ReplayClick>& clicks, ClicksError& error) {
  clicks.clear();
  error = {};
  // Clears the list on every refusal, so a caller never sees the clicks of the lines before the
  // bad one.
  const auto fail = [&](size_t line, std::string message) {
    clicks.clear();
    error = {line, std::move(message)};
    return false;
  };
  if (text.size() > kMaxClicksFileBytes)
    return fail(0, "the file is larger than " + std::to_string(kMaxClicksFileBytes) + " bytes");
  size_t number = 0;
  while (!text.empty()) {
    // Lines count from 1. A final newline leaves the text empty, so it adds no extra line.
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CRLF file
    // The fields between spaces and tabs.
    std::string_view fields[5];
    size_t count = 0;
    for (size_t at = 0; at < line.size();) {
      if (blank(line[at])) {
        ++at;
        continue;
      }
      size_t stop = at;
      while (stop < line.size() && !blank(line[stop])) ++stop;
      // Only the first five fields are kept, but count goes on rising so the message can say how
      // many there were. The fifth field is kept to show what follows the button.
      if (count < 5) fields[count] = line.substr(at, stop - at);
      ++count;
      at = stop;
    }
    // count > 0 means fields[0] is a non-empty field, so its first character exists. A line whose
    // first field starts with '#' is a comment even after leading blanks.
    if (count == 0 || fields[0][0] == '#') continue;
    if (count != 4) {
      if (count > 4) return fail(number, std::string(kLineForm) + ", found more after the button: " + shown(fields[4]));
      return fail(number, std::string(kLineForm) + ", found " + std::to_string(count) +
                              (count == 1 ? " field" : " fields"));
    }
    uint64_t frame = 0, x = 0, y = 0;
    if (!wholeNumber(fields[0], kMaxClicksFrame, frame))
      return fail(number, "the frame " + shown(fields[0]) + " is not a whole number from 0 to " +
                              std::to_string(kMaxClicksFrame));
    if (!wholeNumber(fields[1], levelfiles::kGridSize - 1, x))
      return fail(number, "the column " + shown(fields[1]) + " is not a whole number from 0 to " +
                              std::to_string(levelfiles::kGridSize - 1));
    if (!wholeNumber(fields[2], levelfiles::kGridSize - 1, y))
      return fail(number, "the row " + shown(fields[2]) + " is not a whole number from 0 to " +
                              std::to_string(levelfiles::kGridSize - 1));
    if (fields[3] != "left" && fields[3] != "right")
      return fail(number, "the button " + shown(fields[3]) + " is neither left nor right");
    // The limit is tested before the push, so at most kMaxClicksFileClicks clicks are ever held.
    if (clicks.size() >= kMaxClicksFileClicks)
      return fail(number, "more than " + std::to_string(kMaxClicksFileClicks) + " clicks");
    ReplayClick c;
    // The narrowing cast is exact because wholeNumber has already capped frame at kMaxClicksFrame.
    c.frame = static_cast<uint32_t>(frame);
    c.click = {static_cast<int>(x), static_cast<int>(y), fields[3] == "left"};
    clicks.push_back(c);
  }
  // A stable sort keeps the clicks of one frame in line order, so lines may come in any frame
  // order.
  std::stable_sort(clicks.begin(), clicks.end(),
                   [](const ReplayClick& a, const ReplayClick& b) { return a.frame < b.frame; });
  return true;
}

bool readClicksFile(const std::filesystem::path& path, std::vector<ReplayClick>& clicks, std::string& error) {
  clicks.clear();
  std::error_code ec;
  // A regular file over the limit gets a clear size message before any read. Any other case is
  // left to readWholeFile, which has the same limit.
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > kMaxClicksFileBytes) {
    error = path.string() + ": the file is larger than " + std::to_string(kMaxClicksFileBytes) + " bytes";
    return false;
  }
  const auto bytes = common::readWholeFile(path, kMaxClicksFileBytes);
  if (!bytes) {
    error = "cannot read clicks file " + path.string();
    return false;
  }
  ClicksError why;
  if (parseClicks(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), clicks, why))
    return true;
  error = path.string() + (why.line > 0 ? ":" + std::to_string(why.line) : std::string()) + ": " + why.message;
  return false;
}

}  // namespace gameplay
