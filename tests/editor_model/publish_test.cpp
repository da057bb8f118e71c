// Publishing with proof: the upload's wire form, the checks every side makes before a map
// is listed, the host's answers, moving a proof onto new metadata, and the designer's
// own clicks in a trial run.
#include "editor/publish.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "common/sha1.h"
#include "editor/map_check.h"
#include "editor/map_trial.h"
#include "gameplay/clicks_file.h"
#include "levelfiles/map_file.h"
#include "published_maps.h"

namespace {

using editor::PublishAnswerKind;
using editor::PublishUpload;

// Copies the characters of a string into a byte vector, so literals such as "map!" can serve as
// map or proof bytes.
std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Reads the whole of EDITOR_FIXTURES/<name>.txt into a string through the stream buffer; the name
// is given without its extension.
std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(EDITOR_FIXTURES) + "/" + name + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PublishUpload, RoundTripsInItsLittleEndianForm) {
  const PublishUpload upload{bytesOf("map!"), bytesOf("proof")};
  const std::vector<uint8_t> wire = editor::encodePublishUpload(upload);
  // The expected bytes spell out the layout: the eight-byte tag KVPUBLSH, version 1 as two
  // little-endian bytes, the map length 4 as four little-endian bytes, the map, then the proof
  // length 5 and the proof, 27 bytes in all; the offsets 8, 10, 14, 18 and 22 used by the damage
  // table come from this layout.
  const std::vector<uint8_t> expected = {'K', 'V', 'P', 'U', 'B', 'L', 'S', 'H', 1, 0, 4,   0,   0,   0,   'm',
                                         'a', 'p', '!', 5,   0,   0,   0,   'p', 'r', 'o', 'o', 'f'};
  EXPECT_EQ(wire, expected);
  PublishUpload back;
  std::string error;
  // Decoding the wire form must give back an equal upload; the error text is printed only if
  // decoding fails.
  ASSERT_TRUE(editor::decodePublishUpload(wire, back, error)) << error;
  EXPECT_EQ(back, upload);

  // The shared published upload, a real map with its winning proof, must survive the same encode
  // and decode round trip.
  const PublishUpload& real = test_support::publishedUpload();
  ASSERT_TRUE(editor::decodePublishUpload(editor::encodePublishUpload(real), back, error)) << error;
  EXPECT_EQ(back, real);

  // Nothing is written for a part that no reader would take.
  EXPECT_TRUE(editor::encodePublishUpload({{}, bytesOf("p")}).empty());
  // An empty proof, like an empty map, makes the encoder return no bytes at all rather than an
  // upload the decoder would refuse.
  EXPECT_TRUE(editor::encodePublishUpload({bytesOf("m"), {}}).empty());
  // One byte over either size limit also yields empty output.
  EXPECT_TRUE(editor::encodePublishUpload({std::vector<uint8_t>(editor::kMaxPublishedMapBytes + 1, 1), bytesOf("p")})
                  .empty());
  EXPECT_TRUE(editor::encodePublishUpload({bytesOf("m"), std::vector<uint8_t>(editor::kMaxProofBytes + 1, 1)}).empty());
  // Parts exactly at their limits are still written, so the limits are inclusive; with 18 bytes of
  // tag, version and two lengths, the full upload size equals 18 plus both limits.
  EXPECT_EQ(editor::encodePublishUpload({std::vector<uint8_t>(editor::kMaxPublishedMapBytes, 1),
                                         std::vector<uint8_t>(editor::kMaxProofBytes, 2)})
                .size(),
            editor::kMaxPublishUploadBytes);
}

