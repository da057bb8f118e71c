/*
 * Reads and writes the designers' text form of a map. parseTextMap splits the text on line breaks
 * and strips trailing blanks from each line. It takes settings lines only before the first grid
 * row, and fills a local grid and settings that are copied out only once all 25 rows have passed,
 * so a failure leaves the caller's values as they were. The writers put settings lines before the
 * rows, optionally after metadata comment lines whose values are escaped; parseTextMapMeta finds
 * those comments again and undoes the escape.
 */
#include "editor/text_map.h"

#include <algorithm>
#include <charconv>

#include "editor/brushes.h"

namespace editor {
namespace {

using levelfiles::kGridSize;

// Code -> character for codes 0..21.
constexpr char kLegend[kPictureCount + 1] = ".0123456789#BKGRY^>v<J";

// Line and column are 1-based, the form parseTextMap promises in its error text.
std::string where(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// '\r' counts as a blank, so CRLF lines parse like plain ones once trailing blanks are stripped.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A "name value" settings line; returns false when the line is not one.
bool settingValue(std::string_view line, std::string_view name, std::string_view& value, int& valueColumn) {
  // At least one blank must follow the name, so "speedy" is not a speed line. Trailing blanks are
  // already stripped, so a bare "speed " also fails here; it is then read as a grid row, where 's'
  // is an unknown character.
  if (line.size() <= name.size() || line.substr(0, name.size()) != name || !isBlank(line[name.size()]))
    return false;
  size_t p = name.size();
  while (p < line.size() && isBlank(line[p])) ++p;
  value = line.substr(p);
  // valueColumn is 1-based: for "speed  2000" p is 7 and the column is 8.
  valueColumn = static_cast<int>(p) + 1;
  return true;
}

bool parseInt(std::string_view s, long& out) {
  if (s.empty()) return false;
  // from_chars takes a leading '-' but not '+', so "+3" fails; the end check refuses trailing text
  // such as "3x".
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

char textMapChar(uint8_t code, int x, int y) {
  // A jail code outside the jail block, the gate included, prints as '.', because the parser
  // allows 'J' only inside the block.
  if (code == kJailCode) return isJailCell(x, y) ? 'J' : '.';
  return code < kPictureCount ? kLegend[code] : '.';
}

int codeForTextMapChar(char c) {
  // Only the kPictureCount legend characters are searched, so the array's terminating NUL never
  // matches and '\0' yields -1.
  for (int code = 0; code < kPictureCount; ++code)
    if (kLegend[code] == c) return code;
  return -1;
}

bool parseTextMap(std::string_view text, EditorGrid& grid, MapSettings& settings, std::string& error) {
  // Work happens on copies so that grid and settings change only on success.
  EditorGrid g;
  MapSettings s;
  int rows = 0;
  int lineNo = 0;
  int lastLine = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    lastLine = lineNo;
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;

    std::string_view value;
    int valueColumn = 0;
    const bool isConvicts = settingValue(line, "convicts", value, valueColumn);
    const bool isSpeed = !isConvicts && settingValue(line, "speed", value, valueColumn);
    if (isConvicts || isSpeed) {
      // A settings line after the first grid row is refused; a repeated settings line before it
      // simply overwrites the earlier value.
      if (rows > 0) {
        error = where(lineNo, 1) + "settings must come before the grid rows";
        return false;
      }
      long v = 0;
      if (!parseInt(value, v)) {
        error = where(lineNo, valueColumn) + "not a number: \"" + std::string(value) + "\"";
        return false;
      }
      if (isConvicts) {
        if (v < 1 || v > kConvictsChoices) {
          error = where(lineNo, valueColumn) + "convicts per car must be 1 to 9";
          return false;
        }
        // For example, "convicts 3" stores index 2.
        s.convictsIndex = static_cast<int>(v - 1);
      } else {
        if (v < 1000 || v > 4000 || v % 500 != 0) {
          error = where(lineNo, valueColumn) + "speed must be 1000 to 4000 in steps of 500";
          return false;
        }
        // For example, 2500 gives (2500 - 1000) / 500 = index 3.
        s.speedIndex = static_cast<int>((v - 1000) / 500);
      }
      continue;
    }

    // This is tested before the row is read, so a 26th row is reported at its own line.
    if (rows == kGridSize) {
      error = where(lineNo, 1) + "more than 25 grid rows";
      return false;
    }
    // The count of rows read so far is the row's y, so the first grid row is y = 0.
    const int y = rows;
    // Characters are checked before the row length, so a bad character in the first 25 columns is
    // reported ahead of a wrong length; columns past 25 are never looked at.
    for (int x = 0; x < static_cast<int>(line.size()) && x < kGridSize; ++x) {
      const char c = line[x];
      const int code = codeForTextMapChar(c);
      if (code < 0) {
        error = where(lineNo, x + 1) + "unknown character '" + std::string(1, c) + "'";
        return false;
      }
      if (isJailCell(x, y) && c != 'J') {
        error = where(lineNo, x + 1) + "the jail block must read 'J' here";
        return false;
      }
      if (isGateCell(x, y) && c != '.') {
        error = where(lineNo, x + 1) + "the jail gate must read '.'";
        return false;
      }
      if (c == 'J' && !isJailCell(x, y)) {
        error = where(lineNo, x + 1) + "'J' is only allowed in the jail block";
        return false;
      }
      g.at(x, y) = static_cast<uint8_t>(code);
    }
    // The column points just past the last valid position: a 20-character row gives column 21, a
    // 30-character row column 26.
    if (line.size() != static_cast<size_t>(kGridSize)) {
      error = where(lineNo, static_cast<int>(std::min<size_t>(line.size(), kGridSize)) + 1) +
              "a grid row must have 25 characters, this one has " + std::to_string(line.size());
      return false;
    }
    ++rows;
  }
  if (rows != kGridSize) {
    // Missing rows are reported at the line after the last one read.
    error = where(lastLine + 1, 1) + "the grid has " + std::to_string(rows) + " rows, 25 are needed";
    return false;
  }
  grid = g;
  settings = s;
  return true;
}

namespace {

constexpr std::string_view kNameComment = "; name:", kHintComment = "; hint:", kAuthorComment = "; author:";

// A doubled backslash keeps a literal backslash followed by 'n' from turning into a line break
// when read back. The "\n" escape keeps a value on one comment line, and '\r' is dropped.
std::string escapedValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

std::string unescapedValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Only the two escapes written by escapedValue are undone; any other backslash, including a
    // lone one at the end, is kept as it stands.
    if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
      out += value[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The value of the first line that starts with `key`, trimmed of blanks; nothing when
// there is no such line.
std::string labelledLine(std::string_view text, std::string_view key) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The key must start the line exactly; a leading blank makes the line not match.
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return unescapedValue(line);
  }
  return {};
}

}  // namespace

levelfiles::MapMeta parseTextMapMeta(std::string_view text) {
  // These lines begin with ';', so parseTextMap skips them as comments, and one text can hold both
  // metadata and grid.
  return {labelledLine(text, kNameComment), labelledLine(text, kHintComment), labelledLine(text, kAuthorComment)};
}

std::string writeTextMap(const EditorGrid& grid, const MapSettings& settings, const levelfiles::MapMeta& meta) {
  std::string out;
  const std::pair<std::string_view, const std::string*> fields[] = {
      {kNameComment, &meta.title}, {kHintComment, &meta.hint}, {kAuthorComment, &meta.author}};
  for (const auto& [key, value] : fields)
    if (!value->empty()) out += std::string(key) + " " + escapedValue(*value) + "\n";
  return out + writeTextMap(grid, settings);
}

std::string writeTextMap(const EditorGrid& grid, const MapSettings& settings) {
  // Rows are written y = 0 first with x running across, the order in which parseTextMap reads them
  // back.
  std::string out = "convicts " + std::to_string(settings.convictsPerCar()) + "\nspeed " +
                    std::to_string(settings.escapeSpeedMs()) + "\n";
  for (int y = 0; y < kGridSize; ++y) {
    for (int x = 0; x < kGridSize; ++x) out += textMapChar(grid.at(x, y), x, y);
    out += '\n';
  }
  return out;
}

}  // namespace editor
