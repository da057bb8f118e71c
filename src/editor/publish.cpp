/*
 * Packs a map upload as a magic, a version and two length-prefixed parts (the map file, then the
 * proof replay), and reads it back strictly. checkPublication then decides whether an upload can
 * be published, in this order: the map file must load, be whole and carry sound metadata and no
 * checkMap error; the proof must then decode within the given bounds, be recorded on exactly these
 * map bytes at kPublishDifficulty, reproduce when played again, and win. parsePublishAnswer turns
 * the host's status and reply lines into a kind, a number or reasons, cleaning each text with
 * printable. restampProof moves a proof onto a new map file whose zlib stream is unchanged.
 */
#include "editor/publish.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/sha1.h"
#include "editor/map_check.h"
#include "editor/map_trial.h"
#include "levelfiles/map_file.h"
#include "levelfiles/published_text.h"

namespace editor {
namespace {

// One length-prefixed part of an upload: 1..max bytes.
bool readPart(common::ByteReader& r, const char* name, size_t max, std::vector<uint8_t>& out, std::string& error) {
  // An empty optional means the reader ran out before the four length bytes; that is told apart
  // from a length of zero, which is refused as an empty part.
  const auto length = r.readU32();
  if (!length) {
    error = "map upload cut short before the " + std::string(name);
    return false;
  }
  if (*length == 0) {
    error = "the " + std::string(name) + " is empty";
    return false;
  }
  // The bound is checked before readSpan, so a declared length over max is refused before its
  // bytes are looked for.
  if (*length > max) {
    error = "the " + std::string(name) + " is larger than " + std::to_string(max) + " bytes";
    return false;
  }
  const auto bytes = r.readSpan(*length);
  if (!bytes) {
    error = "map upload cut short in the " + std::string(name);
    return false;
  }
  out.assign(bytes->begin(), bytes->end());
  return true;
}

// s with control characters and bytes that are not UTF-8 as '?', cut to max bytes at a
// character boundary.
std::string printable(std::string_view s, size_t max) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = uint8_t(s[i]);
    // The UTF-8 sequence length comes from the lead byte: 1 for ASCII, 2, 3 or 4 for the 110, 1110
    // and 11110 prefixes; a continuation byte or any other lead gives 0, which is never whole.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool whole = n != 0 && s.size() - i >= n;
    // The mask keeps the lead byte's payload bits: for n = 2 it is 0xFF >> 3 = 0x1F.
    uint32_t cp = whole ? (n == 1 ? c : c & (0xFF >> (n + 1))) : 0;
    for (size_t k = 1; whole && k < n; ++k) {
      whole = (uint8_t(s[i + k]) & 0xC0) == 0x80;
      cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms fail here; C0 80 decodes to 0, below kMin[2] = 0x80. Surrogates and values
    // past 0x10FFFF also fail. When n is 0, whole is already false and kMin is never indexed.
    whole = whole && cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    // C0 controls, DEL and C1 controls are shown as '?'.
    const bool shown = whole && !(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F));
    // A bad byte consumes only itself, so the next byte is tried as a lead again.
    const size_t take = whole ? n : 1;
    // Stops before a character that would pass max, so no sequence is split: with max 2, "aé"
    // gives "a", since é needs two more bytes.
    if (out.size() + (shown ? take : 1) > max) break;
    if (shown) out.append(s.substr(i, take));
    else out.push_back('?');
    i += take;
  }
  return out;
}