TEST(PublishUpload, DamageIsRefusedWithAReason) {
  // The undamaged 27-byte upload from the round-trip test; each case below spoils one field of it.
  const std::vector<uint8_t> good = editor::encodePublishUpload({bytesOf("map!"), bytesOf("proof")});
  // Returns a copy of the good bytes with `put` written over them from offset `at`; it never grows
  // the vector, so `put` must fit inside the 27 bytes.
  const auto with = [&](size_t at, std::vector<uint8_t> put) {
    std::vector<uint8_t> b = good;
    std::copy(put.begin(), put.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  // A copy with one extra zero byte after the proof, for the trailing-bytes case.
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // Offsets: 0 tag, 8 version, 10 map length, 14 map, 18 proof length, 22 proof. Writing {0, 1} at
  // 8 reads as 256, so the version is little-endian; {1, 0, 0x10, 0} at 10 is 1048577, one past
  // the 1 MiB map limit, and {1, 0, 0x40, 0} at 18 is 4194305, one past 4 MiB. A length of
  // 0xffffffff with only four map bytes present is reported as too large, not cut short, so the
  // limit is tested before the remaining bytes.
  const Case cases[] = {
      {"empty", {}, "not a map upload"},
      {"another magic", with(0, bytesOf("KVREPLAY")), "not a map upload"},
      {"version 2", with(8, {2, 0}), "map upload version 2 is not supported"},
      {"big-endian version", with(8, {0, 1}), "map upload version 256 is not supported"},
      {"cut in the version", {good.begin(), good.begin() + 9}, "map upload cut short"},
      {"cut before the map", {good.begin(), good.begin() + 12}, "map upload cut short before the map"},
      {"an empty map", with(10, {0, 0, 0, 0}), "the map is empty"},
      {"a map past 1 MiB", with(10, {1, 0, 0x10, 0}), "the map is larger than 1048576 bytes"},
      {"a map length past the bytes", with(10, {0xff, 0xff, 0xff, 0xff}), "the map is larger than 1048576 bytes"},
      {"cut in the map", {good.begin(), good.begin() + 16}, "map upload cut short in the map"},
      {"cut before the proof", {good.begin(), good.begin() + 18}, "map upload cut short before the proof"},
      {"an empty proof", with(18, {0, 0, 0, 0}), "the proof is empty"},
      {"a proof past 4 MiB", with(18, {1, 0, 0x40, 0}), "the proof is larger than 4194304 bytes"},
      {"cut in the proof", {good.begin(), good.end() - 1}, "map upload cut short in the proof"},
      {"a byte after the proof", trailing, "1 bytes after the proof"},
  };
  // Each case must fail with its exact message; the cuts at 9, 12, 16 and 18 bytes land inside the
  // version, inside the map length, inside the map and just before the proof length.
  for (const Case& c : cases) {
    // The output starts non-empty so the last check proves a refused decode clears it to an empty
    // upload instead of leaving old or half-read parts.
    PublishUpload upload{bytesOf("old"), bytesOf("old")};
    std::string error;
    EXPECT_FALSE(editor::decodePublishUpload(c.bytes, upload, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(upload, PublishUpload{}) << c.what;
  }
  // Every shorter prefix is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    PublishUpload upload;
    std::string error;
    // Prefixes of 0 to 26 bytes, including cut points the table does not name, must all be
    // refused; the message is not checked here.
    EXPECT_FALSE(editor::decodePublishUpload(std::span(good).first(n), upload, error)) << n;
  }
}

// The fixture itself: its map keeps the rules, the player wins it at hard, nobody
// clicking loses it.
TEST(PublishFixture, WinsAtHardAndLosesWithoutClicks) {
  const PublishUpload& u = test_support::publishedUpload();
  levelfiles::MapData map;
  // The map bytes must load as a level map, and checkMap must find no problems in it.
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(u.map, map));
  EXPECT_TRUE(editor::checkMap(map).empty());
  gameplay::Replay proof;
  std::string error;
  // The proof must decode as a replay recorded at difficulty 3 on the level named "Two Cars" and
  // end in a win; difficulty 3 is the one the publication checks call hard, since 2 and 1 are
  // reported as normal and easy.
  ASSERT_TRUE(gameplay::decodeReplay(u.proof, proof, error)) << error;
  EXPECT_EQ(proof.start.difficulty, 3);
  EXPECT_EQ(proof.start.levelName, "Two Cars");
  EXPECT_EQ(proof.result.end, gameplay::ReplayEnd::Won);
  // Reuses the same Replay for the losing proof, which the decoder overwrites; the run where
  // nobody clicks must end lost.
  ASSERT_TRUE(gameplay::decodeReplay(test_support::losingProof(), proof, error)) << error;
  EXPECT_EQ(proof.result.end, gameplay::ReplayEnd::Lost);
  // The longest run the map makes, for tests that need a proof that takes a while: won
  // too, in more than a minute of play.
  const std::vector<uint8_t> slow =
      test_support::mapFileFromText(test_support::publishedMapText(9, 4000), test_support::publishedMeta());
  // recordProof plays the map built from the given text and metadata and returns the encoded run;
  // this long one must still be won.
  ASSERT_TRUE(gameplay::decodeReplay(test_support::recordProof(slow), proof, error)) << error;
  EXPECT_EQ(proof.result.end, gameplay::ReplayEnd::Won);
  // More than 60 seconds' worth of frames at the trial's frame rate.
  EXPECT_GT(proof.frames(), size_t(60 * editor::kTrialFps));
}

// One row of the publication table: the upload, the reasons expected in order (empty means
// accepted), whether they are regexes, the replay bounds passed to checkPublication, and whether
// the check must flag the proof as over budget.
struct CheckCase {
  const char* what;
  PublishUpload upload;
  std::vector<std::string> reasons;  // exact, or a regex when `pattern`
  bool pattern = false;
  gameplay::ReplayBounds bounds = {};
  bool overBudget = false;
};

TEST(CheckPublication, TableOfUploads) {
  const PublishUpload& won = test_support::publishedUpload();
  const std::vector<uint8_t>& map = won.map;

  // The same map with a car moved: other cells, its own winning proof.
  std::string movedText = test_support::publishedMapText();
  // Rewrites the first "B......4" in the map text; std::string::replace throws if find returns
  // npos, so the text must contain that run.
  movedText.replace(movedText.find("B......4"), 8, ".B.....4");
  const std::vector<uint8_t> moved = test_support::mapFileFromText(movedText, test_support::publishedMeta());
  ASSERT_FALSE(moved.empty());

  // The red car gone: a dead end where it stood, and nothing to take the red convicts.
  std::string brokenText = test_support::publishedMapText();
  // Blanks the first "......R" run, which must likewise exist in the text for replace to succeed.
  brokenText.replace(brokenText.find("......R"), 7, ".......");
  const std::vector<uint8_t> broken = test_support::mapFileFromText(brokenText, test_support::publishedMeta());
  levelfiles::MapData brokenMap;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(broken, brokenMap));
  std::vector<std::string> brokenReasons;
  // The expected reasons are the checker's own problem descriptions in checkMap's order, so
  // checkPublication must report map errors with the same text.
  for (const editor::MapProblem& p : editor::checkMap(brokenMap)) brokenReasons.push_back(editor::describeProblem(p));
  ASSERT_FALSE(brokenReasons.empty());

  // A warning alone does not refuse.
  const std::vector<uint8_t> pocket = test_support::mapFileFromText(fixtureText("unentered_lane"),
                                                                    test_support::publishedMeta());
  levelfiles::MapData pocketMap;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(pocket, pocketMap));
  // The pocket map has at least one warning, yet the table expects it to pass, so only errors
  // refuse.
  ASSERT_FALSE(editor::mapWarnings(pocketMap).empty());

  // A short file: the header alone, which loads over whatever map came before.
  std::vector<uint8_t> shortMap;
  const std::vector<uint8_t> header(8, 1);
  // Deflates eight bytes of 1 at level 9 (0 means success), then attaches the published metadata,
  // giving a stream too short to hold a whole map.
  ASSERT_EQ(levelfiles::deflateMemory(header, shortMap, 9), 0);
  shortMap = levelfiles::withMapMeta(shortMap, test_support::publishedMeta());

  // In these metadata triples the first field is the title and the third the author, as the "no
  // title" and author checks below show; the empty triple gives neither.
  const std::vector<uint8_t> untitled = test_support::publishedMapFile({"", "", "Test Designer"});
  const std::vector<uint8_t> bare = test_support::publishedMapFile({});
  // Markup, an ampersand and quotes in the title must not refuse the map.
  const std::vector<uint8_t> hostile = test_support::publishedMapFile({"<b>Two & \"Cars\"</b>", "", "Test Designer"});

  std::vector<uint8_t> trailing = test_support::publishedMapFile({});
  // One byte after the metadata is reported as a damaged metadata block, not a damaged map.
  trailing.push_back('x');
  std::vector<uint8_t> badBlock = map;
  badBlock.back() ^= 1;  // the block's checksum
  std::vector<uint8_t> damagedMap = map;
  // Keeping only the first half of the file gives "damaged map file".
  damagedMap.resize(damagedMap.size() / 2);
  std::vector<uint8_t> damagedProof = won.proof;
  // Flipping bits in the middle byte of the proof must make it fail to decode.
  damagedProof[damagedProof.size() / 2] ^= 0x55;

  // The winning run's clicks dropped, its end kept: it does not play as recorded.
  gameplay::Replay forged;
  std::string error;
  ASSERT_TRUE(gameplay::decodeReplay(won.proof, forged, error)) << error;
  ASSERT_FALSE(forged.clicks.empty());
  // The run keeps its recorded winning result with no clicks, so replaying it must disagree with
  // the recording at some frame.
  forged.clicks.clear();
  // The run's first 100 frames: the player left before the level ended.
  gameplay::Replay left;
  ASSERT_TRUE(gameplay::decodeReplay(won.proof, left, error)) << error;
  // Keeps only the first 100 frames of the won run, so it ends with the level still in play.
  left = gameplay::replayPrefix(left, 100);

  gameplay::ReplayBounds fewFrames;
  fewFrames.frames = 10;
  gameplay::ReplayBounds fewBytes;
  // Bounds of 10 frames and of 64 body bytes are each below what the won proof needs, so either
  // alone must put it over budget.
  fewBytes.bodyBytes = 64;

  // Cases with `pattern` use regexes where counts, frame numbers or decoder messages appear; empty
  // bounds leave the defaults, under which the won proof fits. A proof on other bytes is refused
  // with one message whether the title or the cells differ.
  const CheckCase cases[] = {
      {"a winning proof at hard", won, {}},
      {"a hostile title is only text", {hostile, test_support::recordProof(hostile)}, {}},
      {"a warning", {pocket, test_support::recordProof(pocket)}, {}},
      {"a losing proof", {map, test_support::losingProof()}, {R"(the proof loses: \d of 4 escaped)"}, true},
      {"a proof on another title", {map, test_support::proofOnOtherBytes()},
       {"the proof was recorded on other map bytes"}},
      {"a proof on other cells", {map, test_support::recordProof(moved)}, {"the proof was recorded on other map bytes"}},
      {"a proof at normal", {map, test_support::recordProof(map, 2)}, {"the proof is at normal, not hard"}},
      {"a proof at easy", {map, test_support::recordProof(map, 1)}, {"the proof is at easy, not hard"}},
      {"checker errors", {broken, test_support::recordProof(broken)}, brokenReasons},
      {"a short map file", {shortMap, won.proof}, {"a short map file"}},
      {"no title", {untitled, test_support::recordProof(untitled)}, {"no title"}},
      {"no metadata", {bare, test_support::recordProof(bare)}, {"no title", "no author"}},
      {"a damaged map", {damagedMap, won.proof}, {"damaged map file"}},
      {"a byte after the stream", {trailing, test_support::recordProof(trailing)}, {"damaged metadata block"}},
      {"a damaged metadata block", {badBlock, test_support::recordProof(badBlock)}, {"damaged metadata block"}},
      {"no map", {{}, won.proof}, {"damaged map file"}},
      {"a damaged proof", {map, damagedProof}, {"damaged proof: .+"}, true},
      {"a proof that is no replay", {map, map}, {"damaged proof: .+"}, true},
      {"a forged proof", {map, gameplay::encodeReplay(forged)}, {"replay diverges at frame \\d+: .+"}, true},
      {"a proof left early", {map, gameplay::encodeReplay(left)},
       {R"(the proof stops before the level ends: \d of 4 escaped)"}, true},
      {"too many frames", {map, won.proof}, {R"(the proof holds more than the host plays for one map \(.+\))"}, true,
       fewFrames, true},
      {"too large a body", {map, won.proof}, {R"(the proof holds more than the host plays for one map \(.+\))"}, true,
       fewBytes, true},
  };
  for (const CheckCase& c : cases) {
    const editor::PublicationCheck check = editor::checkPublication(c.upload, c.bounds);
    // Each upload goes through the full check; `ok` must hold exactly when no reasons are
    // expected.
    EXPECT_EQ(check.ok, c.reasons.empty()) << c.what;
    EXPECT_EQ(check.overBudget, c.overBudget) << c.what;
    // The digest is the SHA-1 hex of the map bytes in every case, refused ones and the empty map
    // included.
    EXPECT_EQ(check.digest, common::sha1Hex(c.upload.map.data(), c.upload.map.size())) << c.what;
    if (!c.pattern) {
      EXPECT_EQ(check.reasons, c.reasons) << c.what;
    } else {
      // Pattern cases must give the same number of reasons, and each must match its regex over its
      // whole length, as std::regex_match requires.
      ASSERT_EQ(check.reasons.size(), c.reasons.size()) << c.what;
      for (size_t i = 0; i < c.reasons.size(); ++i)
        EXPECT_TRUE(std::regex_match(check.reasons[i], std::regex(c.reasons[i]))) << c.what << ": " << check.reasons[i];
    }
  }

  // The checks of the file alone, as the host makes them when an upload arrives.
  levelfiles::MapMeta meta;
  // The file check alone fills `meta` with the parsed metadata when a pointer is given.
  EXPECT_TRUE(editor::publishedMapFileProblems(map, &meta).empty());
  EXPECT_EQ(meta, test_support::publishedMeta());
  EXPECT_TRUE(editor::publishedMapFileProblems(broken).empty());  // the map rules are the worker's
  // Metadata is still filled when a problem is found: the untitled file keeps its author.
  EXPECT_EQ(editor::publishedMapFileProblems(untitled, &meta), std::vector<std::string>{"no title"});
  EXPECT_EQ(meta.author, "Test Designer");
  EXPECT_EQ(editor::publishedMapFileProblems(shortMap), std::vector<std::string>{"a short map file"});
  EXPECT_EQ(editor::publishedMapFileProblems(damagedMap, &meta), std::vector<std::string>{"damaged map file"});
  // A damaged file resets `meta` to empty, clearing the author left by the call above.
  EXPECT_EQ(meta, levelfiles::MapMeta{});

  // An accepted check also reports the run's figures, each matching what the decoded proof gives
  // directly.
  const editor::PublicationCheck ok = editor::checkPublication(won, {});
  EXPECT_EQ(ok.meta, test_support::publishedMeta());
  gameplay::Replay proof;
  ASSERT_TRUE(gameplay::decodeReplay(won.proof, proof, error));
  EXPECT_EQ(ok.frames, proof.frames());
  EXPECT_EQ(ok.clicks, proof.clicks.size());
  // Only required to be above zero here.
  EXPECT_GT(ok.inflated, 0u);
  EXPECT_EQ(ok.score, proof.result.score);
  EXPECT_EQ(ok.timeMs, gameplay::runTimeMs(proof));
}

