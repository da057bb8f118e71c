/*
 * Reads and writes the player's records as line-based text. encodePlayerRecords writes a header,
 * one line per record and a closing "end" line. decodePlayerRecords accepts only text that has
 * both the header and the end line; it builds into a local copy, so the caller's records change
 * only when it succeeds. loadPlayerRecords and savePlayerRecords wrap these around the file
 * helpers, and noteRun folds one finished run into a LevelBest.
 */
#include "shell/player_records.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "common/safe_file.h"

namespace shell {
namespace {

constexpr std::string_view kHeader = "korvana records 1";

// Splits off the next space-separated word of line.
std::string_view word(std::string_view& line) {
  // Leading spaces are skipped, and line is left starting at the space after the word, so "  12
  // 34" gives "12" and leaves " 34"; the custom record relies on that space before the name.
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = line.find(' ');
  const std::string_view w = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return w;
}

template <typename T>
bool number(std::string_view text, T& out) {
  // from_chars alone would accept a prefix; the end check rejects "12x", and for the unsigned
  // shortestMs a leading '-' does not parse at all.
  if (text.empty()) return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "<won 0|1> <score> <clicks> <ms>" into best.
bool readBest(std::string_view& line, LevelBest& best) {
  int won = 0;
  if (!number(word(line), won) || (won != 0 && won != 1)) return false;
  best.won = won == 1;
  return number(word(line), best.bestScore) && number(word(line), best.fewestClicks) &&
         number(word(line), best.shortestMs) && best.fewestClicks >= -1;
}

std::string bestText(const LevelBest& b) {
  return std::to_string(b.won ? 1 : 0) + " " + std::to_string(b.bestScore) + " " + std::to_string(b.fewestClicks) +
         " " + std::to_string(b.shortestMs);
}

// A custom map's name as a line can hold it: no line breaks.
bool storableName(std::string_view name) {
  // The decoder runs the same check on what follows the single space it strips, so a name that
  // fails here could not be read back; such a name is left out of the file.
  return !name.empty() && name.size() <= 255 && name.find_first_of("\r\n") == std::string_view::npos &&
         name.front() != ' ';
}

}  // namespace

std::string encodePlayerRecords(const PlayerRecords& r) {
  std::string out(kHeader);
  out += '\n';
  if (r.tutorialOff) out += "pointers off\n";
  for (int32_t level : r.tutorialDone) out += "tutorial " + std::to_string(level) + "\n";
  for (const auto& [level, best] : r.campaign) out += "campaign " + std::to_string(level) + " " + bestText(best) + "\n";
  // The name comes last: it may hold spaces.
  for (const auto& [name, best] : r.custom)
    if (storableName(name)) out += "custom " + bestText(best) + " " + name + "\n";
  // A file cut anywhere, even between two lines, lacks this.
  out += "end\n";
  return out;
}

bool decodePlayerRecords(std::string_view text, PlayerRecords& records, std::string& error) {
  PlayerRecords r;
  size_t lineNumber = 0;
  bool headerSeen = false, endSeen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // CRLF line ends are accepted: the CR is stripped before any comparison, the header's
    // included.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto bad = [&](const char* why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    if (!headerSeen) {
      if (line != kHeader) return bad("not a records file");
      headerSeen = true;
      continue;
    }
    // Blank lines are skipped anywhere after the header, even after end; any other line after end
    // counts as damage.
    if (line.empty()) continue;
    if (endSeen) return bad("records after the end");
    const std::string_view kind = word(line);
    if (kind == "end") {
      endSeen = true;
    } else if (kind == "pointers") {
      if (word(line) != "off") return bad("unknown pointers setting");
      r.tutorialOff = true;
    } else if (kind == "tutorial") {
      int32_t level = 0;
      if (!number(word(line), level) || level < 1) return bad("bad level number");
      if (r.tutorialDone.size() >= kMaxRecordedLevels) return bad("too many levels");
      r.tutorialDone.insert(level);
    } else if (kind == "campaign") {
      int32_t level = 0;
      LevelBest best;
      if (!number(word(line), level) || level < 1) return bad("bad level number");
      if (!readBest(line, best)) return bad("bad best");
      if (r.campaign.size() >= kMaxRecordedLevels) return bad("too many levels");
      // A repeated campaign level is not an error: the later line's best replaces the earlier one.
      r.campaign[level] = best;
    } else if (kind == "custom") {
      LevelBest best;
      if (!readBest(line, best)) return bad("bad best");
      // After readBest, line holds the space that ended the last number and then the name, which
      // may hold spaces of its own.
      if (line.size() < 2 || line[0] != ' ' || !storableName(line.substr(1))) return bad("bad map name");
      if (r.custom.size() >= kMaxRecordedLevels) return bad("too many maps");
      r.custom[std::string(line.substr(1))] = best;
    } else {
      return bad("unknown record");
    }
    // Custom lines are exempt, since the rest of their line is the name, already taken whole.
    if (!word(line).empty() && kind != "custom") return bad("more than a record");
  }
  // Text with no header, including empty text, reports "empty"; a header without end reports "cut
  // short".
  if (!headerSeen || !endSeen) {
    error = headerSeen ? "cut short" : "empty";
    return false;
  }
  records = std::move(r);
  return true;
}

PlayerRecords loadPlayerRecords(const std::filesystem::path& file, common::Log* log) {
  PlayerRecords records;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (log) log->logLine("No player records in %s yet: starting with none", file.string().c_str());
    return records;
  }
  const auto bytes = common::readWholeFile(file, kMaxRecordsBytes);
  // This message stands when readWholeFile gives nothing; a failed decode overwrites it with its
  // own reason.
  std::string error = "cannot be read, or larger than 1 MiB";
  if (bytes && decodePlayerRecords(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                   records, error)) {
    return records;
  }
  if (log) log->logWarning("Player records %s damaged (%s): starting with none", file.string().c_str(), error.c_str());
  return PlayerRecords{};
}

bool savePlayerRecords(const std::filesystem::path& file, const PlayerRecords& records) {
  const std::string text = encodePlayerRecords(records);
  return common::writeFileAtomically(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool noteRun(LevelBest& best, bool won, int32_t score, int32_t clicks, uint32_t ms) {
  bool improved = false;
  // A win is kept once gained, and the score improves even on a lost run; clicks and time need a
  // win and treat -1 and 0 as none. For example, best {lost, 40, -1, 0} and a won run of 30
  // points, 12 clicks and 9000 ms give {won, 40, 12, 9000} and true.
  if (won && !best.won) {
    best.won = true;
    improved = true;
  }
  if (score > best.bestScore) {
    best.bestScore = score;
    improved = true;
  }
  if (won && clicks >= 0 && (best.fewestClicks < 0 || clicks < best.fewestClicks)) {
    best.fewestClicks = clicks;
    improved = true;
  }
  if (won && ms > 0 && (best.shortestMs == 0 || ms < best.shortestMs)) {
    best.shortestMs = ms;
    improved = true;
  }
  return improved;
}

}  // namespace shell