// A decimal 1..18 digits without a leading zero, the whole of s.
std::optional<int64_t> idNumber(std::string_view s) {
  // At most 18 digits keeps n below 10^18, within int64_t, so the loop cannot overflow; no leading
  // zero means each number has one spelling, and "0" is refused.
  if (s.empty() || s.size() > 18 || s[0] == '0') return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// Writes nothing for an empty or oversized part, which decodePublishUpload would refuse anyway.
std::vector<uint8_t> encodePublishUpload(const PublishUpload& upload) {
  if (upload.map.empty() || upload.map.size() > kMaxPublishedMapBytes || upload.proof.empty() ||
      upload.proof.size() > kMaxProofBytes)
    return {};
  std::vector<uint8_t> out;
  out.reserve(kPublishOverheadBytes + upload.map.size() + upload.proof.size());
  common::ByteWriter w(out);
  w.writeBytes(kPublishMagic, sizeof kPublishMagic);
  w.writeU16(kPublishVersion);
  w.writeU32(uint32_t(upload.map.size()));
  w.writeBytes(upload.map.data(), upload.map.size());
  w.writeU32(uint32_t(upload.proof.size()));
  w.writeBytes(upload.proof.data(), upload.proof.size());
  return out;
}

bool decodePublishUpload(std::span<const uint8_t> bytes, PublishUpload& upload, std::string& error) {
  // Cleared first and filled only from read at the end, so on any failure the caller holds an
  // empty upload.
  upload = {};
  common::ByteReader r(bytes);
  char magic[sizeof kPublishMagic];
  if (!r.readBytes(magic, sizeof magic) || std::memcmp(magic, kPublishMagic, sizeof magic) != 0) {
    error = "not a map upload";
    return false;
  }
  const auto version = r.readU16();
  if (!version) {
    error = "map upload cut short";
    return false;
  }
  if (*version != kPublishVersion) {
    error = "map upload version " + std::to_string(*version) + " is not supported";
    return false;
  }
  PublishUpload read;
  if (!readPart(r, "map", kMaxPublishedMapBytes, read.map, error) ||
      !readPart(r, "proof", kMaxProofBytes, read.proof, error))
    return false;
  // Trailing bytes are refused, so an accepted upload has exactly one byte form.
  if (!r.atEnd()) {
    error = std::to_string(r.remaining()) + " bytes after the proof";
    return false;
  }
  upload = std::move(read);
  return true;
}

namespace {

// publishedMapFileProblems, leaving the map loaded in map; unplayable when the file is
// not a whole map (then that is the only reason).
std::vector<std::string> fileProblems(std::span<const uint8_t> mapFile, levelfiles::MapMeta* meta,
                                      levelfiles::MapData& map, bool& unplayable) {
  if (meta) *meta = {};
  // Starts true so every early return before the map is found whole marks it unplayable.
  unplayable = true;
  if (mapFile.empty() || mapFile.size() > kMaxPublishedMapBytes || !levelfiles::loadLevelMapFromMemory(mapFile, map))
    return {"damaged map file"};
  // A short file loads over whatever map came before it: not the same map everywhere.
  const auto whole = levelfiles::standaloneMapFile(levelfiles::MapData{}, mapFile);
  if (!whole || !std::equal(whole->begin(), whole->end(), mapFile.begin(), mapFile.end())) return {"a short map file"};
  unplayable = false;
  const auto read = levelfiles::readMapMeta(mapFile);
  const auto stream = levelfiles::zlibStreamLength(mapFile);
  // Bytes after the stream that are no metadata would be published unseen.
  if (!read && (!stream || *stream != mapFile.size())) return {"damaged metadata block"};
  const levelfiles::MapMeta found = read.value_or(levelfiles::MapMeta{});
  if (meta) *meta = found;
  return levelfiles::publishedMetaProblems(found);
}

}  // namespace

std::vector<std::string> publishedMapFileProblems(std::span<const uint8_t> mapFile, levelfiles::MapMeta* meta) {
  levelfiles::MapData map;
  bool unplayable = false;
  return fileProblems(mapFile, meta, map, unplayable);
}

PublicationCheck checkPublication(const PublishUpload& upload, const gameplay::ReplayBounds& bounds) {
  PublicationCheck check;
  // The digest is set before any check, so a refused check carries it too.
  check.digest = common::sha1Hex(upload.map.data(), upload.map.size());
  const auto refuse = [&check](std::string reason) {
    check.reasons.push_back(std::move(reason));
    return check;
  };

  // The map: everything wrong with it at once, so its designer fixes it in one go.
  levelfiles::MapData map;
  bool unplayable = false;
  check.reasons = fileProblems(upload.map, &check.meta, map, unplayable);
  // An unplayable file keeps its single reason; checkMap never runs on a map that did not load.
  if (unplayable) return check;
  // Only errors refuse; warnings are dropped.
  for (const MapProblem& p : checkMap(map))
    if (!p.warning) check.reasons.push_back(describeProblem(p));
  // The proof is not read while the map has any problem.
  if (!check.reasons.empty()) return check;

  // The proof.
  gameplay::Replay proof;
  // A copy, so decodeReplay can report how much it inflated without touching the caller's bounds.
  gameplay::ReplayBounds within = bounds;
  std::string error;
  const bool decoded = gameplay::decodeReplay(upload.proof, proof, error, within);
  check.inflated = within.inflated;
  if (!decoded) {
    // The reader gives back nothing of a body past its bound, yet it inflated that much.
    const bool tooLarge = error.rfind("replay too large when inflated", 0) == 0;
    if (tooLarge) check.inflated = std::max(check.inflated, within.bodyBytes);
    // Over budget when the decoder hit a size bound: the inflate bound, inflation reaching
    // bodyBytes, or a replay too long. Errors are recognised by message prefix, rfind at position
    // 0.
    if (tooLarge || within.inflated >= within.bodyBytes || error.rfind("replay too long", 0) == 0) {
      check.overBudget = true;
      return refuse("the proof holds more than the host plays for one map (" + error + ")");
    }
    return refuse("damaged proof: " + error);
  }
  check.frames = proof.frames();
  check.clicks = proof.clicks.size();
  // An exact byte comparison, so any change to the map file, metadata included, invalidates the
  // proof until it is restamped.
  if (proof.start.mapFile != upload.map) return refuse("the proof was recorded on other map bytes");
  if (proof.start.difficulty != kPublishDifficulty)
    return refuse(std::string("the proof is at ") + difficultyName(proof.start.difficulty) + ", not " +
                  difficultyName(kPublishDifficulty));
  gameplay::World world;
  const gameplay::ReplayVerdict played = gameplay::playReplay(proof, world);
  // The proof is played again on a fresh world; a run that differs from its recorded result is
  // refused with the divergence.
  if (!played.reproduced) return refuse(gameplay::replayDivergence(played));
  const std::string escaped = std::to_string(world.escapedCount) + " of " + std::to_string(world.targetCount);
  // Only Won passes; a lost or unended proof is refused with its escaped and target counts.
  if (proof.result.end == gameplay::ReplayEnd::Lost) return refuse("the proof loses: " + escaped + " escaped");
  if (proof.result.end != gameplay::ReplayEnd::Won)
    return refuse("the proof stops before the level ends: " + escaped + " escaped");
  check.score = proof.result.score;
  check.timeMs = gameplay::runTimeMs(proof);
  check.ok = true;
  return check;
}

PublishAnswer parsePublishAnswer(long status, std::string_view body) {
  PublishAnswer answer;
  // The body is capped before splitting, so lines past kMaxPublishAnswerBytes are never scanned.
  body = body.substr(0, kMaxPublishAnswerBytes);
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    const size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    // CRLF endings are accepted; blank lines are dropped, so lines[0] is the first non-blank line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
  }
  if (!lines.empty()) answer.text = printable(lines[0], kPublishReasonMax);
  // Matches word at the line start followed by the end, ':' or a space: "job: 12" gives "12",
  // while "jobs 12" does not match "job".
  const auto after = [](std::string_view line, std::string_view word) -> std::optional<std::string_view> {
    if (!line.starts_with(word)) return std::nullopt;
    line.remove_prefix(word.size());
    if (!line.empty() && line.front() != ':' && line.front() != ' ') return std::nullopt;
    if (!line.empty() && line.front() == ':') line.remove_prefix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
  };
  const auto addReason = [&answer](std::string_view r) {
    if (!r.empty() && answer.reasons.size() < kMaxPublishReasons) answer.reasons.push_back(printable(r, kPublishReasonMax));
  };
  const auto number = [&](std::string_view word) -> std::optional<int64_t> {
    const auto rest = lines.empty() ? std::nullopt : after(lines[0], word);
    return rest ? idNumber(*rest) : std::nullopt;
  };
  // A 202 is Queued only when the first line is "job N"; otherwise the kind stays as default.
  if (status == 202) {
    if (const auto job = number("job")) {
      answer.kind = PublishAnswerKind::Queued;
      answer.number = *job;
    }
    return answer;
  }
  if (status == 200 && !lines.empty()) {
    if (const auto id = number("published")) {
      answer.kind = PublishAnswerKind::Published;
      answer.number = *id;
    } else if (lines[0] == "pending") {
      answer.kind = PublishAnswerKind::Pending;
    } else if (const auto first = after(lines[0], "dropped")) {
      // The worker's reasons: on the first line, and one a line after it.
      answer.kind = PublishAnswerKind::Dropped;
      addReason(*first);
      for (size_t i = 1; i < lines.size(); ++i) addReason(lines[i]);
    }
    return answer;
  }
  // The host took nothing: one "refused: R" line per reason (413 from a front that does
  // not say why).
  if (status >= 400 && status < 500 && status != 404 && status != 429) {
    for (std::string_view line : lines)
      if (const auto r = after(line, "refused")) addReason(*r);
    // The 413 fallback is used only when no refused line gave a reason.
    if (answer.reasons.empty() && status == 413)
      answer.reasons.push_back("the upload is larger than the host takes");
    if (!answer.reasons.empty()) answer.kind = PublishAnswerKind::Refused;
  }
  return answer;
}

