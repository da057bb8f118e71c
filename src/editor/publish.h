#pragma once
// Publishing a map with proof: the map file and a replay that wins it at hard travel to
// the web host in one upload. The editor and the level tool check the upload before they
// send it, the host checks it again before it lists the map, both with checkPublication;
// both clients read the host's answers with parsePublishAnswer. docs/map-publishing.md
// describes the upload, the checks and the answers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/replay.h"
#include "levelfiles/map_meta.h"

namespace editor {

inline constexpr char kPublishMagic[8] = {'K', 'V', 'P', 'U', 'B', 'L', 'S', 'H'};
inline constexpr uint16_t kPublishVersion = 1;
inline constexpr size_t kMaxPublishedMapBytes = size_t(1) << 20;
inline constexpr size_t kMaxProofBytes = size_t(4) << 20;
// Magic, version and the two lengths.
inline constexpr size_t kPublishOverheadBytes = sizeof kPublishMagic + 2 + 4 + 4;
inline constexpr size_t kMaxPublishUploadBytes = kMaxPublishedMapBytes + kMaxProofBytes + kPublishOverheadBytes;
// A published map is proven at hard: every convict must escape.
inline constexpr int kPublishDifficulty = 3;

struct PublishUpload {
  std::vector<uint8_t> map;    // the .lvx file's bytes, metadata block included
  std::vector<uint8_t> proof;  // a .kvr replay that wins the map at hard
  bool operator==(const PublishUpload&) const = default;
};

// Magic, u16 version, u32 map length, map, u32 proof length, proof (little-endian, as
// every file of the game). Empty when a part is empty or past its bound.
std::vector<uint8_t> encodePublishUpload(const PublishUpload& upload);
// false with a reason ("not a map upload", "map upload version 2 is not supported",
// "the map is larger than 1048576 bytes", "map upload cut short", "bytes after the
// proof", ...) on anything but one whole upload within the bounds; never reads outside
// bytes, never allocates more than the parts' bounds.
bool decodePublishUpload(std::span<const uint8_t> bytes, PublishUpload& upload, std::string& error);

struct PublicationCheck {
  bool ok = false;
  // Every refusal, in the order of the checks, each a short line for people.
  std::vector<std::string> reasons;
  std::string digest;          // common::sha1Hex of the map file's bytes (the map's name on the host)
  levelfiles::MapMeta meta;    // the map's title, hint and author (as read, also when refused)
  size_t frames = 0;           // the proof's frames (0 when it was not decoded)
  size_t clicks = 0;           // the proof's clicks (0 when it was not decoded)
  size_t inflated = 0;         // bytes of the proof's body inflated (the bound when it passed it)
  bool overBudget = false;     // the proof holds more than the bounds let be played
  int32_t score = 0;           // the proof's score (won at hard)
  uint32_t timeMs = 0;         // the proof's time (gameplay::runTimeMs)
};

// The checks of a map file alone that need no play and no map rules, as the host makes
// them when an upload arrives: the map loads ("damaged map file", the only reason then);
// it is a whole map file, not a short one that loads over a previous map ("a short map
// file", the only reason then); bytes after its zlib stream are a sound metadata block
// ("damaged metadata block"); its metadata keeps the published-text rule (each of
// levelfiles::publishedMetaProblems). Empty when it passes. meta, when given, receives the
// metadata read (empty when none).
std::vector<std::string> publishedMapFileProblems(std::span<const uint8_t> mapFile,
                                                  levelfiles::MapMeta* meta = nullptr);

// Checks an upload as the host would list it, in this order: publishedMapFileProblems;
// the map keeps the map rules (each editor::checkMap error
// as describeProblem; warnings do not refuse). Then the proof: it decodes within bounds
// ("damaged proof: ..." or, past the bounds, "the proof holds more than the host plays
// for one map (...)"); it was recorded on these very bytes ("the proof was recorded on
// other map bytes"); at hard ("the proof is at normal, not hard"); playing it reproduces
// it (gameplay::replayDivergence); it wins ("the proof loses: 3 of 5 escaped"). The map's
// reasons are all given together; the proof is played only when nothing was refused
// before, so a refused upload costs no play.
PublicationCheck checkPublication(const PublishUpload& upload, const gameplay::ReplayBounds& bounds);

// The host's answer to an upload (POST /maps/publish) or to the question after it
// (GET /verify.php?job=N).
enum class PublishAnswerKind {
  Queued,     // 202 "job N": the host proves the map, ask again for job N
  Published,  // 200 "published N": listed as map N (also when it was listed already)
  Pending,    // 200 "pending": not proven yet
  Dropped,    // 200 "dropped: R": the host's proof failed, for reasons
  Refused,    // 4xx "refused: R" lines: the host did not take the upload
  Unknown,    // anything else (busy, storage failed, not a host that publishes); see text
};

struct PublishAnswer {
  PublishAnswerKind kind = PublishAnswerKind::Unknown;
  int64_t number = 0;                // Queued: the job; Published: the map's id
  std::vector<std::string> reasons;  // Dropped, Refused: one per line, printable, bounded
  std::string text;                  // the answer's first line, printable, bounded
};

// Reads no more than the first kMaxPublishAnswerBytes of body, at most kMaxPublishReasons
// reasons of at most kPublishReasonMax bytes each (cut at a character), with control
// characters and bytes that are not UTF-8 shown as '?'.
inline constexpr size_t kMaxPublishAnswerBytes = 16384;
inline constexpr size_t kMaxPublishReasons = 32;
inline constexpr size_t kPublishReasonMax = 300;
PublishAnswer parsePublishAnswer(long status, std::string_view body);

// The proof made on a map before only its metadata changed, moved onto the map's new
// file: the replay's map file becomes newMapFile and its level name levelName, when the
// zlib stream of both files (the cells, walls and settings) is the same byte for byte;
// the play does not change. Nothing, with a reason in error, when the proof is damaged,
// newMapFile is not a map file, the map itself changed ("the map changed since the run:
// try it again") or levelName is longer than a replay holds.
std::optional<std::vector<uint8_t>> restampProof(std::span<const uint8_t> proof, std::span<const uint8_t> newMapFile,
                                                 std::string_view levelName, std::string& error);

}  // namespace editor