// The fuzzer's seeds stay what they say: the game's own tools made them (korvana-level
// compile, korvana-sim --autoplay --record-replay), so the host takes a map published
// from them as it takes the editor's.
TEST(CheckPublication, TheFuzzSeedsAreAWinAndALoss) {
  // Reads a seed upload from the fuzz corpus in binary and decodes it; a decode failure is
  // recorded but the default upload is still returned, which the check then refuses.
  const auto seed = [](const char* name) {
    std::ifstream in(std::string(FUZZ_CORPUS) + "/publish_upload/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PublishUpload upload;
    std::string error;
    EXPECT_TRUE(editor::decodePublishUpload(bytes, upload, error)) << name << ": " << error;
    return upload;
  };
  const editor::PublicationCheck won = editor::checkPublication(seed("seed-won.kvpub"), {});
  // The first reason, if any, is printed to explain a failure.
  EXPECT_TRUE(won.ok) << (won.reasons.empty() ? "" : won.reasons[0]);
  const editor::PublicationCheck lost = editor::checkPublication(seed("seed-lost.kvpub"), {});
  // The losing seed must be refused for one reason alone, the losing proof.
  ASSERT_EQ(lost.reasons.size(), 1u);
  EXPECT_TRUE(lost.reasons[0].starts_with("the proof loses: ")) << lost.reasons[0];
}

TEST(RestampProof, MovesAProofOntoNewMetadataOnly) {
  const PublishUpload& won = test_support::publishedUpload();
  const std::vector<uint8_t> retitled =
      test_support::publishedMapFile({"Two Cars Again", "Turn the arrow.", "Test Designer"});
  std::string error;
  // restampProof returns a result that tests false on failure, with `error` filled, and
  // dereferences to the new encoded proof on success.
  const auto moved = editor::restampProof(won.proof, retitled, "Two Cars Again", error);
  ASSERT_TRUE(moved) << error;
  gameplay::Replay proof;
  ASSERT_TRUE(gameplay::decodeReplay(*moved, proof, error)) << error;
  // The new proof carries the new map bytes and level name while its clicks still win, so the full
  // check accepts it.
  EXPECT_EQ(proof.start.mapFile, retitled);
  EXPECT_EQ(proof.start.levelName, "Two Cars Again");
  const editor::PublicationCheck check = editor::checkPublication({retitled, *moved}, {});
  EXPECT_TRUE(check.ok) << (check.reasons.empty() ? "" : check.reasons[0]);
  // Without metadata at all, and back.
  const std::vector<uint8_t> bare = test_support::publishedMapFile({});
  // A proof can move to a file without metadata under an empty name and back to the original file,
  // and the result passes the check again.
  const auto stripped = editor::restampProof(won.proof, bare, "", error);
  ASSERT_TRUE(stripped) << error;
  const auto back = editor::restampProof(*stripped, won.map, "Two Cars", error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(editor::checkPublication({won.map, *back}, {}).ok);

  // The same single-cell move as in the publication table, so only the cells differ from the
  // proof's map.
  std::string cells = test_support::publishedMapText();
  cells.replace(cells.find("B......4"), 8, ".B.....4");
  struct Case {
    const char* what;
    std::vector<uint8_t> proof, map;
    std::string name, error;
  };
  // Twenty bytes of proof, too few to decode.
  std::vector<uint8_t> damaged = won.proof;
  damaged.resize(20);
  // Restamping refuses changed cells with its own advice, a file cut to 30 bytes as damaged, and a
  // 256-byte name, one past the 255-byte limit.
  const Case cases[] = {
      {"other cells", won.proof, test_support::mapFileFromText(cells, test_support::publishedMeta()), "Two Cars",
       "the map changed since the run: try it again"},
      {"a damaged map", won.proof, {won.map.begin(), won.map.begin() + 30}, "Two Cars", "damaged map file"},
      {"a long name", won.proof, retitled, std::string(256, 'n'), "the level name is longer than 255 bytes"},
  };
  for (const Case& c : cases) {
    // Cleared before each call so the comparison sees only that call's message.
    error.clear();
    EXPECT_FALSE(editor::restampProof(c.proof, c.map, c.name, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A damaged proof's message begins with "damaged proof: " followed by the decoder's text.
  EXPECT_FALSE(editor::restampProof(damaged, retitled, "x", error));
  EXPECT_TRUE(error.starts_with("damaged proof: ")) << error;
}

TEST(MapTrial, GivenClicksArePlayedInsteadOfThePlayers) {
  const PublishUpload& won = test_support::publishedUpload();
  levelfiles::MapData map;
  ASSERT_TRUE(levelfiles::loadLevelMapFromMemory(won.map, map));
  // A trial at difficulty 3 with no control runs on its own; its click text must equal the
  // fixture's winning clicks text.
  const editor::TrialResult player = editor::tryMap(map, 3);
  ASSERT_EQ(player.outcome, editor::TrialOutcome::Won);
  EXPECT_EQ(test_support::winningClicksText(), player.clicks);
  std::vector<gameplay::ReplayClick> clicks;
  gameplay::ClicksError clicksError;
  // The click text parses back into separate clicks; more than one is needed for the single-click
  // case below.
  ASSERT_TRUE(gameplay::parseClicks(player.clicks, clicks, clicksError)) << clicksError.message;
  ASSERT_GT(clicks.size(), 1u);

  // The player's clicks given back win the same way, in any order of lines; and the
  // proof recorded is the player's.
  editor::TrialControl control;
  // The clicks are given in reverse order; the run must still win at the same frame with the same
  // click text, so list order does not change the run.
  control.givenClicks = std::vector<gameplay::ReplayClick>(clicks.rbegin(), clicks.rend());
  const editor::TrialResult given = editor::tryMap(map, 3, control);
  EXPECT_EQ(given.outcome, editor::TrialOutcome::Won) << editor::describeTrial(given);
  EXPECT_EQ(given.clicks, player.clicks);
  EXPECT_EQ(given.frame, player.frame);
  // Recording with the given clicks reproduces the fixture's proof byte for byte.
  EXPECT_EQ(test_support::recordProof(won.map, 3, control), won.proof);

  // No clicks given: nobody clicks, and the map is lost. The first click alone is not
  // enough either: the given clicks are all that is played.
  control.givenClicks = std::vector<gameplay::ReplayClick>{};
  EXPECT_EQ(editor::tryMap(map, 3, control).outcome, editor::TrialOutcome::Lost);
  control.givenClicks = std::vector<gameplay::ReplayClick>{clicks.front()};
  const editor::TrialResult one = editor::tryMap(map, 3, control);
  EXPECT_NE(one.outcome, editor::TrialOutcome::Won);
  // Exactly one click is counted, the one given.
  EXPECT_EQ(one.clickCount, 1);
}

TEST(PublishAnswer, TableOfAnswers) {
  // Each answer case: HTTP status, body, the kind expected, the job or map number (0 when none),
  // and the reasons with their prefixes stripped.
  struct Case {
    long status;
    std::string body;
    PublishAnswerKind kind;
    int64_t number;
    std::vector<std::string> reasons;
  };
  // One reason of 5000 bytes, to be cut to 300.
  const std::string longReason(5000, 'r');
  std::string manyLines;
  // 1000 refused lines; only the first 32 are kept.
  for (int i = 0; i < 1000; ++i) manyLines += "refused: x\n";
  std::string accents;
  // 200 copies of the two-byte UTF-8 "é", 400 bytes.
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  // "job N" counts only under 202 and "published N" only under 200; a leading zero, a sign, a
  // second number or 19 digits make the body unknown, while 18 digits pass. "pending" and
  // "dropped" need 200, and dropped reasons run one per line after the first prefix. Refused
  // answers here need 400, 410 or 413, each line's "refused: " stripped; 413 with no body gets a
  // fixed reason, and a 429 with a refused line stays unknown.
  const Case cases[] = {
      {202, "job 17\n", PublishAnswerKind::Queued, 17, {}},
      {202, "job 017", PublishAnswerKind::Unknown, 0, {}},
      {202, "job 1234567890123456789", PublishAnswerKind::Unknown, 0, {}},
      {202, "job -3", PublishAnswerKind::Unknown, 0, {}},
      {202, "jobs 3", PublishAnswerKind::Unknown, 0, {}},
      {202, "", PublishAnswerKind::Unknown, 0, {}},
      {200, "published 5", PublishAnswerKind::Published, 5, {}},
      {200, "published 123456789012345678\r\n", PublishAnswerKind::Published, 123456789012345678, {}},
      {200, "published 5 6", PublishAnswerKind::Unknown, 0, {}},
      {202, "published 5", PublishAnswerKind::Unknown, 0, {}},
      {200, "pending", PublishAnswerKind::Pending, 0, {}},
      {200, "pending\r\n", PublishAnswerKind::Pending, 0, {}},
      {200, "listed", PublishAnswerKind::Unknown, 0, {}},
      {200, "dropped", PublishAnswerKind::Dropped, 0, {}},
      {200, "dropped: the proof loses: 1 of 4 escaped", PublishAnswerKind::Dropped, 0,
       {"the proof loses: 1 of 4 escaped"}},
      {200, "dropped: (3, 4): dead end: a convict turns back\n(5, 6): dead end: again\n", PublishAnswerKind::Dropped,
       0, {"(3, 4): dead end: a convict turns back", "(5, 6): dead end: again"}},
      {400, "refused: no title\nrefused: bad author: control character\n", PublishAnswerKind::Refused, 0,
       {"no title", "bad author: control character"}},
      {400, "refused: damaged upload: not a map upload", PublishAnswerKind::Refused, 0,
       {"damaged upload: not a map upload"}},
      {410, "refused: the host withdrew this map", PublishAnswerKind::Refused, 0,
       {"the host withdrew this map"}},
      {413, "", PublishAnswerKind::Refused, 0, {"the upload is larger than the host takes"}},
      {400, "Bad Request", PublishAnswerKind::Unknown, 0, {}},
      {404, "no such job", PublishAnswerKind::Unknown, 0, {}},
      {429, "refused: too many open uploads from your address", PublishAnswerKind::Unknown, 0, {}},
      {503, "the host is busy", PublishAnswerKind::Unknown, 0, {}},
      {500, "storage failed", PublishAnswerKind::Unknown, 0, {}},
      // What is shown is printable, bounded and whole characters.
      {400, "refused: a\x01" "b\xff" "c\x7f", PublishAnswerKind::Refused, 0, {"a?b?c?"}},
      {400, "refused: " + longReason, PublishAnswerKind::Refused, 0, {std::string(300, 'r')}},
      {400, "refused: " + accents, PublishAnswerKind::Refused, 0, {accents.substr(0, 300)}},
      {400, "refused: z" + accents, PublishAnswerKind::Refused, 0, {"z" + accents.substr(0, 298)}},
      {400, manyLines, PublishAnswerKind::Refused, 0, std::vector<std::string>(32, "x")},
      {400, std::string(20000, ' ') + "\nrefused: past the bound", PublishAnswerKind::Unknown, 0, {}},
  };
  // \x01, \xff and \x7f each become one '?'; a reason is cut to 300 bytes, and with "z" first the
  // cut would split an "é", so 299 bytes remain; a first line of 20000 spaces leaves the whole
  // body unknown even with a refused line after it.
  for (const Case& c : cases) {
    const editor::PublishAnswer a = editor::parsePublishAnswer(c.status, c.body);
    // The label shows the status and at most 60 bytes of the body.
    const std::string what = std::to_string(c.status) + " " + c.body.substr(0, 60);
    EXPECT_EQ(a.kind, c.kind) << what;
    EXPECT_EQ(a.number, c.number) << what;
    EXPECT_EQ(a.reasons, c.reasons) << what;
  }
  // `text` holds the body with its trailing CRLF removed, even when the kind is unknown.
  EXPECT_EQ(editor::parsePublishAnswer(500, "storage failed\r\n").text, "storage failed");
}

}  // namespace