std::optional<std::vector<uint8_t>> restampProof(std::span<const uint8_t> proofBytes,
                                                 std::span<const uint8_t> newMapFile, std::string_view levelName,
                                                 std::string& error) {
  gameplay::Replay proof;
  if (!gameplay::decodeReplay(proofBytes, proof, error)) {
    error = "damaged proof: " + error;
    return std::nullopt;
  }
  // Only the zlib streams are compared; bytes after the stream may differ, so a proof survives
  // metadata edits such as a new name.
  const auto oldStream = levelfiles::zlibStreamLength(proof.start.mapFile);
  const auto newStream = levelfiles::zlibStreamLength(newMapFile);
  levelfiles::MapData loaded;
  if (!newStream || !levelfiles::loadLevelMapFromMemory(newMapFile, loaded)) {
    error = "damaged map file";
    return std::nullopt;
  }
  if (!oldStream || *oldStream != *newStream ||
      !std::equal(newMapFile.begin(), newMapFile.begin() + std::ptrdiff_t(*newStream), proof.start.mapFile.begin())) {
    error = "the map changed since the run: try it again";
    return std::nullopt;
  }
  if (levelName.size() > gameplay::kMaxReplayNameBytes) {
    error = "the level name is longer than " + std::to_string(gameplay::kMaxReplayNameBytes) + " bytes";
    return std::nullopt;
  }
  // The frames and clicks stay as recorded; only the map file and level name are replaced before
  // encoding again.
  proof.start.mapFile.assign(newMapFile.begin(), newMapFile.end());
  proof.start.levelName = std::string(levelName);
  std::vector<uint8_t> out = gameplay::encodeReplay(proof);
  if (out.empty()) {
    error = "the proof cannot be written";
    return std::nullopt;
  }
  return out;
}

}  // namespace editor
